/*
 * Checks when the snapshot push runs, what it stores and what it leaves behind on failure, with
 * the cloud replaced by an in-memory storage. A push takes the current credential, builds a
 * backend through makers_, uploads, and then writes the last push time into the preferences.
 * Scheduled pushes wait on the test clock, so a test advances it by hand and then lets the event
 * loop run with settle or waitFor; direct pushes go through runTask. The shared storage_ outlives
 * the backends and counts them, and most assertions read it.
 */
#include "app/features/agent/content_cloud_sync.h"
#include "tests/account/cloud/in_memory_cloud_backend.h"
#include "tests/app/features/agent/agent_fixture.h"
#include "tests/app/features/agent/held_in_memory_backend.h"
#include "tests/support/wait_for.h"

#include <QRegularExpression>
#include <stdexcept>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kSnapshotPath = u"TvContent/content-snapshot.json"_s;

class ContentCloudSyncTest : public AgentLibraryTest {
protected:
    ContentCloudSyncTest()
    {
        // sync_ is already constructed when this body runs, so the tests rely on a maker
        // registered later being found at push time. holdUploads_ is read when a backend is made:
        // changing it affects the next push, not the one running.
        makers_.setMaker(CloudTransportKind::WebDav, [this] {
            return std::make_unique<HeldInMemoryBackend>(storage_, false, holdUploads_ ? &gate_ : nullptr);
        });
        gate_.setSingleShot(true);
    }

    static CloudCredential webdav()
    {
        return CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.example.com/dav/"},
                                                 {"username", "reader"},
                                                 {"password", "pw-SECRET"}});
    }

    // Counts backends made, not finished uploads, so a push that fails or is still held counts
    // too, and 0 means that not even a backend was built.
    int uploads() const { return storage_->backendsMade; }
    QByteArray stored() const { return storage_->files.value(kSnapshotPath).bytes; }
    std::optional<qint64> lastSyncMs() { return app_.preferences().getInt(u"agent_cloud_last_sync_ms"_s); }

    // Lets the automatic push that is due end (or not start at all).
    void settle() { ASSERT_TRUE(waitForBackgroundWork()); }

    bool holdUploads_ = false;
    QTimer gate_;
    std::shared_ptr<InMemoryCloudStorage> storage_ = std::make_shared<InMemoryCloudStorage>();
    CloudBackendMakers makers_;
    std::optional<CloudCredential> credential_ = webdav();
    ContentCloudSync sync_{pushServices(makers_, [this] { return credential_; })};
};

} // namespace

TEST_F(ContentCloudSyncTest, ABurstOfChangesMakesOnePushThreeSecondsAfterTheLast)
{
    for (int i = 0; i < 10; ++i) {
        sync_.schedulePush();
        clock_.advance(1s);
    }
    // The last change came at 9 s and the clock now stands at 10 s, so the push is due at 12 s:
    // this step stops at 11.999 s and the next one reaches it.
    clock_.advance(1999ms);
    settle();
    EXPECT_EQ(uploads(), 0);
    clock_.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return lastSyncMs().has_value(); }));
    EXPECT_EQ(uploads(), 1);
    EXPECT_EQ(*lastSyncMs(), clock_.nowMs());
    EXPECT_TRUE(stored().startsWith(R"({"kind":"content-snapshot")"));
    EXPECT_EQ(storage_->backendsDisposed, 1);
    clock_.advance(10s);
    settle();
    EXPECT_EQ(uploads(), 1);
}

TEST_F(ContentCloudSyncTest, WithTheSwitchOffChangesPushNothingWhileADirectPushStillUploads)
{
    sync_.config().save(false);
    ContentCloudSync other(pushServices(makers_, [this] { return credential_; }));
    EXPECT_FALSE(other.config().load()) << "every store reads the same key";
    sync_.schedulePush();
    clock_.advance(3s);
    settle();
    EXPECT_EQ(uploads(), 0);
    EXPECT_TRUE(runTask(sync_.pushSnapshot()));
    EXPECT_EQ(uploads(), 1);
}

TEST_F(ContentCloudSyncTest, TwoPushesAtOnceMakeOneUploadAndBothGetItsResult)
{
    // QCoro tasks start on the call, so the first push is already under way when the second is
    // asked for.
    QCoro::Task<bool> first = sync_.pushSnapshot();
    QCoro::Task<bool> second = sync_.pushSnapshot();
    EXPECT_TRUE(runTask(std::move(first)));
    EXPECT_TRUE(runTask(std::move(second)));
    EXPECT_EQ(uploads(), 1);
    // A later one is a push of its own.
    EXPECT_TRUE(runTask(sync_.pushSnapshot()));
    EXPECT_EQ(uploads(), 2);

    // Neither the library nor the clock changes between the pushes, so both records must carry the
    // size of the one document read here.
    const QByteArray bytes = stored();
    EXPECT_EQ(behaviours("agent_cloud_sync"), 2);
    for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
        if (record.value("op", "") != "agent_cloud_sync")
            continue;
        const std::string input = record["input"].dump();
        const QRegularExpression form(
            uR"(^\{"ok":true,"type":"webdav","bytes":%1,"ms":\d+\}$)"_s.arg(bytes.size()));
        EXPECT_TRUE(form.match(QString::fromStdString(input)).hasMatch()) << input;
    }
}

TEST_F(ContentCloudSyncTest, WithoutACompleteCredentialNothingIsBuiltOrUploaded)
{
    credential_.reset();
    EXPECT_FALSE(runTask(sync_.pushSnapshot()));
    // A WebDAV credential without a password counts as none: the push answers false instead of
    // throwing, and logs no warning.
    credential_ =
        CloudCredential(u"webdav"_s, Json{{"serverUrl", "https://dav.example.com/"}, {"username", "u"}});
    EXPECT_FALSE(runTask(sync_.pushSnapshot()));
    EXPECT_EQ(uploads(), 0);
    EXPECT_FALSE(lastSyncMs());
    EXPECT_TRUE(logged(u"agent_cloud_sync"_s, "warn").isEmpty());
}

TEST_F(ContentCloudSyncTest, AFailedUploadKeepsTheLastPushTimeAndLeavesOneWarnRecord)
{
    ASSERT_TRUE(runTask(sync_.pushSnapshot()));
    const std::optional<qint64> before = lastSyncMs();
    // Moves the clock so that a time written by the failing push would differ from the earlier
    // one.
    clock_.advance(1min);
    storage_->writable = false;

    EXPECT_THROW(runTask(sync_.pushSnapshot()), std::exception);
    EXPECT_EQ(lastSyncMs(), before);
    const QStringList warnings = logged(u"agent_cloud_sync"_s, "warn");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(u"push failed: "_s)) << warnings[0].toStdString();
    EXPECT_EQ(storage_->backendsDisposed, 2);

    // The automatic path swallows it: no error record, one more warning.
    sync_.schedulePush();
    clock_.advance(3s);
    ASSERT_TRUE(waitFor([&] { return logged(u"agent_cloud_sync"_s, "warn").size() == 2; }));
    for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
        EXPECT_NE(record.value("level", ""), "error") << record.dump();
        EXPECT_EQ(record.dump().find("pw-SECRET"), std::string::npos) << record.dump();
    }
    EXPECT_EQ(lastSyncMs(), before);
}

// The timer that fires while a push runs is not lost in it: one more push follows, so the edit made
// meanwhile reaches the snapshot without waiting for the next change.
TEST_F(ContentCloudSyncTest, ATimerFiringDuringAPushBringsOneMorePushAfterIt)
{
    // The first push has read the library and waits at its upload when the change comes.
    holdUploads_ = true;
    // The counter is static and outlives a test, so it is cleared before use.
    HeldInMemoryBackend::waiting = 0;
    QCoro::Task<bool> running = sync_.pushSnapshot();
    ASSERT_TRUE(waitFor([] { return HeldInMemoryBackend::waiting == 1; }));
    // The held backend already has its gate; clearing the flag lets the second push upload without
    // waiting.
    holdUploads_ = false;
    runTask(library().saveManual(u"推送途中收的文章"_s, u"正文"_s));
    sync_.schedulePush();
    clock_.advance(3s);
    // Released only now, after the 3 s have passed with the first upload still held; started
    // earlier, the gate could let that push end before the timer fired.
    gate_.start(0);
    EXPECT_TRUE(runTask(std::move(running)));
    ASSERT_TRUE(waitFor([&] { return uploads() == 2 && stored().contains("推送途中收的文章"); }));
    settle();
    EXPECT_EQ(uploads(), 2);
}
