/*
 * Reads the announced app version and decides whether a given build should be offered it. Reading
 * goes through the lenient configuration readers.
 */
#include "account/src/models/app_version_config.h"

#include "account/src/models/app_config_readers.h"

using namespace Qt::StringLiterals;

AppVersionConfig AppVersionConfig::fromJson(const Json& object)
{
    const auto field = [&object](const char* key) {
        return jsonField(object, key);
    };
    AppVersionConfig version;
    version.name = jsonString(field("name"));
    version.code = configInt(field("code"));
    version.changelog = jsonString(field("changelog"));
    version.apkUrl = jsonString(field("apkUrl"));
    // A record without "enable" is still offered; the server has to switch it off explicitly.
    version.enable = configBool(field("enable"), true);
    version.forceUpdate = configBool(field("forceUpdate"), false);
    version.minSupportedCode = configInt(field("minSupportedCode"));
    version.marketUrl = jsonString(field("marketUrl"));
    version.urlType = jsonString(field("urlType"), u"landing"_s);
    return version;
}

QString AppVersionConfig::downloadUrl() const
{
    return marketUrl.isEmpty() ? apkUrl : marketUrl;
}

bool AppVersionConfig::isLandingUrl() const
{
    // An unknown `urlType` also counts as a landing page.
    return urlType != u"direct"_s;
}

bool AppVersionConfig::shouldPrompt(qint64 current) const
{
    // With code 12, build 11 is prompted but 12 and 0 are not. A missing code reads as 0 and so
    // prompts nobody.
    return enable && current > 0 && current < code && !downloadUrl().isEmpty();
}
