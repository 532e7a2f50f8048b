#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

// What one run of a site's probe script found on the page.
enum class ClipProbeStatus { ready, loading, unavailable, loginWall };

struct ClipProbe {
    ClipProbeStatus status = ClipProbeStatus::loading;
    // A ready page's data, without its "status" key; empty otherwise.
    QJsonObject data;
    // Why the page is unavailable; empty otherwise.
    QString hint;
};

// "ready", "loading", "unavailable", "loginWall".
QString clipProbeStatusName(ClipProbeStatus status);

// The text of a page script's result. A text wrapped in double quotes is decoded as JSON once
// when that gives a text; otherwise, and when decoding fails, the text stands as it is.
QString decodeJsResult(const QVariant& result);

// Reads the probe script's JSON text; anything that is no JSON object counts as loading.
ClipProbe parseClipProbe(const QString& text);

// Whether two hosts belong to one site: equal, or both in the family of one of `domains` (the
// domain itself or any host ending in "." and the domain). Without domains only equal hosts do.
bool sameSiteHost(const QString& a, const QString& b, const std::optional<QStringList>& domains);
