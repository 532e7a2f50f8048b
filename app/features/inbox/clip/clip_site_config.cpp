/*
 * Gives the clipper its list of sites, the script that describes a stuck page, and helpers that
 * format a time and shorten a title.
 */
#include "app/features/inbox/clip/clip_site_config.h"

#include <QDateTime>

using namespace Qt::StringLiterals;

// Errors are caught and answered as JSON too, and the cuts keep the text short enough for a log
// line or a failure message.
const QString kClipDiagnosisScript = uR"js((function () {
  try {
    return JSON.stringify({
      href: String(location.href).slice(0, 120),
      title: String(document.title || '').slice(0, 40),
      readyState: document.readyState,
      hasInitialData: !!document.getElementById('js-initialData'),
      body: String((document.body && document.body.innerText) || '').slice(0, 100)
    });
  } catch (e) {
    return JSON.stringify({err: String(e).slice(0, 80)});
  }
})())js"_s;

QList<ClipSiteConfig> defaultClipSites()
{
    return {xhsClipSite(), zhihuClipSite()};
}

QString formatClipTime(qint64 msSinceEpoch)
{
    // Callers pass 0 for an unknown time, which would otherwise show as a date around 1970.
    if (msSinceEpoch < 1)
        return {};
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(msSinceEpoch).toLocalTime();
    return QString::number(at.date().year()) + at.toString(u"-MM-dd HH:mm"_s);
}

QString clipTitleCut(const QString& line, int limit)
{
    // The "…" comes on top of the limit: 41 characters with limit 40 become 40 and the mark.
    return line.size() > limit ? line.left(limit) + u"…"_s : line;
}
