#include "account/src/ui/browser/tovani_browser.h"

#include "account/src/log/log_url.h"
#include "account/src/log/unified_log.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"TovaniBrowser"_s;

bool isOpenableScheme(const QString& scheme)
{
    return scheme == u"http"_s || scheme == u"https"_s || scheme == u"mailto"_s;
}

} // namespace

void TovaniBrowser::open(QWidget* /*context*/, const QString& url, const QString& /*title*/)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString shown = urlWithoutCredentials(trimmed);
    if (!parsed.isValid() || !isOpenableScheme(parsed.scheme().toLower())) {
        UnifiedLog::warn(kTag, u"open external refused: url="_s + shown);
        return;
    }
    UnifiedLog::info(kTag, u"open external: url="_s + shown + u", isExternal=false, desktop=true"_s);
    try {
        if (!QDesktopServices::openUrl(parsed))
            UnifiedLog::warn(kTag, u"open external not handled: url="_s + shown);
    } catch (const std::exception& e) {
        UnifiedLog::error(kTag, u"open external error: url="_s + shown, LogError::from(e));
        qDebug().noquote() << u"[TovaniBrowser] 打开外部链接异常: "_s + QString::fromUtf8(e.what());
    }
}
