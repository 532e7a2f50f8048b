/*
 * Assembles the app configuration from the reply's data object by handing each part to its own
 * model's reader. An absent part leaves an empty list or an unset optional. An exception from a
 * part passes straight out, so the caller gets either a complete configuration or none.
 */
#include "account/src/models/app_server_config.h"

#include "account/src/models/model_readers.h"

namespace {

QList<AppRecommend> readOtherApps(const Json* otherApps)
{
    QList<AppRecommend> apps;
    // Absent is normal and gives an empty list; only a value that is present with the wrong type
    // throws.
    if (jsonAbsent(otherApps))
        return apps;
    if (!otherApps->is_object())
        throw ModelFormatError("\"otherApps\" is not an object");
    const Json* list = jsonField(*otherApps, "data");
    if (jsonAbsent(list))
        return apps;
    if (!list->is_array())
        throw ModelFormatError("\"otherApps.data\" is not a list");
    for (const Json& app : *list) {
        // One bad element rejects the whole configuration, not just that app.
        if (!app.is_object())
            throw ModelFormatError("an element of \"otherApps.data\" is not an object");
        apps.append(AppRecommend::fromJson(app));
    }
    return apps;
}

QList<CampaignConfig> readActivities(const Json* activities)
{
    QList<CampaignConfig> campaigns;
    if (jsonAbsent(activities))
        return campaigns;
    if (!activities->is_array())
        throw ModelFormatError("\"activities\" is not a list");
    for (const Json& campaign : jsonMapList(activities))
        campaigns.append(CampaignConfig::fromJson(campaign));
    return campaigns;
}

} // namespace

AppServerConfig AppServerConfig::fromJson(const Json& object, int statusCode, const QString& statusMsg)
{
    AppServerConfig config;
    config.otherApps = readOtherApps(jsonField(object, "otherApps"));
    if (const auto version = jsonMap(jsonField(object, "version")))
        config.version = AppVersionConfig::fromJson(*version);
    config.activities = readActivities(jsonField(object, "activities"));
    if (const auto session = jsonMap(jsonField(object, "session")))
        config.session = AccountSession::fromJson(*session);
    // The code and message come from the caller, not from `object`.
    config.statusCode = statusCode;
    config.statusMsg = statusMsg;
    return config;
}
