/*
 * Follows runTovaniApp from the call to the first painted frame, and checks the TovaniAccount
 * facade before and after a launch. onAppStart runs during the launch, while onHomeReady and the
 * restore of the stored credential wait until the root has been painted. Hooks and credential
 * changes are noted in one list, calls_, so comparing it checks their order as well as their
 * content. What leaves no call there is looked up in the log.
 */
#include "account/src/lifecycle/cloud_config_sync.h"
#include "account/src/lifecycle/tovani_scope.h"
#include "tests/account/lifecycle/lifecycle_fixture.h"

#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <chrono>

using namespace Qt::StringLiterals;

namespace {

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    // Qt drops an event filter when either object is destroyed, so a counter can live on the stack
    // beside a longer-lived widget.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }

    // Counts without consuming: the base class returns false, so the widget still gets the event
    // and paints.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return QObject::eventFilter(watched, event);
    }

    int count = 0;
};

class BootstrapTest : public LifecycleFixture {
protected:
    // Hides the fixture's launch() and goes through runTovaniApp with a window instead. The label
    // is made only when the library calls the builder, so root_ stays null if the launch fails
    // before that.
    void launch()
    {
        runTask(runTovaniApp(
            config(), lifecycle_, &window_,
            [this] {
                root_ = new QLabel(u"首页"_s);
                return root_.data();
            },
            options()));
    }

    // Becomes null when the label is destroyed, so testing it shows both that the builder ran and
    // that the label is still alive.
    QPointer<QLabel> root_;
};

} // namespace

TEST_F(BootstrapTest, StartsTheLogShowsTheRootAndRestoresTheCredentialAfterTheFirstFrame)
{
    // Stored before the launch, as an earlier run would have left it.
    storeCredential(QString::fromStdString(webdav().toJson().dump()));

    launch();

    ASSERT_TRUE(root_);
    // The window's central widget is the scope, which wraps the label; containerOf finds its way
    // from the label back to the container.
    auto* scope = qobject_cast<TovaniScope*>(window_.centralWidget());
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->root(), root_.data());
    EXPECT_EQ(TovaniScope::containerOf(root_), TovaniAccount::container());
    EXPECT_TRUE(TovaniAccount::isLaunched());
    EXPECT_EQ(TovaniAccount::config()->appId, u"1011"_s);
    EXPECT_TRUE(logged(u"TovaniAccount"_s).contains(u"bootstrap: appId=1011, account=on"_s));
    EXPECT_TRUE(logged(u"LifecycleDispatcher"_s).contains(u"dispatcher attached"_s));
    EXPECT_EQ(UnifiedLog::appName(), u"Lumora"_s);
    EXPECT_EQ(records(u"TovaniAccount"_s).back().value("v", ""), "0.1.0");

    // The window has not been shown: no frame yet, so neither the hook nor the restore ran.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(calls_, QStringList{u"onAppStart"_s});

    window_.show();
    const QString applied = u"applied webdav|https://dav.test/remote|reader@dav.test"_s;
    // Waits for the third call, and then compares the whole list to show that onHomeReady comes
    // before the restore.
    ASSERT_TRUE(waitFor([&] { return calls_.size() == 3; }));
    EXPECT_EQ(calls_, (QStringList{u"onAppStart"_s, u"onHomeReady"_s, applied}));
    EXPECT_TRUE(
        logged(u"CloudConfigSync"_s)
            .contains(u"credential restored from local cache: WebDAV · https://dav.test/remote · re***st"_s));

    // Later frames start nothing more: once the root has been painted again, and what a frame
    // watcher would queue after a paint has run.
    PaintCounter painted(root_);
    // The new size and the new text give the label a reason to paint again.
    window_.resize(900, 700);
    root_->setText(u"再画一次"_s);
    ASSERT_TRUE(waitFor([&] { return painted.count > 0; }, std::chrono::seconds(10), "another frame"));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(calls_.size(), 3);
}

TEST_F(BootstrapTest, ARootSetIntoAWindowAlreadyOnScreenIsSeenAtItsFirstRepaint)
{
    // The window is on screen before there is a root, so the hook can't hang on the window being
    // shown; it has to come from the paint of the new root.
    window_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window_));

    launch();

    ASSERT_TRUE(waitFor([&] { return calls_.contains(u"onHomeReady"_s); }));
    // Nothing stored: the restore announces nothing (it reads the store right after the hook).
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(calls_, (QStringList{u"onAppStart"_s, u"onHomeReady"_s}));
}

TEST_F(BootstrapTest, AFailingOnAppStartIsLoggedAndTheRootIsShownAllTheSame)
{
    // Both hooks note their names before they throw, which is why three calls are still awaited
    // below.
    lifecycle_.failing_ = {u"onAppStart"_s, u"onHomeReady"_s};
    storeCredential(QString::fromStdString(webdav().toJson().dump()));
    window_.show();

    launch();

    ASSERT_TRUE(root_);
    // findChild searches the whole subtree, so it finds the label inside the scope.
    EXPECT_EQ(window_.centralWidget()->findChild<QLabel*>(), root_.data());
    EXPECT_EQ(errorTypeOf(u"TovaniAccount"_s, u"onAppStart hook error"_s), u"std::runtime_error"_s);
    // A failing onHomeReady does not keep the credential from being restored.
    ASSERT_TRUE(waitFor([&] { return calls_.size() == 3; }));
    EXPECT_TRUE(calls_.at(2).startsWith(u"applied webdav"_s));
    EXPECT_EQ(errorTypeOf(u"TovaniAccount"_s, u"onHomeReady hook error"_s), u"std::runtime_error"_s);
}

TEST_F(BootstrapTest, RunsOncePerProcess)
{
    launch();
    // Throws before any hook runs, so onAppStart is noted once. The empty root builder is of no
    // consequence.
    EXPECT_THROW(runTask(runTovaniApp(config(), lifecycle_, &window_, {}, options())), std::logic_error);
    EXPECT_EQ(calls_, QStringList{u"onAppStart"_s});
}

TEST_F(BootstrapTest, TheFacadeDoesNothingBeforeTheLaunch)
{
    // There is no launch in this test. The stored credential is there to show that the early clear
    // does not reach it.
    storeCredential(QString::fromStdString(webdav().toJson().dump()));

    EXPECT_FALSE(runTask(TovaniAccount::saveCloudCredential(webdav())));
    EXPECT_EQ(runTask(TovaniAccount::currentCredential()), std::nullopt);
    runTask(TovaniAccount::clearCloudCredential());
    runTask(TovaniAccount::restoreCachedCredential());

    EXPECT_TRUE(logged(u"TovaniAccount"_s).contains(u"saveCloudCredential skipped: SDK not launched"_s));
    EXPECT_TRUE(calls_.isEmpty());
    EXPECT_TRUE(storedCredential().has_value());
}

TEST_F(BootstrapTest, TheFacadeHandsTheCredentialToTheKeeperWithTheSessionAndPassword)
{
    server_.addUser("reader@lumora.test", "pw-123456");
    launch();
    // Replaces the remote with one that notes its pushes in calls_, the list the hooks write to as
    // well.
    TovaniAccount::cloudConfigSync()->setRemote(std::make_unique<RecordingRemote>(calls_));

    // Signed out: applied and stored here only.
    EXPECT_FALSE(runTask(TovaniAccount::saveCloudCredential(webdav())));
    // The false above means that nothing was pushed; the credential is stored here all the same.
    EXPECT_EQ(runTask(TovaniAccount::currentCredential()), webdav());
    EXPECT_TRUE(logged(u"CloudConfigSync"_s).contains(u"credential saved local only (offline degrade)"_s));

    // Signed in with a password: pushed.
    runTask(sessions().login(u"reader@lumora.test"_s, u"pw-123456"_s));
    EXPECT_TRUE(runTask(TovaniAccount::saveCloudCredential(webdav(u"new-pass"_s))));
    // The noted line consists of type, address and user, and does not show the new password.
    ASSERT_TRUE(calls_.contains(u"cloud push webdav|https://dav.test/remote|reader@dav.test"_s));

    runTask(TovaniAccount::clearCloudCredential());
    EXPECT_EQ(runTask(TovaniAccount::currentCredential()), std::nullopt);
    EXPECT_EQ(calls_.last(), u"cleared"_s);
}
