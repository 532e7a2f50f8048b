#pragma once

#include "app/features/library/parse_result.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <optional>

// What the login panel of a site says.
struct ClipLoginPanelTexts {
    QString title;
    QString hint;
};

// Everything the web clipper knows of one site: which URLs it takes, the page opened first, the
// script that reads a loaded page, how that script's data becomes an article, and the login panel.
struct ClipSiteConfig {
    // "xiaohongshu" or "zhihu": the prefix of the clipper's log lines, event names and failures.
    QString id;
    std::function<bool(const QString& url)> matches;
    // Run in the page on every probe; answers a JSON text with a "status".
    QString probeScript;
    // Builds the article from a ready probe's data; never fails on missing fields.
    std::function<ParseResult(const QJsonObject& data)> assemble;
    QString userAgent;
    // Domains whose hosts count as one site after a login; none: only the same host.
    std::optional<QStringList> sameSiteDomains;
    QString homeUrl;
    ClipLoginPanelTexts loginPanel;
    std::chrono::milliseconds timeout{25'000};
};

// A desktop Chrome 131 on macOS 10.15.7, which both sites serve their full pages to.
inline const QString kClipUserAgent =
    QStringLiteral("Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
                   "Chrome/131.0.0.0 Safari/537.36");
inline const QString kClipLoginHint = QStringLiteral("扫页面二维码或手机号验证码登录，登录后自动继续收藏");

// The app's own script that tells why a page got stuck: its address, title, ready state, whether
// it carries Zhihu's initial data, and the start of its text.
extern const QString kClipDiagnosisScript;

ClipSiteConfig xhsClipSite();
ClipSiteConfig zhihuClipSite();
// The sites in the order the clipper tries them: Xiaohongshu, Zhihu.
QList<ClipSiteConfig> defaultClipSites();

// Local time as "2024-03-05 09:07"; a value below 1 gives "".
QString formatClipTime(qint64 msSinceEpoch);
// The first `limit` characters and "…" when longer.
QString clipTitleCut(const QString& line, int limit = 40);
