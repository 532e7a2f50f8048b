/*
 * Tests how the main window is set up at start and how its focus leads to a sync. Most cases drive
 * DesktopWindowBootstrap against a recording window manager, so the order of calls, the chosen
 * sizes and a failing step can be checked without a real window; two use a real QMainWindow. A
 * fake clock moves the 30 s focus window by hand. Init runs first where a test needs the
 * listeners, because it is init that registers them with the manager.
 */
#include "app/core/desktop_window_bootstrap.h"
#include "app/core/window_manager.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"

#include <QApplication>
#include <QMainWindow>
#include <QScreen>
#include <gmock/gmock.h>

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// Records the calls over a screen of `available` size; throws from setSize while `failOnResize` is
// set.
class RecordingWindowManager final : public WindowManager {
public:
    void restoreNormalState() override { calls.push_back(u"restore"_s); }
    // The call is recorded before the throw, so a failed resize still shows up in `calls` as the
    // last step reached.
    void setSize(QSize size) override
    {
        calls.push_back(u"size"_s);
        if (failOnResize)
            throw std::runtime_error("no window");
        this->size = size;
    }
    void centerOnScreen() override { calls.push_back(u"center"_s); }
    void setMinimumSize(QSize size) override
    {
        calls.push_back(u"minimum"_s);
        minimum = size;
    }
    // Not recorded, so `calls` holds just the steps that act on the window, however often the size
    // is asked for.
    QSize availableScreenSize() const override { return available; }
    void setTransparentBackground() override { calls.push_back(u"background"_s); }
    void setTitle(const QString&) override { calls.push_back(u"title"_s); }
    void show() override { calls.push_back(u"show"_s); }
    void focus() override { calls.push_back(u"focus"_s); }
    void setFocusListener(std::function<void()>) override { calls.push_back(u"listen"_s); }
    // Keeps the listener so that a test can call it itself, in place of a real move to another
    // screen.
    void setScreenListener(std::function<void()> listener) override
    {
        calls.push_back(u"follow screen"_s);
        screenListener = std::move(listener);
    }

    bool failOnResize = false;
    QStringList calls;
    QSize available{1920, 1040};
    QSize size;
    QSize minimum;
    std::function<void()> screenListener;
};

// Counts the syncs asked for. `credentialApplied` decides whether an engine is reported, and a
// test may flip it between two focus events.
class FakeSyncTarget final : public FocusSyncTarget {
public:
    bool hasArticleSyncEngine() const override { return credentialApplied; }
    void scheduleAutoSync() override { ++scheduled; }

    bool credentialApplied = true;
    int scheduled = 0;
};

} // namespace

// The headless screen (800 × 600) is narrower than the desktop minimum: the window fills it and
// may shrink to the phone layout's width.
TEST(DesktopWindowBootstrapTest, SetsUpTheWindowCentredAtItsSizeAndMinimum)
{
    QMainWindow window;
    // Starts maximized so that the restore step has something to undo; the check on isMaximized
    // below would prove nothing otherwise.
    window.setWindowState(Qt::WindowMaximized);
    QtWindowManager manager(&window);
    FakeClock clock;
    DesktopWindowBootstrap bootstrap(manager, clock);
    const QRect available = window.screen()->availableGeometry();
    // The expectations below hold only for a screen narrower than 840. On a wider one the window
    // would get the desktop size and minimum, so the test stops here with a clear cause.
    ASSERT_LT(available.width(), 840);

    runTask(bootstrap.init());

    EXPECT_EQ(window.size(), available.size());
    EXPECT_EQ(window.minimumSize(), QSize(360, std::min(600, available.height())));
    EXPECT_EQ(window.windowTitle(), u"Lumora"_s);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMaximized());
    // Within the frame's margins, which the platform may shift a window of the screen's size by.
    EXPECT_LE((window.geometry().center() - available.center()).manhattanLength(), 4);
    EXPECT_FALSE(bootstrap.initError());

    // Qt clamps a resize to the minimum size, so 300 × 200 ends at 360 wide and at the minimum
    // height.
    window.resize(300, 200);
    EXPECT_EQ(window.size(), window.minimumSize()) << "the window cannot be made smaller than its minimum";
}

TEST(DesktopWindowBootstrapTest, RunsOnceInTheOrderGivenEvenWhenTheFirstRunFailed)
{
    RecordingWindowManager manager;
    FakeClock clock;
    DesktopWindowBootstrap bootstrap(manager, clock);
    runTask(bootstrap.init());
    EXPECT_EQ(manager.calls,
              (QStringList{u"restore"_s, u"size"_s, u"center"_s, u"minimum"_s, u"background"_s, u"title"_s,
                           u"show"_s, u"focus"_s, u"listen"_s, u"follow screen"_s}));

    RecordingWindowManager failing;
    failing.failOnResize = true;
    DesktopWindowBootstrap failed(failing, clock);
    // The exception from setSize does not leave init; it is kept as initError. The second call
    // adds nothing to `calls`, so a failed set-up is not tried again and the window is never
    // shown.
    runTask(failed.init());
    runTask(failed.init());
    EXPECT_EQ(failing.calls, (QStringList{u"restore"_s, u"size"_s}));
    ASSERT_TRUE(failed.initError());
    EXPECT_EQ(failed.initError()->message, u"no window"_s);
}

// A screen narrower than the desktop minimum lets the window shrink to the phone layout and opens
// it over the whole screen; a wider one keeps the desktop size and minimum.
TEST(DesktopWindowBootstrapTest, TheWindowsSizeAndMinimumFollowTheScreensWidth)
{
    struct Case {
        QSize available;
        QSize size;
        QSize minimum;
    };
    FakeClock clock;
    // The switch lies between 840 and 839: 840 still gets 1280 × 820 with the desktop minimum,
    // while 839 fills the screen and may shrink to 360. The minimum height is also capped by the
    // screen, so 360 × 560 gives min(600, 560) = 560.
    for (const Case& c :
         {Case{{1920, 1040}, {1280, 820}, {840, 600}}, Case{{840, 1000}, {1280, 820}, {840, 600}},
          Case{{839, 1000}, {839, 1000}, {360, 600}}, Case{{720, 1400}, {720, 1400}, {360, 600}},
          Case{{360, 560}, {360, 560}, {360, 560}}}) {
        RecordingWindowManager manager;
        manager.available = c.available;
        DesktopWindowBootstrap bootstrap(manager, clock);
        runTask(bootstrap.init());
        EXPECT_EQ(manager.size, c.size) << c.available.width() << 'x' << c.available.height();
        EXPECT_EQ(manager.minimum, c.minimum) << c.available.width() << 'x' << c.available.height();
    }

    // Moved to another screen, the window takes that screen's minimum.
    RecordingWindowManager manager;
    manager.available = {720, 1400};
    DesktopWindowBootstrap bootstrap(manager, clock);
    runTask(bootstrap.init());
    ASSERT_TRUE(manager.screenListener);
    // The screen size is changed before the listener is called, because the listener takes no
    // argument and the new size has to be asked for from the manager.
    manager.available = {2560, 1400};
    manager.screenListener();
    EXPECT_EQ(manager.minimum, QSize(840, 600));
    manager.available = {600, 1000};
    manager.screenListener();
    EXPECT_EQ(manager.minimum, QSize(360, 600));
}

TEST(DesktopWindowBootstrapTest, LogReadyWritesOneRecordOnlyAfterInit)
{
    TempHome home;
    FakeClock clock;
    UnifiedLog::resetForTesting(clock);
    runTask(UnifiedLog::init());
    // Starting the log may write records of its own, so the later counts are taken relative to
    // this number.
    const auto recordsAfterStart = runTask(UnifiedLog::readRecent()).size();
    RecordingWindowManager manager;
    DesktopWindowBootstrap bootstrap(manager, clock);

    bootstrap.logReady();
    EXPECT_EQ(runTask(UnifiedLog::readRecent()).size(), recordsAfterStart) << "nothing before init";

    runTask(bootstrap.init());
    bootstrap.logReady();
    auto records = runTask(UnifiedLog::readRecent());
    // The window's showing has a record of its own, the moment a start is timed from.
    ASSERT_EQ(records.size(), recordsAfterStart + 2);
    EXPECT_EQ(records[records.size() - 2]["message"], "window shown");
    EXPECT_EQ(records.back()["message"], "desktop_window_ready");
    // The logged size is the one chosen for the fake's default screen of 1920 × 1040. The
    // comparison is on the dumped text, so the order of the keys matters as well.
    EXPECT_EQ(records.back()["input"].dump(), R"({"width":1280,"height":820})");

    RecordingWindowManager failing;
    failing.failOnResize = true;
    DesktopWindowBootstrap failed(failing, clock);
    runTask(failed.init());
    failed.logReady();
    records = runTask(UnifiedLog::readRecent());
    // One more than before: the failed start adds its error record, and neither a shown nor a
    // ready record follows, although logReady was called.
    ASSERT_EQ(records.size(), recordsAfterStart + 3) << "a window that failed its set-up is not shown";
    EXPECT_EQ(records.back()["tag"], "DesktopWindow");
    EXPECT_EQ(records.back()["message"], "windowManager init failed");
    EXPECT_EQ(records.back()["err"]["msg"], "no window");
}

TEST(DesktopWindowBootstrapTest, FocusSchedulesASyncAtMostEveryThirtySeconds)
{
    RecordingWindowManager manager;
    FakeClock clock;
    FakeSyncTarget sync;
    DesktopWindowBootstrap bootstrap(manager, clock);
    // Handed over as a plain pointer. `sync` is declared before `bootstrap`, so it is destroyed
    // after it and the pointer stays valid throughout.
    bootstrap.setFocusSyncTarget(&sync);

    bootstrap.onWindowFocus();
    EXPECT_EQ(sync.scheduled, 1) << "the first focus after start always passes";
    clock.advance(10s);
    bootstrap.onWindowFocus();
    EXPECT_EQ(sync.scheduled, 1);
    // The clock now stands at 10 + 20 = 30 s after the first focus, which is exactly the limit and
    // already passes. The focus at 10 s did not restart the window, or this one would come only 20
    // s after it.
    clock.advance(20s);
    bootstrap.onWindowFocus();
    EXPECT_EQ(sync.scheduled, 2) << "30 s after the first focus passes again";
}

TEST(DesktopWindowBootstrapTest, FocusWithoutCredentialSchedulesNothingButRestartsTheWindow)
{
    RecordingWindowManager manager;
    FakeClock clock;
    FakeSyncTarget sync;
    sync.credentialApplied = false;
    DesktopWindowBootstrap bootstrap(manager, clock);
    bootstrap.setFocusSyncTarget(&sync);

    // This focus at 0 s starts the window although it schedules nothing. The one at 20 s is
    // therefore held back even with a credential, and the one at 30 s passes.
    bootstrap.onWindowFocus();
    EXPECT_EQ(sync.scheduled, 0);
    sync.credentialApplied = true;
    clock.advance(20s);
    bootstrap.onWindowFocus();
    EXPECT_EQ(sync.scheduled, 0) << "the focus without credential still started the 30 s window";
    clock.advance(10s);
    bootstrap.onWindowFocus();
    EXPECT_EQ(sync.scheduled, 1);
}

TEST(DesktopWindowBootstrapTest, WindowActivationReachesTheFocusHandler)
{
    QMainWindow window;
    QtWindowManager manager(&window);
    FakeClock clock;
    FakeSyncTarget sync;
    DesktopWindowBootstrap bootstrap(manager, clock);
    bootstrap.setFocusSyncTarget(&sync);
    runTask(bootstrap.init());

    QEvent activate(QEvent::WindowActivate);
    // sendEvent delivers before it returns, so no waiting is needed. The event reaches the focus
    // handler through the listener that init registered, which is why init runs first.
    QApplication::sendEvent(&window, &activate);
    EXPECT_GE(sync.scheduled, 1);
}
