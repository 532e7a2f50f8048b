/*
 * Builds one app entry from a server record, where a single text of the wrong JSON type fails the
 * whole record.
 */
#include "account/src/models/app_recommend.h"

#include "account/src/models/model_readers.h"

AppRecommend AppRecommend::fromJson(const Json& object)
{
    const auto text = [&object](const char* key) {
        return readStrictText(jsonField(object, key), key);
    };
    // Checked, not kept.
    text("id");
    text("packageName");
    return AppRecommend{text("name"), text("icon"), text("link"), text("desc")};
}
