#pragma once

#include "account/src/network/json_kit.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

// One line of a campaign's list of highlights.
struct HighlightItem {
    QString title;
    QString desc;

    static HighlightItem fromJson(const Json& object);

    bool operator==(const HighlightItem&) const = default;
};

// One announcement delivered with the app configuration (the reply calls them activities).
struct CampaignConfig {
    QString id;
    // "promo" (a sheet) or "notice" (a notice bar) are the known kinds.
    QString type;
    QString title;
    QString subtitle;
    QString image;
    QString actionText;
    QString actionUrl;
    QString detailText;
    QString detailUrl;
    QString startTime;
    QString endTime;
    // Who the campaign is meant for, as the behaviour events report it.
    QString targetUsers = QStringLiteral("all");
    QString pillText;
    QList<HighlightItem> highlights;
    bool dismissible = true;
    // At least 1.
    qint64 maxViews = 1;

    // Throws ModelFormatError when "dismissible" is present but not a boolean.
    static CampaignConfig fromJson(const Json& object);

    bool hasHighlights() const { return !highlights.isEmpty(); }
    std::optional<QDateTime> startAt() const;
    std::optional<QDateTime> endAt() const;

    bool operator==(const CampaignConfig&) const = default;
};
