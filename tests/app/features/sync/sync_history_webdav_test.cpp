// The sync history screen over real runs: two devices on one Apache WebDAV server, then runs that
// fail (a wrong password, a 503 storm through the fault proxy), and the reports after them.
#include "account/src/log/unified_log.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_message_bar.h"
#include "app/features/settings/app_settings.h"
#include "app/features/sync/sync_history_screen.h"
#include "app/features/sync/sync_history_tiles.h"
#include "tests/account/cloud/apache_suite_test.h"
#include "tests/account/cloud/dav_fault_proxy.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/app/features/sync/sync_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QElapsedTimer>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives the sync history screen with real runs against a WebDAV server and checks that message
// bar, status card, run tiles and diagnostics reports tell the same story. Device A uploads an
// article, then device B syncs from its screen three times: once with success, once with a wrong
// password and once through a proxy that answers 503. The screen stays open throughout, so each
// run must add one tile to those already there. Both devices share one fake clock and one
// process-wide diagnostics log, which is why a single report can show A's push beside B's pull.
class SyncHistoryWebDavTest : public ApacheSuiteTest {
protected:
    void SetUp() override
    {
        // A skip here keeps the test body from running, but TearDown() still runs, so it must not
        // rely on the devices, which are null at that point.
        if (!takeServer())
            GTEST_SKIP() << whyMissing_.toStdString();
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        // The diagnostics are static and outlive a test; events left by an earlier one would end
        // up in the reports read here.
        SyncDiagnostics::clearForTesting();
        a_ = std::make_unique<SyncDevice>(home_.makeFolder(u"device-a"_s), clock_);
        b_ = std::make_unique<SyncDevice>(home_.makeFolder(u"device-b"_s), clock_);
        // Only the runs the test presses: the clock it moves while a run goes would also start the
        // automatic run a pulled record asks for, and that one would answer the next press as busy.
        for (SyncDevice* device : {a_.get(), b_.get()})
            device->app().preferences().setBool(AppSettings::kAutoSyncKey, false);
        window_.resize(620, 760);
        window_.show();
    }
    void TearDown() override { SyncDiagnostics::clearForTesting(); }

    // The account is always the server's own; tests vary only the address and the password.
    CloudCredential credential(const QString& serverUrl, const QString& password) const
    {
        return webDavCredential(serverUrl, server_->username(), password);
    }

    // Returns the screen inside the page, which window_ owns from here on, so callers must not
    // delete it. It comes back with loading finished, and the tile counts that follow start from a
    // settled list.
    SyncHistoryScreen* openScreen(SyncDevice& device)
    {
        QWidget* page = device.app().settingsScreens().syncHistory();
        page->setParent(&window_);
        page->resize(window_.size());
        // Reparenting hides a widget, and window_ is already visible, so the page needs a show()
        // of its own.
        page->show();
        auto* screen = page->findChild<SyncHistoryScreen*>();
        EXPECT_TRUE(waitFor([screen] { return !screen->isLoading(); }));
        return screen;
    }

    // Presses "立即同步" and runs the loop, moving the fake clock on while the transport pauses
    // between retries, until the outcome shows; its text.
    QString pressSync(SyncHistoryScreen* screen)
    {
        // A bar left from the previous press would end the loop below at once and hand back the
        // old outcome.
        VaskMessageBar::hideCurrent(screen);
        screen->statusCard()->syncButton()->click();
        QTimer tick;
        // Connected to nothing: its ticks only wake the blocking event wait, so the clock keeps
        // moving and the time limit is still checked when the network is silent.
        tick.start(2ms);
        QElapsedTimer elapsed;
        elapsed.start();
        // The limit is in real time, which the fake clock does not affect.
        while (VaskMessageBar::current(screen) == nullptr && elapsed.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            // Each pass adds 20 ms of fake time for roughly 2 ms of real waiting, so a ten-second
            // pause takes 500 passes, about one second.
            clock_.advance(20ms);
        }
        const VaskMessageBar* bar = VaskMessageBar::current(screen);
        // After a timeout there is no bar, and the empty text fails the callers' prefix checks.
        return bar ? bar->text() : QString();
    }

    TempHome home_;
    FakeClock clock_;
    std::unique_ptr<SyncDevice> a_;
    std::unique_ptr<SyncDevice> b_;
    // Declared last so that it is destroyed first: the screens it holds go before the devices they
    // show.
    QWidget window_;
};

// The event objects of a JSON Lines report.
std::vector<Json> reportEvents(const QString& jsonl)
{
    std::vector<Json> events;
    // A newline at the end of the report would otherwise yield an empty piece, which is no JSON.
    for (const QString& line : jsonl.split(u'\n', Qt::SkipEmptyParts))
        events.push_back(Json::parse(line.toStdString()));
    return events;
}

// True if any event is a sync decision with this id and action. The check for "data" comes before
// the lookups in it, because an event may lack that object; a missing id or action reads as an
// empty string and does not match.
bool hasDecision(const std::vector<Json>& events, const QString& id, const char* action)
{
    return std::any_of(events.begin(), events.end(), [&](const Json& event) {
        return event.value("event", "") == "sync_decision" && event.contains("data") &&
               event["data"].value("id", "") == id.toStdString() &&
               event["data"].value("action", "") == action;
    });
}

} // namespace

TEST_F(SyncHistoryWebDavTest, PulledRunsAndFailingRunsShowOnTheScreenAndTheReportsHoldNoSecret)
{
    const Article saved = runTask(a_->articles().saveManual(u"从 A 来的文章"_s, u"正文"_s));
    // The article was saved before any storage was connected, so this first run has it to upload.
    a_->lifecycle().onCloudCredentialApplied(credential(server_->serverUrl(), server_->password()));
    const std::optional<SyncGateway::Outcome> pushed = a_->syncNow();
    ASSERT_TRUE(pushed && !pushed->error);

    // B's manual run pulls A's article; the card goes through "同步中…".
    b_->lifecycle().onCloudCredentialApplied(credential(server_->serverUrl(), server_->password()));
    SyncHistoryScreen* screen = openScreen(*b_);
    QStringList headlines;
    // The syncing headline is gone again by the time pressSync() returns, so the headlines are
    // collected as the state changes.
    QObject::connect(&b_->lifecycle().syncState(), &Notifier::changed, screen,
                     [&] { headlines.append(screen->statusCard()->headline()); });
    const QString pulled = pressSync(screen);
    EXPECT_TRUE(headlines.contains(u"同步中…"_s)) << headlines.join(u',').toStdString();
    ASSERT_TRUE(pulled.startsWith(u"同步完成：拉取 "_s)) << pulled.toStdString();
    ASSERT_TRUE(waitFor([&] { return screen->tiles().size() == 1; }));
    const SyncSessionTile* run = screen->tiles()[0];
    // Splits at spaces and takes the second field: "同步完成：拉取 3 …" gives "3". Anything that is not a
    // number becomes 0 in the next check and fails it.
    const QString pulledCount = pulled.section(u' ', 1, 1);
    EXPECT_EQ(pulledCount.toInt() > 0, true) << pulled.toStdString();
    EXPECT_TRUE(run->statusText().startsWith(u"拉取 "_s + pulledCount)) << run->statusText().toStdString();
    EXPECT_EQ(run->statusColor(), paperThemeData(b_->app().themes().current()).accent);
    // The first entry of the line is left out of the comparison. The expected label is built
    // without a password, so it matches only if the label does not depend on one.
    EXPECT_EQ(
        run->firstLine().mid(1),
        QStringList({u"手动"_s, SyncDiagnostics::safeBackendLabel(credential(server_->serverUrl(), {}))}));
    EXPECT_TRUE(screen->statusCard()->headline() == u"已同步"_s);

    // A's push and B's pull of the article are in both reports.
    const QString jsonl = runTask(SyncDiagnostics::buildCombinedJsonlReport());
    const QString readable = runTask(SyncDiagnostics::buildCombinedReadableReport());
    const std::vector<Json> events = reportEvents(jsonl);
    // One id serves for both checks, since a pulled article keeps the id it was given on A.
    EXPECT_TRUE(hasDecision(events, saved.id, "push"));
    EXPECT_TRUE(hasDecision(events, saved.id, "pull_new"));
    EXPECT_TRUE(readable.contains(u"sync_decision entity=article id=%1 action=push"_s.arg(saved.id)));
    EXPECT_TRUE(readable.contains(u"sync_decision entity=article id=%1 action=pull_new"_s.arg(saved.id)));

    // A wrong password.
    const QString wrongPassword = u"wrong-SECRET-pw 2"_s;
    b_->lifecycle().onCloudCredentialApplied(credential(server_->serverUrl(), wrongPassword));
    const QString refused = pressSync(screen);
    EXPECT_TRUE(refused.startsWith(u"同步失败：云端拒绝了密码（HTTP 401），请检查账号和密码"_s))
        << refused.toStdString();
    ASSERT_TRUE(waitFor([&] { return screen->tiles().size() == 2; }));
    EXPECT_EQ(screen->statusCard()->headline(), u"上次同步失败"_s);
    // The bar is the card's detail behind a prefix, and the tile repeats that detail, so all three
    // must carry the same reason.
    EXPECT_EQ(u"同步失败："_s + screen->statusCard()->detail(), refused);
    // The newest run comes first, so index 0 is the one that has just failed.
    EXPECT_EQ(screen->tiles()[0]->statusText(), screen->statusCard()->detail());
    EXPECT_NE(screen->tiles()[0]->findChild<QLabel*>(u"syncSessionFailedIcon"_s), nullptr);

    // A 503 storm through the fault proxy (its own port: a storage change for the engines).
    DavFaultProxy proxy(QUrl(server_->serverUrl()),
                        [](const RawHttpRequest&, int) { return DavFault::ServiceUnavailable; });
    // The password is the right one again, so only the proxy's answers can make this run fail.
    b_->lifecycle().onCloudCredentialApplied(
        credential(proxy.urlFor(QUrl(server_->serverUrl())), server_->password()));
    const QString unavailable = pressSync(screen);
    EXPECT_TRUE(unavailable.startsWith(u"同步失败："_s) && unavailable.contains(u"503"_s))
        << unavailable.toStdString();
    ASSERT_TRUE(waitFor([&] { return screen->tiles().size() == 3; }));
    EXPECT_EQ(screen->statusCard()->headline(), u"上次同步失败"_s);
    EXPECT_NE(screen->tiles()[0]->findChild<QLabel*>(u"syncSessionFailedIcon"_s), nullptr);
    // More than one request arrived, so the run did not give up at the first 503.
    EXPECT_GT(proxy.requestCount(), 1);

    // Neither report holds a password; the storage change shows only type and host.
    const QString failedJsonl = runTask(SyncDiagnostics::buildCombinedJsonlReport());
    const QString failedReadable = runTask(SyncDiagnostics::buildCombinedReadableReport());
    for (const QString& report : {failedJsonl, failedReadable}) {
        EXPECT_TRUE(report.contains(u"sync_run_failed"_s));
        // The server's password is also sought in its escaped forms, which a plain search would
        // miss: "a&b" would appear as "a&amp;b" in HTML and as "a%26b" in an address.
        for (const QString& secret : {server_->password(), wrongPassword, server_->password().toHtmlEscaped(),
                                      QString::fromUtf8(QUrl::toPercentEncoding(server_->password()))})
            EXPECT_FALSE(report.contains(secret)) << secret.toStdString();
        // Rules out the account name only where a "|" follows it directly.
        EXPECT_FALSE(report.contains(server_->username() + u'|'));
    }
    // Moving from the server's address to the proxy's is what causes this event.
    EXPECT_TRUE(failedReadable.contains(u"sync_backend_changed"_s)) << failedReadable.toStdString();
}
