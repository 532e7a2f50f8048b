// The annotation sync engine's runs over real library databases and a storage held in memory
// (FaultyCloudBackend in front where a case needs a fault or a change landing mid-run).
#include "account/src/log/unified_log.h"
#include "account/src/network/http_failure.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/annotation_sync_marker.h"
#include "app/features/sync/annotation_sync_engine.h"
#include "app/features/sync/sync_diagnostics.h"
#include "tests/account/cloud/faulty_cloud_backend.h"
#include "tests/account/cloud/in_memory_cloud_backend.h"
#include "tests/app/core/database/database_test_support.h"

using namespace Qt::StringLiterals;

namespace {

const QString kWorkDir = u"w"_s;

// Carries the fields of both transports, so a test can change the type or the bucket and leave the
// rest equal. The two secret values contain the word SECRET, which the failure test searches for
// in the diagnostic events.
CloudCredential memoryCredential(const QString& type = u"webdav"_s, const QString& bucket = {})
{
    Json fields{{"serverUrl", "http://dav.test/"},
                {"endpoint", "http://dav.test/"},
                {"username", "u"},
                {"accessKey", "ak"},
                {"password", "pw-SECRET"},
                {"secretKey", "sk-SECRET"}};
    if (!bucket.isEmpty())
        fields["bucket"] = bucket.toStdString();
    return CloudCredential(type, fields);
}

// One line per decision of the ring: "action id reason".
QStringList decisions()
{
    QStringList lines;
    // The events come in ring order, and reading them removes nothing. A test that wants one run's
    // decisions clears the ring before that run.
    for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents()) {
        if (event.event != u"sync_decision"_s)
            continue;
        lines.append(QString::fromStdString(event.data["action"].get<std::string>() + " " +
                                            event.data["id"].get<std::string>() + " " +
                                            event.data["reason"].get<std::string>()));
    }
    return lines;
}

// A library database with its engine on the shared storage.
struct AnnotationDevice {
    // A device has its own database, preferences and throttle, but shares the storage and the
    // fault plan with the others. A fault set on the plan therefore hits whichever device syncs
    // next.
    AnnotationDevice(DatabaseTest& test, std::unique_ptr<AppDatabase> db, const QString& prefsPath,
                     Clock& clock, std::shared_ptr<InMemoryCloudStorage> storage,
                     std::shared_ptr<CloudFaultPlan> plan)
        : database(std::move(db))
        , preferences(prefsPath)
        , throttle(clock, 0)
        , clock(clock)
    {
        (void)test;
        // Each call builds a new backend over the same storage, so files outlive the backend that
        // wrote them. The fault layer sits outside the in-memory one and can act before a request
        // reaches the storage.
        auto make = [storage, plan]() -> std::unique_ptr<CloudBackend> {
            auto inner = std::make_unique<InMemoryCloudBackend>(storage);
            return std::make_unique<FaultyCloudBackend>(std::move(inner), plan);
        };
        // Both transports lead to the same storage, which lets a test switch to an S3 credential
        // and still inspect the same files.
        makers.setMaker(CloudTransportKind::WebDav, make);
        makers.setMaker(CloudTransportKind::S3, make);
        rebuild(memoryCredential());
    }

    // Replaces the engine alone. Sync state rows, preferences and the throttle stay, so the new
    // engine meets what earlier runs left behind, as after a change of account settings.
    void rebuild(const CloudCredential& credential)
    {
        engine =
            std::make_unique<AnnotationSyncEngine>(AnnotationSyncEngine::Setup{.makers = makers,
                                                                               .credential = credential,
                                                                               .database = *database,
                                                                               .throttle = throttle,
                                                                               .preferences = preferences,
                                                                               .clock = clock,
                                                                               .workDir = kWorkDir});
    }

    SyncResult sync()
    {
        const SyncRunContext run = SyncDiagnostics::startRun(u"webdav"_s, u"linux-test"_s, u"手动"_s);
        return runTask(engine->sync(u"手动"_s, run));
    }

    // A local edit as the article library makes it: the rows, then the article marked changed.
    void write(const QString& articleId, const HighlightWire& highlight)
    {
        // Rows are inserted or updated by id and none is deleted. Writing a highlight without its
        // thoughts therefore leaves the stored thoughts in place, which the deletion step of the
        // two-device test relies on.
        runTask(database->run([articleId, highlight](DbSession& s) {
            s.insertOrUpdate(highlightsTable(), highlightColumnsOf(highlight, articleId));
            for (const HighlightNoteWire& note : highlight.notes)
                s.insertOrUpdate(highlightNotesTable(), highlightNoteColumnsOf(note, highlight.id));
            for (const AiThreadWire& thread : highlight.aiThreads)
                s.insertOrUpdate(highlightAiThreadsTable(), aiThreadColumnsOf(thread, highlight.id));
        }));
        // The mark is what makes an already synced article pending. Without it the state row would
        // still read as synced and the next run would pass over the new rows.
        runTask(markArticleAnnotationsDirty(*database, articleId));
    }
    void writeNote(const QString& articleId, const ArticleNoteWire& note)
    {
        runTask(database->run([articleId, note](DbSession& s) {
            s.insertOrUpdate(articleNotesTable(), articleNoteColumnsOf(note, articleId));
        }));
        runTask(markArticleAnnotationsDirty(*database, articleId));
    }

    std::optional<AnnotationSyncStateRow> state(const QString& articleId)
    {
        return runTask(database->selectFirst(database->articleAnnotationSyncStates(),
                                             {.where = Where::eq(u"article_id"_s, articleId)}));
    }
    // An article without a state row is read with a default one, so its records can be inspected
    // before it has been synced.
    ArticleAnnotationsBundle local(const QString& articleId)
    {
        return runTask(
            engine->loadLocalBundle(articleId, state(articleId).value_or(AnnotationSyncStateRow{})));
    }

    std::unique_ptr<AppDatabase> database;
    Preferences preferences;
    SyncThrottle throttle;
    Clock& clock;
    CloudBackendMakers makers;
    // Declared last and so destroyed first, while the database, preferences and throttle it was
    // set up with still exist. The clock is a reference to the fixture's and has to outlive the
    // device.
    std::unique_ptr<AnnotationSyncEngine> engine;
};

// Creation and update time are both `at`, so a later write of the same id needs a higher `at` or
// updatedAt to win a merge.
HighlightWire highlightAt(const QString& id, qint64 at, const QString& quote = u"一段话"_s)
{
    return HighlightWire{.id = id, .quote = quote, .percentage = 0.5, .createdAt = at, .updatedAt = at};
}

class AnnotationSyncEngineTest : public DatabaseTest {
protected:
    AnnotationSyncEngineTest()
    {
        // The log and the diagnostics ring are reached through static functions and shared by the
        // whole process, so events of an earlier test would otherwise turn up in this one.
        UnifiedLog::resetForTesting(clock_);
        SyncDiagnostics::clearForTesting();
    }

    AnnotationDevice& device(const QString& name)
    {
        // The vector holds pointers, so a reference returned earlier stays valid when another
        // device is added. The name gives each device its own database and preferences file.
        devices_.push_back(std::make_unique<AnnotationDevice>(
            *this, makeDatabase(home_.path() + u"/"_s + name + u".sqlite"_s),
            home_.path() + u"/"_s + name + u".conf"_s, clock_, storage_, plan_));
        return *devices_.back();
    }

    QByteArray remoteBytes(const QString& articleId) const
    {
        return storage_->files.value(kWorkDir + u"/annotations/"_s + articleId + u".json"_s).bytes;
    }
    void putRemote(const QString& articleId, const QByteArray& bytes)
    {
        storage_->folders.insert(kWorkDir);
        storage_->folders.insert(kWorkDir + u"/annotations"_s);
        // The file time is the same for each file put here, so a rewritten file is told from its
        // former version by the new ETag.
        storage_->files[kWorkDir + u"/annotations/"_s + articleId + u".json"_s] = {
            bytes, QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC), storage_->nextEtag()};
    }
    std::optional<ArticleAnnotationsBundle> remote(const QString& articleId) const
    {
        // A missing file reads as empty bytes, and parsing those throws. nullopt is left for a
        // document that names no article.
        return ArticleAnnotationsBundle::fromJson(Json::parse(remoteBytes(articleId).toStdString()));
    }

    std::shared_ptr<InMemoryCloudStorage> storage_ = std::make_shared<InMemoryCloudStorage>();
    std::shared_ptr<CloudFaultPlan> plan_ = std::make_shared<CloudFaultPlan>();
    std::vector<std::unique_ptr<AnnotationDevice>> devices_;
};

} // namespace

TEST_F(AnnotationSyncEngineTest, AFirstSyncPushesEveryAnnotatedArticleAndTheNextCostsOneListing)
{
    AnnotationDevice& a = device(u"a"_s);
    HighlightWire removed = highlightAt(u"hl-2"_s, 20);
    // A removed highlight is still a record that has to be uploaded: other devices learn of a
    // deletion from it.
    removed.isRemoved = true;
    a.write(u"art-1"_s, highlightAt(u"hl-1"_s, 10));
    a.write(u"art-2"_s, removed);
    a.writeNote(u"art-3"_s, ArticleNoteWire{.id = u"an-1"_s, .content = u"笔记"_s, .createdAt = 5});
    // Annotation rows written without the marker (an older library) take part all the same.
    runTask(a.database->run([](DbSession& s) {
        s.insertOrUpdate(highlightsTable(), highlightColumnsOf(highlightAt(u"hl-9"_s, 9), u"art-4"_s));
    }));
    // A state row whose article has no annotations and never reached the storage.
    runTask(markArticleAnnotationsDirty(*a.database, u"art-0"_s));

    const SyncResult first = a.sync();
    EXPECT_FALSE(first.error) << first.error->toStdString();
    EXPECT_EQ(first.pushed, 4);
    // The skipped one is art-0, which is marked but has nothing to send. The four pushed are art-1
    // to art-4, the last found through its highlight row alone.
    EXPECT_EQ(first.skipped, 1);
    EXPECT_EQ(decisions(),
              (QStringList{u"push_new art-1 remote_absent"_s, u"push_new art-2 remote_absent"_s,
                           u"push_new art-3 remote_absent"_s, u"push_new art-4 remote_absent"_s}));
    // The file is the local bundle as the database holds it; the state row names its ETag.
    const ArticleAnnotationsBundle local = a.local(u"art-2"_s);
    EXPECT_EQ(remoteBytes(u"art-2"_s), local.encoded());
    EXPECT_TRUE(remote(u"art-2"_s)->highlights.value(0).isRemoved);
    const std::optional<AnnotationSyncStateRow> row = a.state(u"art-2"_s);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->syncStatus, u"synced"_s);
    EXPECT_EQ(row->revision, 1);
    EXPECT_EQ(row->remoteEtag, storage_->files.value(u"w/annotations/art-2.json"_s).etag);
    // art-0 was not uploaded, so no ETag may be recorded: one would claim a file that does not
    // exist.
    EXPECT_FALSE(a.state(u"art-0"_s)->remoteEtag);

    const int before = storage_->requests;
    // Created after the first run, so the statements checked below belong to the quiet run.
    const SqliteTrace trace;
    const SyncResult quiet = a.sync();
    // No article's annotation rows are read: only the ids that find articles without a state row.
    for (const SqliteTrace::Statement& statement : trace.statements()) {
        EXPECT_FALSE(statement.sql.contains(u"highlight_notes"_s) ||
                     statement.sql.contains(u"ai_threads"_s) ||
                     statement.sql.contains(u"FROM highlights WHERE"_s) ||
                     statement.sql.contains(u"FROM \"highlights\""_s))
            << statement.sql.toStdString();
    }
    // The five are art-0 to art-4. The listed ETags match the state rows, so the one request is
    // the listing and no file is downloaded.
    EXPECT_EQ(quiet.skipped, 5);
    EXPECT_EQ(quiet.pushed + quiet.pulled, 0);
    EXPECT_EQ(storage_->requests - before, 1);
    EXPECT_EQ(a.engine->lastMergedCount(), 0);
}

TEST_F(AnnotationSyncEngineTest, TwoDevicesMergeAndSettleOnEqualBundles)
{
    AnnotationDevice& a = device(u"a"_s);
    AnnotationDevice& b = device(u"b"_s);
    HighlightWire shared = highlightAt(u"hl-1"_s, 10);
    a.write(u"art"_s, shared);
    ASSERT_FALSE(a.sync().error);

    // B pulls what it does not have.
    SyncDiagnostics::clearForTesting();
    EXPECT_EQ(b.sync().pulled, 1);
    EXPECT_EQ(decisions(), QStringList{u"pull_new art local_absent"_s});
    EXPECT_EQ(b.local(u"art"_s).contentFingerprint(), a.local(u"art"_s).contentFingerprint());
    // The state row keeps the listed file's time in UTC.
    EXPECT_TRUE(b.state(u"art"_s)->remoteMtime.value_or(QString()).endsWith(u'Z'));

    // Both change the article: A adds a thought, B a highlight and a note on the article.
    HighlightWire withThought = shared;
    // hl-1 is written again with its old times, so the thought is the only news in A's next
    // upload.
    withThought.notes = {HighlightNoteWire{.id = u"note-1"_s, .content = u"想法"_s, .createdAt = 30}};
    a.write(u"art"_s, withThought);
    // A uploads first. The ETag B remembers is then out of date while B has edits of its own, and
    // these two facts together lead to a merge.
    ASSERT_FALSE(a.sync().error);
    b.write(u"art"_s, highlightAt(u"hl-2"_s, 40));
    b.writeNote(u"art"_s, ArticleNoteWire{.id = u"an-1"_s, .content = u"整篇"_s, .createdAt = 41});
    // Both revisions are read before the run because the merge replaces them, and the expected
    // value is one above the larger.
    const qint64 remoteRevision = remote(u"art"_s)->revision;
    const qint64 localRevision = b.state(u"art"_s)->revision;

    SyncDiagnostics::clearForTesting();
    const SyncResult merged = b.sync();
    // One merged article counts as pulled and as pushed, since B takes over A's thought and
    // uploads the union.
    EXPECT_EQ(merged.pulled, 1);
    EXPECT_EQ(merged.pushed, 1);
    EXPECT_EQ(b.engine->lastMergedCount(), 1);
    EXPECT_EQ(decisions(), QStringList{u"merge_both art concurrent_edit_union_lww"_s});
    // The merge decision is the ring's last event and carries the counts: hl-2 came from the local
    // side, note-1 is the merged thought and an-1 the article note.
    const Json data = SyncDiagnostics::ringEvents().back().data;
    EXPECT_EQ(data["hlFromLocal"], 1);
    EXPECT_EQ(data["notesMerged"], 1);
    EXPECT_EQ(data["articleNotesMerged"], 1);
    EXPECT_EQ(b.state(u"art"_s)->revision, std::max(remoteRevision, localRevision) + 1);
    EXPECT_EQ(b.state(u"art"_s)->syncStatus, u"synced"_s);
    EXPECT_EQ(remoteBytes(u"art"_s), b.local(u"art"_s).encoded());

    // A only has news to take: pull_update, nothing uploaded.
    SyncDiagnostics::clearForTesting();
    const int before = storage_->requests;
    const SyncResult pulled = a.sync();
    EXPECT_EQ(pulled.pulled, 1);
    EXPECT_EQ(pulled.pushed, 0);
    // Two requests are the listing and one download. An upload would make three, and B would then
    // find a changed file though no record had changed.
    EXPECT_EQ(storage_->requests - before, 2);
    EXPECT_EQ(decisions(), QStringList{u"pull_update art remote_newer"_s});
    EXPECT_EQ(a.local(u"art"_s).contentFingerprint(), b.local(u"art"_s).contentFingerprint());
    EXPECT_EQ(a.state(u"art"_s)->revision, b.state(u"art"_s)->revision);

    // A deletion on B arrives at A as a removed record.
    HighlightWire gone = shared;
    gone.isRemoved = true;
    // 50 is later than the 10 of the stored version, so the removal wins when A merges it.
    gone.updatedAt = 50;
    b.write(u"art"_s, gone);
    SyncDiagnostics::clearForTesting();
    EXPECT_EQ(b.sync().pushed, 1);
    // The listed ETag is still the one B recorded, so nobody else has changed the file and B
    // uploads without downloading it first.
    EXPECT_EQ(decisions(), QStringList{u"push_dirty art etag_unchanged_local_pending"_s});
    EXPECT_EQ(a.sync().pulled, 1);
    const ArticleAnnotationsBundle onA = a.local(u"art"_s);
    // The removed hl-1 stays as a record beside hl-2, with its thought. A highlight that simply
    // vanished could not tell other devices that it was deleted.
    ASSERT_EQ(onA.highlights.size(), 2);
    EXPECT_TRUE(onA.highlights[0].isRemoved);
    EXPECT_EQ(onA.highlights[0].notes.size(), 1);
    EXPECT_EQ(onA.contentFingerprint(), b.local(u"art"_s).contentFingerprint());
}

TEST_F(AnnotationSyncEngineTest, RemoteFilesThatDifferOnlyInBookkeepingOrHoldLessAreHandledByTheMergeCases)
{
    AnnotationDevice& a = device(u"a"_s);
    a.write(u"art"_s, highlightAt(u"hl-1"_s, 10));
    a.write(u"art"_s, highlightAt(u"hl-2"_s, 20));
    ASSERT_FALSE(a.sync().error);
    ArticleAnnotationsBundle same = *remote(u"art"_s);
    const qint64 synced = a.state(u"art"_s)->revision;

    // Rewritten elsewhere with the same records and a higher revision: nothing to merge either
    // way, so only the state row takes the remote revision and ETag.
    same.revision = 40;
    same.updatedAt = u"2030-01-01T00:00:00.000Z"_s;
    putRemote(u"art"_s, same.encoded());
    SyncDiagnostics::clearForTesting();
    const SyncResult quiet = a.sync();
    // The new ETag forces a download, but the merge finds no difference in the records, so the
    // article counts as skipped and no decision is logged.
    EXPECT_EQ(quiet.skipped, 1);
    EXPECT_TRUE(decisions().isEmpty()) << decisions().join(u'\n').toStdString();
    EXPECT_EQ(a.state(u"art"_s)->revision, 40);
    EXPECT_EQ(a.state(u"art"_s)->remoteEtag, storage_->files.value(u"w/annotations/art.json"_s).etag);
    // Makes sure the revision was not 40 to begin with, which would leave the check above without
    // meaning.
    EXPECT_NE(synced, 40);

    // A file that lacks a local record: the local side is the newer, the merged bundle goes up.
    ArticleAnnotationsBundle less = same;
    // Drops hl-2 from the remote copy. A record missing there is not read as a deletion, since a
    // deletion is a record with isRemoved set.
    less.highlights.removeLast();
    putRemote(u"art"_s, less.encoded());
    SyncDiagnostics::clearForTesting();
    EXPECT_EQ(a.sync().pushed, 1);
    EXPECT_EQ(decisions(), QStringList{u"push_update art local_newer"_s});
    EXPECT_EQ(remote(u"art"_s)->highlights.size(), 2);
    // Both sides stood at 40 before this merge, so the uploaded bundle gets max(40, 40) + 1 = 41.
    EXPECT_EQ(remote(u"art"_s)->revision, 41);
}

TEST_F(AnnotationSyncEngineTest, UnusableFilesAreSkippedInEveryRunAndNothingIsWritten)
{
    AnnotationDevice& a = device(u"a"_s);
    // The file name says one article and the content another. Taking it in could hang the
    // highlight on the wrong article.
    putRemote(u"other"_s, R"({"id":"someone-else","articleId":"someone-else","highlights":[{"id":"h"}]})");
    putRemote(u"broken"_s, R"({"id":"broken","highlights":[{"id":"h1"},{"id":"h2","startBlock":"3"}]})");
    // The byte 0xff cannot occur in UTF-8, so this file fails as text before its fields matter.
    putRemote(u"latin"_s, QByteArray("{\"id\":\"latin\",\"updatedAt\":\"\xff\"}"));
    // The second run must judge the files anew: a refused file leaves no state row, hence no ETag
    // that could make it look already handled.
    for (int run = 0; run < 2; ++run) {
        SyncDiagnostics::clearForTesting();
        const SyncResult result = a.sync();
        EXPECT_FALSE(result.error);
        EXPECT_EQ(result.pulled, 0);
        const QStringList seen = decisions();
        // The decisions follow the article ids in text order (broken, latin, other), not the order
        // in which the files were put.
        ASSERT_EQ(seen.size(), 3) << seen.join(u'\n').toStdString();
        EXPECT_TRUE(seen[0].startsWith(u"skip_parse_error broken "_s)) << seen[0].toStdString();
        EXPECT_TRUE(seen[1].startsWith(u"skip_parse_error latin "_s)) << seen[1].toStdString();
        EXPECT_EQ(seen[2], u"skip_invalid_payload other articleId_mismatch"_s);
        for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents()) {
            if (event.event == u"sync_decision"_s) {
                EXPECT_EQ(event.level, u"warn"_s);
            }
        }
    }
    // Not even h1 of the broken file is stored, although that highlight is readable by itself.
    EXPECT_TRUE(runTask(a.database->select(a.database->highlights())).empty());
    EXPECT_TRUE(runTask(a.database->select(a.database->articleAnnotationSyncStates())).empty());
}

TEST_F(AnnotationSyncEngineTest, AnEmptiedFolderStopsTheRunUntilTheStorageChanges)
{
    AnnotationDevice& a = device(u"a"_s);
    a.write(u"art"_s, highlightAt(u"hl-1"_s, 10));
    ASSERT_FALSE(a.sync().error);
    // The local state still says that art was synced, while the listing is now empty. That
    // contradiction is what stops the run.
    storage_->files.clear();
    a.write(u"art"_s, highlightAt(u"hl-2"_s, 20));

    // Run twice to show that a stopped run leaves the sync state as it was: if it reset the state,
    // the second run would push into the emptied folder.
    for (int run = 0; run < 2; ++run) {
        SyncDiagnostics::clearForTesting();
        const SyncResult stopped = a.sync();
        EXPECT_EQ(stopped.error, AnnotationSyncEngine::kEmptyFolderMessage);
        EXPECT_EQ(stopped.pushed + stopped.pulled + stopped.skipped, 0);
        EXPECT_TRUE(storage_->files.isEmpty());
        ASSERT_EQ(decisions(), QStringList{u"abort annotations remote_empty_danger_guard"_s});
        const SyncDiagEvent guard = SyncDiagnostics::ringEvents().back();
        EXPECT_EQ(guard.level, u"warn"_s);
        EXPECT_EQ(guard.data["entity"], "dir");
        // Counts the articles with a past sync, here just art. With none, an empty folder would be
        // an ordinary first sync.
        EXPECT_EQ(guard.data["everSynced"], 1);
    }

    // Another bucket is another storage, though the endpoint and the key stay: every article is
    // pending and never synced there, so the first run pushes instead of stopping.
    a.rebuild(memoryCredential(u"s3"_s, u"bucket-1"_s));
    EXPECT_EQ(a.sync().pushed, 1);
    // All buckets share one storage in memory, so it is emptied to make bucket-2 look new. The
    // bucket name is then the only difference between the two credentials.
    storage_->files.clear();
    a.rebuild(memoryCredential(u"s3"_s, u"bucket-2"_s));
    const SyncResult switched = a.sync();
    EXPECT_FALSE(switched.error) << switched.error->toStdString();
    EXPECT_EQ(switched.pushed, 1);
    EXPECT_EQ(remote(u"art"_s)->highlights.size(), 2);
    // The fingerprint is stored with the preferences, outside the engine, so a later engine can
    // notice that it faces another storage.
    EXPECT_EQ(a.preferences.getString(AnnotationSyncEngine::kBackendFingerprintKey),
              a.engine->backendFingerprint());
    EXPECT_TRUE(a.engine->backendFingerprint().contains(u"bucket-2"_s));
}

TEST_F(AnnotationSyncEngineTest, AChangeLandingWhileARunHoldsTheBundleStaysPending)
{
    AnnotationDevice& a = device(u"a"_s);
    AnnotationDevice& b = device(u"b"_s);
    a.write(u"art"_s, highlightAt(u"hl-1"_s, 10));
    ASSERT_FALSE(a.sync().error);
    ASSERT_FALSE(b.sync().error);

    // A's upload carries the bundle it read; a thought written meanwhile must not read as synced.
    a.write(u"art"_s, highlightAt(u"hl-2"_s, 20));
    plan_->beforeRequest = [&](const CloudRequest& request) {
        if (request.method == "PUT") {
            // Dropped at the first PUT, so the write happens once and the next run's upload adds
            // nothing further.
            plan_->beforeRequest = nullptr;
            a.write(u"art"_s, highlightAt(u"hl-3"_s, 30));
        }
    };
    EXPECT_EQ(a.sync().pushed, 1);
    // The new mark came after the upload's bundle was read. Calling the article synced would leave
    // hl-3 on this device with nothing to send it.
    EXPECT_EQ(a.state(u"art"_s)->syncStatus, u"pending"_s);
    // The file holds what was read before the PUT, hl-1 and hl-2. The pending state makes the next
    // run send hl-3 as the third.
    EXPECT_EQ(remote(u"art"_s)->highlights.size(), 2);
    ASSERT_FALSE(a.sync().error);
    EXPECT_EQ(remote(u"art"_s)->highlights.size(), 3);
    EXPECT_EQ(a.state(u"art"_s)->syncStatus, u"synced"_s);

    // B pulls; a highlight B writes during that download is kept and goes up next time.
    plan_->beforeRequest = [&](const CloudRequest& request) {
        if (request.method == "GET") {
            plan_->beforeRequest = nullptr;
            b.write(u"art"_s, highlightAt(u"hl-b"_s, 40));
        }
    };
    ASSERT_FALSE(b.sync().error);
    EXPECT_EQ(b.state(u"art"_s)->syncStatus, u"pending"_s);
    ASSERT_FALSE(b.sync().error);
    ASSERT_FALSE(a.sync().error);
    // The four are hl-1, hl-2 and hl-3 from A and hl-b from B. Two runs of B are needed, since
    // hl-b was written too late for the first.
    EXPECT_EQ(a.local(u"art"_s).highlights.size(), 4);
    EXPECT_EQ(a.local(u"art"_s).contentFingerprint(), b.local(u"art"_s).contentFingerprint());
}

// The user purges the article while a run downloads its bundle: nothing of it comes back.
TEST_F(AnnotationSyncEngineTest, AnArticlePurgedWhileARunHoldsItsBundleGetsNoAnnotationsBack)
{
    AnnotationDevice& a = device(u"a"_s);
    AnnotationDevice& b = device(u"b"_s);
    a.write(u"art"_s, highlightAt(u"hl-1"_s, 10));
    ASSERT_FALSE(a.sync().error);
    ASSERT_FALSE(b.sync().error);
    // Gives the storage a newer file, without which A's next run would have nothing to download
    // and the purge hook would not fire.
    b.write(u"art"_s, highlightAt(u"hl-2"_s, 20));
    ASSERT_FALSE(b.sync().error);

    plan_->beforeRequest = [&](const CloudRequest& request) {
        if (request.method != "GET")
            return;
        plan_->beforeRequest = nullptr;
        // The tombstone and the deletions go in as one transaction, so the run sees either the
        // article with its annotations or the purged one.
        runTask(a.database->transaction([](DbSession& s) {
            // Other tests pull annotations with no article row present, so a missing row does not
            // hold them back. It is the row marked removed that has to.
            ArticleRow tombstone;
            tombstone.id = u"art"_s;
            tombstone.title = u"清除的文章"_s;
            tombstone.isRemoved = true;
            tombstone.status = -1;
            s.insert(articlesTable(), tombstone);
            // The thoughts go first because they are found through the highlight rows, which the
            // next statement deletes.
            s.execute(u"DELETE FROM highlight_notes WHERE highlight_id IN "
                      "(SELECT id FROM highlights WHERE article_id = 'art')"_s);
            s.execute(u"DELETE FROM highlights WHERE article_id = 'art'"_s);
        }));
    };
    EXPECT_FALSE(a.sync().error);
    EXPECT_TRUE(a.local(u"art"_s).highlights.isEmpty());
    // A second run covers the next listing: the remote file is still there and must not bring the
    // annotations back either.
    ASSERT_FALSE(a.sync().error);
    EXPECT_TRUE(a.local(u"art"_s).highlights.isEmpty());
}

TEST_F(AnnotationSyncEngineTest, FailuresEndTheRunAndKeepWhatWasDone)
{
    AnnotationDevice& a = device(u"a"_s);
    a.write(u"art-1"_s, highlightAt(u"hl-1"_s, 10));
    a.write(u"art-2"_s, highlightAt(u"hl-2"_s, 20));
    // The second upload fails: the run fails with a Chinese text, the first article stays synced.
    plan_->faultOf = [](const CloudRequest& request) {
        // The fault is picked per request, so listing, folder calls and art-1's upload go through
        // and the run breaks at art-2.
        return request.method == "PUT" && request.path.contains(u"art-2"_s) ? CloudFault::serverError
                                                                            : CloudFault::none;
    };
    const SyncResult failed = a.sync();
    EXPECT_EQ(failed.error, u"云端请求失败（HTTP 500），请稍后重试"_s);
    // A failed run reports no pushes even though art-1 went up; the state rows tell what was done.
    EXPECT_EQ(failed.pushed, 0);
    EXPECT_EQ(a.state(u"art-1"_s)->syncStatus, u"synced"_s);
    EXPECT_EQ(a.state(u"art-2"_s)->syncStatus, u"pending"_s);
    plan_->faultOf = nullptr;
    EXPECT_EQ(a.sync().pushed, 1);

    // A merge whose upload fails stays in the database as pending with the listed ETag, so the
    // next run uploads it as it is ("push_dirty") instead of merging again.
    AnnotationDevice& b = device(u"b"_s);
    // B has not synced yet, so its first run downloads A's hl-1 and merges it with hl-b before the
    // failing upload.
    b.write(u"art-1"_s, highlightAt(u"hl-b"_s, 25));
    plan_->faultOf = [](const CloudRequest& request) {
        return request.method == "PUT" ? CloudFault::serverError : CloudFault::none;
    };
    EXPECT_TRUE(b.sync().error);
    const std::optional<AnnotationSyncStateRow> half = b.state(u"art-1"_s);
    EXPECT_EQ(half->syncStatus, u"pending"_s);
    // Recording the listed ETag says that this remote version is already merged in. Without it the
    // next run would download and merge the same file again.
    EXPECT_EQ(half->remoteEtag, storage_->files.value(u"w/annotations/art-1.json"_s).etag);
    EXPECT_EQ(b.local(u"art-1"_s).highlights.size(), 2);
    plan_->faultOf = nullptr;
    SyncDiagnostics::clearForTesting();
    ASSERT_FALSE(b.sync().error);
    EXPECT_TRUE(decisions().contains(u"push_dirty art-1 etag_unchanged_local_pending"_s))
        << decisions().join(u'\n').toStdString();
    EXPECT_EQ(remote(u"art-1"_s)->highlights.size(), 2);

    // Rate-limit answers end each run; the third in a row (the count spans runs) with the
    // throttle's text.
    a.write(u"art-1"_s, highlightAt(u"hl-3"_s, 30));
    plan_->faultOf = [](const CloudRequest&) {
        return CloudFault::tooManyRequests;
    };
    SyncResult limited;
    for (int run = 0; run < 3; ++run)
        limited = a.sync();
    // The count lives in the device's throttle, so three runs with one refusal each reach the
    // limit of three in a row.
    ASSERT_TRUE(limited.error);
    EXPECT_TRUE(limited.error->startsWith(u"云盘限流（连续 3 次"_s)) << limited.error->toStdString();
    EXPECT_EQ(a.engine->lastMergedCount(), 0);
    plan_->faultOf = nullptr;

    // The credential's secrets are in no diagnostic event of these runs.
    for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents())
        EXPECT_FALSE(QString::fromStdString(event.toJson().dump()).contains(u"SECRET"_s));
}

namespace {

// A storage whose folder listing fails with the given failure.
class ListingFailsBackend final : public CloudBackend {
public:
    explicit ListingFailsBackend(HttpFailure failure)
        : failure_(std::move(failure))
    {}
    QCoro::Task<> init(CloudCredential, QString) override { co_return; }
    QCoro::Task<bool> testConnection() override { co_return false; }
    QCoro::Task<QList<CloudFile>> listFiles(QString) override
    {
        // The co_return below is not reached but makes this a coroutine, so the failure comes out
        // of the awaited task as it would from a real request.
        throw failure_;
        co_return {};
    }
    QCoro::Task<QByteArray> downloadBytes(QString) override { co_return {}; }
    QCoro::Task<std::optional<QString>> uploadBytes(QByteArray, QString) override { co_return u"etag"_s; }

private:
    HttpFailure failure_;
};

// Only the status is filled in the response; headers and body stay empty, so the status and the
// given text are all that can be judged.
HttpFailure statusFailure(int status, const QString& text)
{
    return HttpFailure(HttpFailure::Kind::BadResponse, text, HttpResponse{status, {}, {}, {}});
}

} // namespace

// Only the storage's own 404 or 409 means an empty folder. The text is not read: it holds the
// path (here one with "404" and "not found" in it) and, offline, "host not found".
TEST_F(AnnotationSyncEngineTest, OnlyA404Or409OfTheListingCountsAsAnEmptyFolder)
{
    AnnotationDevice& a = device(u"a"_s);
    a.write(u"art"_s, highlightAt(u"hl-1"_s, 10));
    // One successful sync is needed first: a listing taken as an empty folder then ends with the
    // empty-folder message, which tells it apart from a plain request failure.
    ASSERT_FALSE(a.sync().error);
    const QString path = u"PROPFIND /dav-404-not-found/TvContent/annotations/: "_s;
    struct Case {
        HttpFailure failure;
        std::optional<QString> error;
    };
    // The timeout and the 502 share the misleading path with the real 404, so any reading of the
    // text would give them the empty-folder message too.
    const QList<Case> cases = {
        {statusFailure(404, path + u"HTTP 404 Not Found"_s), AnnotationSyncEngine::kEmptyFolderMessage},
        {statusFailure(409, path + u"HTTP 409 Conflict"_s), AnnotationSyncEngine::kEmptyFolderMessage},
        {HttpFailure(HttpFailure::Kind::ConnectionError,
                     path + u"connection error: Host nas.home not found"_s),
         u"连接云端失败，请检查网络后重试"_s},
        {HttpFailure(HttpFailure::Kind::ReceiveTimeout, path + u"receive timeout"_s),
         u"连接云端失败，请检查网络后重试"_s},
        {statusFailure(502, path + u"HTTP 502 Bad Gateway"_s), u"云端请求失败（HTTP 502），请稍后重试"_s},
    };
    for (const Case& c : cases) {
        const HttpFailure failure = c.failure;
        // The maker is replaced before rebuild() so that the new engine works with the failing
        // storage. The sync state stays from case to case, since none of these runs gets past the
        // listing.
        a.makers.setMaker(CloudTransportKind::WebDav,
                          [failure] { return std::make_unique<ListingFailsBackend>(failure); });
        a.rebuild(memoryCredential());
        EXPECT_EQ(a.sync().error, c.error) << failure.what();
    }
}
