/*
 * Reads an announcement and its highlight lines from a server record. The start and end times are
 * stored as the texts received and parsed anew on each startAt() or endAt() call, so a malformed
 * time does not fail the reading.
 */
#include "account/src/models/campaign_config.h"

#include "account/src/models/app_config_readers.h"
#include "account/src/models/model_readers.h"

#include <algorithm>

HighlightItem HighlightItem::fromJson(const Json& object)
{
    return HighlightItem{jsonString(jsonField(object, "title")), jsonString(jsonField(object, "desc"))};
}

CampaignConfig CampaignConfig::fromJson(const Json& object)
{
    const auto field = [&object](const char* key) {
        return jsonField(object, key);
    };
    CampaignConfig campaign;
    campaign.id = jsonString(field("id"));
    campaign.type = jsonString(field("type"));
    campaign.title = jsonString(field("title"));
    campaign.subtitle = jsonString(field("subtitle"));
    campaign.image = jsonString(field("image"));
    campaign.actionText = jsonString(field("actionText"));
    campaign.actionUrl = jsonString(field("actionUrl"));
    campaign.detailText = jsonString(field("detailText"));
    campaign.detailUrl = jsonString(field("detailUrl"));
    campaign.startTime = jsonString(field("startTime"));
    campaign.endTime = jsonString(field("endTime"));
    campaign.targetUsers = jsonString(field("targetUsers"), QStringLiteral("all"));
    campaign.pillText = jsonString(field("pillText"));
    for (const Json& item : jsonMapList(field("highlights")))
        campaign.highlights.append(HighlightItem::fromJson(item));
    // The one strict field here: a text such as "true" throws instead of being converted.
    campaign.dismissible = readStrictBool(field("dismissible"), "dismissible", true);
    // A missing or unreadable count reads as 0 and is raised to 1, as is -3; "5" gives 5.
    campaign.maxViews = std::max<qint64>(configInt(field("maxViews")), 1);
    return campaign;
}

std::optional<QDateTime> CampaignConfig::startAt() const
{
    // An empty text and an unparseable one both give none, so callers cannot tell them apart.
    return configTime(startTime);
}

std::optional<QDateTime> CampaignConfig::endAt() const
{
    return configTime(endTime);
}
