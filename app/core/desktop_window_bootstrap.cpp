/*
 * Brings up the application window and then reacts to it. init() sizes, shows and focuses the
 * window and attaches two listeners: one refits the minimum size when the screen changes, the
 * other turns window focus into a rate-limited auto sync. An error during init() is kept in
 * initError_ and reported once logReady() is called, which stays silent if init() never ran.
 */
#include "app/core/desktop_window_bootstrap.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/window_manager.h"

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

// Starting from the epoch lets the first focus pass the interval check.
DesktopWindowBootstrap::DesktopWindowBootstrap(WindowManager& windowManager, Clock& clock)
    : windowManager_(windowManager)
    , clock_(clock)
    , lastFocusSync_(QDateTime::fromMSecsSinceEpoch(0))
{}

QCoro::Task<> DesktopWindowBootstrap::init()
{
    if (initialised_)
        co_return;
    // Set before the work, so a second call does nothing even when the first one failed.
    initialised_ = true;
    try {
        windowManager_.restoreNormalState();
        const QSize available = windowManager_.availableScreenSize();
        initialSize_ = initialSizeFor(available);
        windowManager_.setSize(initialSize_);
        windowManager_.centerOnScreen();
        windowManager_.setMinimumSize(minimumSizeFor(available));
        windowManager_.setTransparentBackground();
        windowManager_.setTitle(kTitle);
        windowManager_.show();
        UnifiedLog::info(u"DesktopWindow"_s, u"window shown"_s);
        windowManager_.focus();
        // Attached last: if an earlier step throws, neither listener is installed.
        windowManager_.setFocusListener([this] { onWindowFocus(); });
        windowManager_.setScreenListener([this] { onScreenChanged(); });
    } catch (...) {
        initError_ = LogError::current();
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
    UnifiedLog::behavior(u"desktop_window_ready"_s,
                         {.input = nlohmann::ordered_json{{"width", initialSize_.width()},
                                                          {"height", initialSize_.height()}}});
}

QSize DesktopWindowBootstrap::minimumSizeFor(QSize available)
{
    const int width = isNarrowScreen(available) ? kPhoneMinimumWidth : kMinimumSize.width();
    // If the usual minimum height were 600 and the screen offered 540, this would give 540, so the
    // minimum never exceeds the available height.
    return {width, std::min(kMinimumSize.height(), available.height())};
}

QSize DesktopWindowBootstrap::initialSizeFor(QSize available)
{
    return isNarrowScreen(available) ? available : kWindowSize;
}

void DesktopWindowBootstrap::onScreenChanged()
{
    try {
        windowManager_.setMinimumSize(minimumSizeFor(windowManager_.availableScreenSize()));
    } catch (const std::exception&) {
        logCaught(u"DesktopWindow"_s, u"following the screen failed: "_s, {.level = LogLevel::Warn});
    }
}

void DesktopWindowBootstrap::onWindowFocus()
{
    const QDateTime now = clock_.now();
    if (lastFocusSync_.msecsTo(now) < kFocusSyncIntervalMs)
        return;
    // Noted before the target is checked, so a focus without a sync engine also starts the
    // interval. Focuses ignored above do not move it.
    lastFocusSync_ = now;
    if (focusSyncTarget_ && focusSyncTarget_->hasArticleSyncEngine()) {
        UnifiedLog::debug(u"DesktopWindow"_s, u"window focused -> schedule auto sync"_s);
        focusSyncTarget_->scheduleAutoSync();
    }
}
