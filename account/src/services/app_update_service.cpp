/*
 * Checks a download address, logs it without query, fragment and user info, and hands it to an
 * opener function, by default the desktop's; startUpdateFlow feeds it a version's address.
 */
#include "account/src/services/app_update_service.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/user_facing_error.h"

#include <QDesktopServices>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"AppUpdateService"_s;

bool openWithDesktop(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace

// An empty opener is replaced here, so openInBrowser can call it without a check.
AppUpdateService::AppUpdateService(UrlOpener opener)
    : opener_(opener ? std::move(opener) : UrlOpener(openWithDesktop))
{}

QCoro::Task<> AppUpdateService::openInBrowser(QString url)
{
    const QUrl parsed(url.trimmed(), QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    if (!parsed.isValid() || (scheme != u"https"_s && scheme != u"http"_s) || parsed.host().isEmpty())
        throw UserFacingError(u"无效的下载地址"_s);
    // Logged without query, fragment or user: those may carry a session.
    const QUrl shown = parsed.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
    UnifiedLog::info(kTag, u"open in browser: "_s + shown.toString());
    if (!opener_(parsed))
        UnifiedLog::warn(kTag, u"open in browser failed"_s);
    // With co_return this is a coroutine, so the throw above reaches whoever awaits the task.
    co_return;
}

QCoro::Task<> startUpdateFlow(AppUpdateService& service, AppVersionConfig version)
{
    // Only an exactly empty address ends quietly; a blank one goes on and is refused.
    const QString url = version.downloadUrl();
    if (url.isEmpty())
        co_return;
    co_await service.openInBrowser(url);
}
