/*
 * Starts the controller's store of the new value as a detached task and turns an exception from it
 * into a warning in the log and a toast.
 */
#include "app/features/settings/auto_sync_switch.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/features/settings/settings_controller.h"
#include "app/ui/app_toast.h"

#include <QPointer>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QCoro::Task<> storeAutoSync(SettingsController& settings, bool value, QPointer<QWidget> context,
                            AppToast& toast)
{
    try {
        QCoro::Task<> storing = settings.setAutoSync(value);
        co_await std::move(storing);
    } catch (const std::exception&) {
        logCaught(u"Settings"_s, u"auto sync not stored: "_s, {.level = LogLevel::Warn});
        // The widget may have been destroyed while the store was running; the guarded pointer is
        // then null and the log alone records the failure.
        if (context)
            toast.show(context, u"保存失败，请重试"_s);
    }
}

} // namespace

void switchAutoSync(SettingsController& settings, bool value, QWidget* context, AppToast& toast)
{
    startDetached(storeAutoSync(settings, value, context, toast), u"Settings"_s);
}
