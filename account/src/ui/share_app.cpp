/*
 * Logs that the app is being recommended, then hands the share text and a subject to the share
 * service.
 */
#include "account/src/ui/share_app.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/share_service.h"

using namespace Qt::StringLiterals;

// The configuration is copied into the coroutine, but `share` is a reference and must live until
// the task ends.
QCoro::Task<> presentShareAppSheet(TovaniAccountConfig config, ShareService& share)
{
    const QString text = config.resolvedShareText();
    // A text of blanks counts as none of its own.
    const bool ownText = !config.shareText.trimmed().isEmpty();
    try {
        nlohmann::ordered_json input{{"app", config.appCode.toStdString()}, {"custom_text", ownText}};
        UnifiedLog::behavior(u"share_app"_s, {.input = std::move(input)});
        const QString subject = u"推荐 "_s + config.productName;
        co_await share.shareText(text, subject);
    } catch (...) {
        logCaught(u"share_app"_s, u"调起系统分享失败"_s);
    }
}
