#include "app/core/desktop_window_bootstrap.h"

#include "account/src/log/unified_log.h"
#include "app/core/window_manager.h"

#include <exception>

using namespace Qt::StringLiterals;

DesktopWindowBootstrap::DesktopWindowBootstrap(WindowManager& windowManager, Clock& clock)
    : windowManager_(windowManager)
    , clock_(clock)
    , lastFocusSync_(QDateTime::fromMSecsSinceEpoch(0))
{}

QCoro::Task<> DesktopWindowBootstrap::init()
{
    if (initialised_)
        co_return;
    initialised_ = true;
    try {
        windowManager_.restoreNormalState();
        windowManager_.setSize(kWindowSize);
        windowManager_.centerOnScreen();
        windowManager_.setMinimumSize(kMinimumSize);
        windowManager_.setTransparentBackground();
        windowManager_.setTitle(kTitle);
        windowManager_.show();
        windowManager_.focus();
        windowManager_.setFocusListener([this] { onWindowFocus(); });
    } catch (const std::exception& error) {
        initError_ = LogError::from(error);
    } catch (...) {
        initError_ = LogError{u"unknown"_s, u"unknown error"_s};
    }
}

void DesktopWindowBootstrap::logReady() const
{
    if (!initialised_)
        return;
    if (initError_) {
        UnifiedLog::error(u"DesktopWindow"_s, u"windowManager init failed"_s, initError_);
        return;
    }
    UnifiedLog::behavior(
        u"desktop_window_ready"_s,
        {.input = nlohmann::ordered_json{{"width", kWindowSize.width()}, {"height", kWindowSize.height()}}});
}

void DesktopWindowBootstrap::onWindowFocus()
{
    const QDateTime now = clock_.now();
    if (lastFocusSync_.msecsTo(now) < kFocusSyncIntervalMs)
        return;
    lastFocusSync_ = now;
    if (focusSyncTarget_ && focusSyncTarget_->hasArticleSyncEngine()) {
        UnifiedLog::debug(u"DesktopWindow"_s, u"window focused -> schedule auto sync"_s);
        focusSyncTarget_->scheduleAutoSync();
    }
}
