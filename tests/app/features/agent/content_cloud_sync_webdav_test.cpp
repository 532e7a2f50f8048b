// The snapshot push against a real Apache WebDAV server started on a loopback port: a change reaches
// the work folder 3 s later, two libraries share one folder, and a push that breaks midway.
#include "account/src/cloud/transport/webdav_backend.h"
#include "account/src/services/secure_store.h"
#include "app/core/database/database_connection.h"
#include "tests/account/cloud/dav_fault_proxy.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/app/features/agent/agent_fixture.h"
#include "tests/support/wait_for.h"

#include <QDirIterator>
#include <QNetworkAccessManager>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Each test gets a fresh home and library, while one server serves the whole suite. The push runs
// over the real transport, so its results are awaited in real time, and the stored file is read
// straight from the server's share rather than through WebDAV.
class ContentCloudSyncWebDavTest : public AgentLibraryTest {
protected:
    // Started before any test home exists: Apache's workers cannot enter a home's private folder.
    static void SetUpTestSuite()
    {
        // Ownership passes to the raw static pointer and ends in TearDownTestSuite. A null result
        // means that no server is available; whyMissing_ then gives the text the tests are skipped
        // with.
        server_ = DavTestServer::start(DavTestServer::Kind::Apache, &whyMissing_).release();
    }
    static void TearDownTestSuite()
    {
        delete server_;
        server_ = nullptr;
    }

    void SetUp() override
    {
        if (!server_)
            GTEST_SKIP() << whyMissing_.toStdString();
        // The transport's retry waits run on the wall clock; the push's 3 s wait on the test's.
        registerWebDavBackend(makers_, network_, Clock::system());
        // The share outlives a single test, so a snapshot left by the previous one would spoil the
        // check that no file exists yet.
        QFile::remove(snapshotPath());
    }

    // The work folder given here must match the one in snapshotPath, or the tests would look at a
    // file that no push writes.
    CloudCredential credentialAt(const QString& serverUrl) const
    {
        return CloudCredential(u"webdav"_s, Json{{"serverUrl", serverUrl.toStdString()},
                                                 {"username", server_->username().toStdString()},
                                                 {"password", server_->password().toStdString()},
                                                 {"workDir", "/agent-push/"}});
    }

    static QString snapshotPath() { return server_->sharePath() + u"/agent-push/content-snapshot.json"_s; }
    // A missing or unreadable file reads as empty bytes, which the JSON parse in the tests then
    // refuses with an exception.
    static QByteArray snapshotOnServer()
    {
        QFile file(snapshotPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    std::optional<qint64> lastSyncMs() { return app_.preferences().getInt(u"agent_cloud_last_sync_ms"_s); }

    static inline DavTestServer* server_ = nullptr;
    static inline QString whyMissing_;
    // Declared before makers_, so that it is destroyed after the makers registered with it.
    QNetworkAccessManager network_;
    CloudBackendMakers makers_;
};

// A second library in the same home, with a folder of its own for its preferences and database.
std::unique_ptr<AppServices> secondLibrary(const TempHome& home, Clock& clock)
{
    const QString folder = home.makeFolder(u"second"_s);
    AppServicesSetup setup = appServicesSetupFor(home, clock);
    // Only these two paths differ from the fixture's setup: the clock is shared, but the articles
    // and the last push time are separate.
    setup.preferencesFile = folder + u"/lumora.conf"_s;
    setup.databaseConnection = DatabaseConnection::atPath(folder + u"/content.sqlite"_s);
    return std::make_unique<AppServices>(std::move(setup));
}

} // namespace

TEST_F(ContentCloudSyncWebDavTest, AnEditedHighlightIsInTheWorkFolderThreeSecondsLater)
{
    const CloudCredential credential = credentialAt(server_->serverUrl());
    ContentCloudSync sync(pushServices(makers_, [credential] { return credential; }));
    // The library's change announcement drives this push as the root's drives its own.
    library().store().setChangeHooks(
        {.scheduleAgentPush = [&sync] { sync.schedulePush(); }, .scheduleAutoSync = {}});

    const Article article = runTask(library().saveManual(u"新用户的第一篇"_s, u"正文"_s));
    Highlight highlight;
    highlight.quote = u"第一句划线"_s;
    highlight.createdAt = clock_.now();
    // The local highlight was given no id, so the returned one is kept for the update below to
    // find the stored row.
    highlight = runTask(annotationStore().addHighlight(article.id, highlight));
    clock_.advance(1s);
    highlight.color = HighlightColor::Green;
    highlight.notes = {HighlightNote{u"note-1"_s, u"改过的想法"_s, clock_.now(), std::nullopt}};
    ASSERT_TRUE(runTask(annotationStore().updateHighlight(highlight)));

    // The edit at 1 s restarts the wait begun by the changes at 0 s: at 3.999 s there is still no
    // file, and the push comes at 4 s.
    clock_.advance(2999ms);
    ASSERT_TRUE(waitForBackgroundWork());
    EXPECT_FALSE(QFile::exists(snapshotPath()));
    clock_.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return lastSyncMs().has_value(); }));
    const nlohmann::json document = nlohmann::json::parse(snapshotOnServer().toStdString());
    const nlohmann::json& shown = document["articles"][0]["highlights"][0];
    EXPECT_EQ(shown["color"], "green");
    EXPECT_EQ(shown["notes"][0]["content"], "改过的想法");
    // The hook holds a reference to the local sync, which is destroyed before the library, so it
    // is taken out first.
    library().store().setChangeHooks({});
}

TEST_F(ContentCloudSyncWebDavTest, TwoLibrariesPushingToOneFolderLeaveOneWholeDocument)
{
    const CloudCredential credential = credentialAt(server_->serverUrl());
    std::unique_ptr<AppServices> other = secondLibrary(home_, clock_);
    runTask(library().saveManual(u"甲的文章"_s, u"正文"_s));
    runTask(other->articles().saveManual(u"乙的文章"_s, u"正文"_s));
    ContentCloudSync first(pushServices(makers_, [credential] { return credential; }));
    // Written out by hand because pushServices is bound to the fixture's own library.
    ContentCloudSync second({.clock = clock_,
                             .preferences = other->preferences(),
                             .makers = makers_,
                             .database = other->database(),
                             .currentCredential = [credential] {
                                 return answerCredential(credential);
                             }});

    // Both are started before either is awaited, so that their requests can overlap.
    QCoro::Task<bool> fromFirst = first.pushSnapshot();
    QCoro::Task<bool> fromSecond = second.pushSnapshot();
    // A push whose file the other replaced before it was read back is told as not stored; at
    // least one lands, and what the folder holds is one whole document.
    const auto landed = [](QCoro::Task<bool> push) {
        // Only the mismatch counts as a lost race; another exception leaves the lambda and fails
        // the test.
        try {
            return runTask(std::move(push));
        } catch (const StoredBytesMismatch&) {
            return false;
        }
    };
    const bool firstLanded = landed(std::move(fromFirst));
    const bool secondLanded = landed(std::move(fromSecond));
    EXPECT_TRUE(firstLanded || secondLanded);
    const QByteArray both = snapshotOnServer();
    // A whole document has its single line break at the very end, so a missing or second one shows
    // a cut or mixed file. The != between the two contains calls is an exclusive or: just one of
    // the titles may appear.
    const bool whole = both.endsWith("}\n") && both.count('\n') == 1 &&
                       (both.contains("甲的文章") != both.contains("乙的文章"));
    EXPECT_TRUE(whole) << both.toStdString();

    // Now the pushes follow one another, each at its own second, so exportedAt tells whose
    // document came last.
    clock_.advance(1s);
    EXPECT_TRUE(runTask(first.pushSnapshot()));
    clock_.advance(1s);
    EXPECT_TRUE(runTask(second.pushSnapshot()));
    const nlohmann::json last = nlohmann::json::parse(snapshotOnServer().toStdString());
    EXPECT_EQ(last["exportedAt"], clock_.nowMs());
    EXPECT_EQ(last["articles"][0]["title"], "乙的文章");
    // Posted events run here while the second library and both syncs still exist.
    waitForPostedEvents();
}

TEST_F(ContentCloudSyncWebDavTest, APushBrokenMidwayLeavesThePreviousFileAndNoSecretInTheLog)
{
    const QUrl upstream(server_->serverUrl());
    bool breakUploads = false;
    // breakUploads is read on each request, so the first push passes and later PUTs are dropped,
    // while other methods still go through.
    DavFaultProxy proxy(upstream, [&breakUploads](const RawHttpRequest& request, int) {
        return breakUploads && request.method == "PUT" ? DavFault::Drop : DavFault::None;
    });
    const CloudCredential credential = credentialAt(proxy.urlFor(upstream));
    ContentCloudSync sync(pushServices(makers_, [credential] { return credential; }));
    runTask(library().saveManual(u"推送前的文章"_s, u"正文"_s));
    ASSERT_TRUE(runTask(sync.pushSnapshot()));
    const QByteArray before = snapshotOnServer();
    const std::optional<qint64> pushedAt = lastSyncMs();
    ASSERT_TRUE(before.contains("推送前的文章"));

    // The new article makes the next document differ from the stored one, so equal bytes below
    // prove that the old file stayed.
    runTask(library().saveManual(u"推送失败的文章"_s, u"正文"_s));
    clock_.advance(1min);
    breakUploads = true;
    EXPECT_THROW(runTask(sync.pushSnapshot()), std::exception);
    EXPECT_EQ(snapshotOnServer(), before);
    EXPECT_EQ(lastSyncMs(), pushedAt);
    const QStringList warnings = logged(u"agent_cloud_sync"_s, "warn");
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith(u"push failed: PUT "_s)) << warnings[0].toStdString();

    // The log folder holds neither the password nor the account's address with it.
    runTask(UnifiedLog::readRecent(1));
    const std::optional<QString> logDir = UnifiedLog::logDirPath();
    ASSERT_TRUE(logDir);
    QByteArray logs;
    QDirIterator files(*logDir, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            logs += file.readAll();
    }
    // Without this, the two checks below would also pass when no log had been read at all.
    EXPECT_FALSE(logs.isEmpty());
    EXPECT_FALSE(logs.contains(server_->password().toUtf8()));
    EXPECT_FALSE(logs.contains("SECRET"));
}
