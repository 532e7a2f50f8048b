#pragma once

#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class WindowManager;

// What a window focus may start: the content lifecycle's automatic sync.
class FocusSyncTarget {
public:
    virtual ~FocusSyncTarget() = default;
    // Whether a storage credential is applied, so that an article sync engine exists.
    virtual bool hasArticleSyncEngine() const = 0;
    virtual void scheduleAutoSync() = 0;
};

// Sets up the one desktop window once at start-up and turns window focus into an automatic sync
// at most every 30 s. On a screen narrower than the desktop minimum (a phone, a narrow tile) the
// window fills the screen and may shrink to the phone layout's width; its minimum follows the
// screen the window is on.
class DesktopWindowBootstrap {
public:
    static constexpr QSize kWindowSize{1280, 820};
    static constexpr QSize kMinimumSize{840, 600};
    static constexpr int kPhoneMinimumWidth = 360;
    static constexpr qint64 kFocusSyncIntervalMs = 30'000;
    static inline const QString kTitle = QStringLiteral("Lumora");

    // Over the manager of the host's window; `clock` spaces the focus syncs.
    DesktopWindowBootstrap(WindowManager& windowManager, Clock& clock);

    // Runs the window set-up once; a second call does nothing, even after a failure. Never throws:
    // a failure is kept for logReady().
    QCoro::Task<> init();

    // Writes the one start-up record of the window: "desktop_window_ready", or the kept error.
    void logReady() const;

    void onWindowFocus();
    // The window's screen changed or was resized: the minimum follows it.
    void onScreenChanged();

    // Whether a screen with this available size is too narrow for the desktop minimum.
    static bool isNarrowScreen(QSize available) { return available.width() < kMinimumSize.width(); }
    // The window's minimum on such a screen; never taller than the screen.
    static QSize minimumSizeFor(QSize available);
    // The size the window opens at: the whole screen when narrow, else the desktop size.
    static QSize initialSizeFor(QSize available);
    void setFocusSyncTarget(FocusSyncTarget* target) { focusSyncTarget_ = target; }

    bool isInitialised() const { return initialised_; }
    const std::optional<LogError>& initError() const { return initError_; }

private:
    WindowManager& windowManager_;
    Clock& clock_;
    FocusSyncTarget* focusSyncTarget_ = nullptr;
    bool initialised_ = false;
    QSize initialSize_ = kWindowSize;
    QDateTime lastFocusSync_;
    std::optional<LogError> initError_;
};
