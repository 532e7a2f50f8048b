/*
 * Builds the credential from constants on each call, without the secretKey that the S3 form asks
 * for; hostOf reads its scheme-less endpoint as https.
 */
#include "account/src/cloud/cloud_test_presets.h"

CloudCredential CloudTestPresets::qiniuS3()
{
    return CloudCredential(QStringLiteral("s3"),
                           Json{
                               {"endpoint", "s3.cn-south-1.qiniucs.com"},
                               {"bucket", "tovani-sync-test"},
                               {"accessKey", "Tq3wVbR8_yKpLm2NxZc5HdGf7JsWe4Ua9Ct6YrQv"},
                               {"region", "cn-south-1"},
                               {"pathStyle", false},
                           });
}
