#include "account/src/cloud/cloud_paths.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(CloudPathsTest, TheAppFolderIsNamedAfterTheAppCode)
{
    EXPECT_EQ(TovaniCloudPaths::appDirName(), u"TvContent"_s);
    EXPECT_EQ(TovaniCloudPaths::webdavWorkDir(), u"/TvContent"_s);
    EXPECT_EQ(TovaniCloudPaths::appDirNameFor(u"my-app 2"_s), u"TvMyapp2"_s);
    EXPECT_EQ(TovaniCloudPaths::appDirNameFor(u"读书x"_s), u"TvX"_s);

    for (const QString& code : {QString(), u"读书"_s, u"-_ /"_s}) {
        try {
            TovaniCloudPaths::appDirNameFor(code);
            ADD_FAILURE() << "no error for " << code.toStdString();
        } catch (const CloudArgumentError& error) {
            EXPECT_EQ(error.argumentName(), u"appCode"_s);
            EXPECT_EQ(error.message(), u"App 短名不能为空"_s);
        }
    }
}

TEST(CloudPathsTest, CloudWorkDirTakesTheFieldTrimmedBehindOneSlash)
{
    const struct {
        Json fields;
        QString workDir;
    } cases[] = {
        {Json::object(), u"/TvContent"_s},
        {Json{{"workDir", ""}}, u"/TvContent"_s},
        {Json{{"workDir", "   "}}, u"/TvContent"_s},
        {Json{{"workDir", nullptr}}, u"/TvContent"_s},
        {Json{{"workDir", "///"}}, u"/"_s},
        {Json{{"workDir", " /notes/lumora/ "}}, u"/notes/lumora"_s},
        {Json{{"workDir", "backup//a"}}, u"/backup//a"_s},
    };
    for (const auto& [fields, workDir] : cases) {
        EXPECT_EQ(cloudWorkDir(CloudCredential(u"webdav"_s, fields)), workDir) << fields.dump();
        EXPECT_EQ(cloudWorkDir(CloudCredential(u"baidu"_s, fields)), workDir) << fields.dump();
    }
}

TEST(CloudPathsTest, TheEnginesWorkDirIgnoresTheFieldAndIsEmptyForBaidu)
{
    const Json fields{{"workDir", "/elsewhere"}};
    EXPECT_EQ(TovaniCloudPaths::workDirFor(CloudCredential(u"baidu"_s, fields)), QString());
    EXPECT_EQ(TovaniCloudPaths::workDirFor(CloudCredential(u"baidu"_s, Json::object())), QString());
    EXPECT_EQ(TovaniCloudPaths::workDirFor(CloudCredential(u"webdav"_s, fields)), u"/TvContent"_s);
    EXPECT_EQ(TovaniCloudPaths::workDirFor(CloudCredential(u"s3"_s, fields)), u"/TvContent"_s);
    EXPECT_EQ(TovaniCloudPaths::workDirFor(CloudCredential(u"ftp"_s, fields)), u"/TvContent"_s);
}
