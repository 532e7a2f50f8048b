#include "account/src/cloud/engine/backend_fingerprint.h"
#include "tests/account/cloud/sync_engine_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/wait_for.h"

#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kT1 = u"2026-01-15T10:00:00.000"_s;
const QString kT2 = u"2026-01-15T11:00:00.000"_s;
const QString kT3 = u"2026-01-15T12:00:00.000"_s;
const QString kManual = u"手动"_s;

TestRecord pendingRecord(const QString& id, const QString& title, const QString& updatedAt,
                         qint64 revision = 1)
{
    return TestRecord{id, title, updatedAt, revision, false, u"pending"_s, std::nullopt, std::nullopt};
}

TestRecord tombstone(TestRecord record, const QString& status)
{
    record.removed = true;
    record.syncStatus = status;
    return record;
}

QByteArray remoteBytes(const QString& title, const QString& updatedAt, qint64 revision)
{
    return QByteArray::fromStdString(Json{
        {"id", "a"},
        {"title", title.toStdString()},
        {"updatedAt", updatedAt.toStdString()},
        {"revision", revision}}.dump());
}

using CloudSyncEngineTest = SyncEngineFixture;

TEST_F(CloudSyncEngineTest, FirstSyncToAnEmptyFolderPushesEveryRecordAsPending)
{
    SyncTestDevice& device = this->device();
    device.store.put(u"a"_s, u"甲"_s, kT1);
    device.store.put(u"b"_s, u"乙"_s, kT2);

    const SyncResult result = device.sync();

    EXPECT_EQ(result, (SyncResult{.trigger = kManual, .pushed = 2, .error = std::nullopt}));
    EXPECT_EQ(device.decisions,
              (QList<SyncDecision>{{u"a"_s, u"push"_s, u"pending"_s}, {u"b"_s, u"push"_s, u"pending"_s}}));
    for (const QString& id : {u"a"_s, u"b"_s}) {
        const TestRecord stored = *device.store.find(id);
        EXPECT_EQ(stored.syncStatus, u"synced"_s);
        EXPECT_EQ(stored.etag, remoteEtag(id));
        EXPECT_EQ(remoteObject(id), TestRecordCodec().encode(stored)) << "one compact object per record";
    }
    EXPECT_EQ(device.preferences.getString(u"records_last_sync_at"_s), u"2026-01-15T10:00:00.000"_s);
    EXPECT_EQ(device.preferences.getString(u"records_sync_backend_fp"_s),
              u"webdav|https://dav.test/dav|alice|||/TvContent"_s);
    EXPECT_TRUE(logHas("message", u"decision id=a action=push reason=pending device=linux-test"_s));
    EXPECT_TRUE(logHas("tag", u"Sync/records"_s));
    EXPECT_TRUE(logHas("op", u"sync"_s)) << "the run's behaviour event";
}

TEST_F(CloudSyncEngineTest, AnEmptyFolderWhileRecordsCarryAnEtagStopsTheRunBeforeAnyWrite)
{
    SyncTestDevice& device = this->device();
    device.store.write(syncedRecord(u"a"_s, u"甲"_s, kT1, 1, u"e1"_s));
    device.store.write(tombstone(syncedRecord(u"gone"_s, u"旧"_s, kT1, 2, u"e2"_s), u"synced"_s));
    device.store.put(u"b"_s, u"乙"_s, kT2);
    const QList<TestRecord> before = device.store.all();

    const SyncResult result = device.sync();

    EXPECT_EQ(result, (SyncResult{.trigger = kManual, .error = u"云端目录为空，已中止同步（防误删保护）"_s}));
    EXPECT_EQ(remoteFileCount(), 0);
    EXPECT_EQ(device.store.all(), before);
    EXPECT_TRUE(device.decisions.isEmpty());
    EXPECT_FALSE(device.preferences.contains(u"records_last_sync_at"_s));
    EXPECT_TRUE(logHas("message", u"云端目录为空但本地有 2 条已同步数据，中止以防误删"_s));
}

struct PullCase {
    const char* name;
    std::optional<TestRecord> local;
    QByteArray remote;
    QList<SyncDecision> decisions;
    SyncResult result;
    // Requests that reached the storage: the listing, downloads and uploads.
    int requests;
    // The local record's title afterwards ("" for none) and the remote file's.
    QString localTitle;
    QString remoteTitle;
    // The local record keeps the ETag of the remote file.
    bool sameEtag = false;
};

TEST_F(CloudSyncEngineTest, DecidesEachRemoteFileByTheConflictRules)
{
    const auto decided = [](const char* action, const char* reason) {
        return SyncDecision{u"a"_s, QString::fromLatin1(action), QString::fromLatin1(reason)};
    };
    const auto counts = [](int pulled, int pushed, int skipped, std::optional<QString> error = std::nullopt) {
        return SyncResult{
            .trigger = u"手动"_s, .pulled = pulled, .pushed = pushed, .skipped = skipped, .error = error};
    };
    const TestRecord synced = syncedRecord(u"a"_s, u"本地"_s, kT1, 1, u"old-etag"_s);
    const PullCase cases[] = {
        {"a newer remote replaces a synced record",
         synced,
         remoteBytes(u"远端"_s, kT2, 2),
         {decided("pull_update", "remote_newer")},
         counts(1, 0, 0),
         2,
         u"远端"_s,
         u"远端"_s},
        {"a pending record beats a newer remote",
         pendingRecord(u"a"_s, u"本地"_s, kT1),
         remoteBytes(u"远端"_s, kT2, 2),
         {decided("conflict_keep_local", "local_pending"), decided("push", "local_pending")},
         counts(0, 1, 0),
         3,
         u"本地"_s,
         u"本地"_s},
        {"a later local update time wins",
         syncedRecord(u"a"_s, u"本地"_s, kT3, 1, u"old-etag"_s),
         remoteBytes(u"远端"_s, kT2, 9),
         {decided("conflict_keep_local", "local_lww"), decided("push", "local_lww")},
         counts(0, 1, 0),
         3,
         u"本地"_s,
         u"本地"_s},
        {"equal time and revision with another ETag keeps the local record",
         syncedRecord(u"a"_s, u"本地"_s, kT2, 2, u"old-etag"_s),
         remoteBytes(u"远端"_s, kT2, 2),
         {decided("conflict_keep_local", "local_lww"), decided("push", "local_lww")},
         counts(0, 1, 0),
         3,
         u"本地"_s,
         u"本地"_s},
        {"equal time and a higher remote revision",
         syncedRecord(u"a"_s, u"本地"_s, kT2, 1, u"old-etag"_s),
         remoteBytes(u"远端"_s, kT2, 2),
         {decided("pull_update", "remote_newer")},
         counts(1, 0, 0),
         2,
         u"远端"_s,
         u"远端"_s},
        {"a remote file without updatedAt loses",
         synced,
         R"({"id":"a","title":"远端","revision":7})",
         {decided("conflict_keep_local", "local_lww"), decided("push", "local_lww")},
         counts(0, 1, 0),
         3,
         u"本地"_s,
         u"本地"_s},
        {"a record not held locally is pulled",
         std::nullopt,
         remoteBytes(u"远端"_s, kT2, 2),
         {decided("pull_new", "local_absent")},
         counts(1, 0, 0),
         2,
         u"远端"_s,
         u"远端"_s},
        {"the same ETag costs no download",
         synced,
         remoteBytes(u"远端"_s, kT2, 2),
         {},
         counts(0, 0, 1),
         1,
         u"本地"_s,
         u"远端"_s,
         true},
        {"a file whose id differs from its name is ignored",
         synced,
         R"({"id":"b","title":"远端","updatedAt":"2026-01-15T11:00:00.000","revision":"x"})",
         {},
         counts(0, 0, 0),
         2,
         u"本地"_s,
         u"远端"_s},
        {"a JSON array is no record",
         synced,
         "[1,2]",
         {decided("decode_error", "invalid_json")},
         counts(0, 0, 0, u"1 条记录同步失败"_s),
         2,
         u"本地"_s,
         QString()},
        {"bytes that are not UTF-8",
         synced,
         "{\"id\":\"a\",\"title\":\"\xff\"}",
         {decided("decode_error", "invalid_json")},
         counts(0, 0, 0, u"1 条记录同步失败"_s),
         2,
         u"本地"_s,
         QString()},
        {"a file the codec refuses changes nothing",
         std::nullopt,
         R"({"id":"a","updatedAt":"2026-01-15T11:00:00.000"})",
         {},
         counts(0, 0, 0),
         2,
         QString(),
         QString()},
        {"a revision that is no number fails the run",
         synced,
         R"({"id":"a","title":"远端","updatedAt":"2026-01-15T11:00:00.000","revision":"2"})",
         {},
         counts(0, 0, 0, u"云端记录 a.json 的版本号不是数字，请在云盘中修复或删除该文件后重试"_s),
         2,
         u"本地"_s,
         u"远端"_s},
    };
    for (const PullCase& c : cases) {
        SCOPED_TRACE(c.name);
        storage_->files.clear();
        storage_->folders = {QString()};
        SyncTestDevice& device = this->device();
        const QString etag = putRemote(u"a"_s, c.remote);
        if (c.local) {
            TestRecord local = *c.local;
            if (c.sameEtag)
                local.etag = etag;
            device.store.write(local);
        }
        plan_->requests = 0;

        const SyncResult result = device.sync();

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(device.decisions, c.decisions);
        EXPECT_EQ(plan_->requests, c.requests);
        const std::optional<TestRecord> local = device.store.find(u"a"_s);
        EXPECT_EQ(local ? local->title : QString(), c.localTitle);
        const std::optional<Json> remote = remoteObject(u"a"_s);
        ASSERT_TRUE(remote.has_value()) << "the engine never deletes a remote file";
        EXPECT_EQ(jsonString(jsonField(*remote, "title")), c.remoteTitle);
        if (local && !c.result.error) {
            EXPECT_EQ(local->syncStatus, u"synced"_s);
        }
    }
}

TEST_F(CloudSyncEngineTest, QueuesTombstonesAndSelfHealsOnlyWhatTheRulesName)
{
    SyncTestDevice& device = this->device();
    const QString liveEtag = putRemote(syncedRecord(u"live"_s, u"在"_s, kT1, 1, {}));
    const QString tombEtag = putRemote(syncedRecord(u"tomb"_s, u"将删"_s, kT1, 1, {}));
    device.store.write(syncedRecord(u"live"_s, u"在"_s, kT1, 1, liveEtag));
    device.store.write(syncedRecord(u"healed"_s, u"丢失"_s, kT1, 1, u"lost-etag"_s));
    device.store.write(tombstone(syncedRecord(u"gone"_s, u"已删"_s, kT1, 2, u"gone-etag"_s), u"synced"_s));
    device.store.write(tombstone(pendingRecord(u"never"_s, u"未传"_s, kT2, 2), u"pending"_s));
    device.store.write(tombstone(syncedRecord(u"tomb"_s, u"将删"_s, kT2, 2, tombEtag), u"pending"_s));
    device.store.put(u"fresh"_s, u"新"_s, kT3);

    const SyncResult result = device.sync();

    EXPECT_EQ(result, (SyncResult{.trigger = kManual, .pushed = 3, .skipped = 2, .error = std::nullopt}));
    EXPECT_EQ(device.decisions, (QList<SyncDecision>{{u"healed"_s, u"push"_s, u"self_heal"_s},
                                                     {u"tomb"_s, u"push"_s, u"tombstone_pending"_s},
                                                     {u"fresh"_s, u"push"_s, u"pending"_s}}));
    EXPECT_EQ(remoteObject(u"gone"_s), std::nullopt) << "a synced tombstone is not healed";
    EXPECT_EQ(remoteObject(u"never"_s), std::nullopt) << "nothing to delete remotely";
    EXPECT_EQ(device.store.find(u"never"_s)->syncStatus, u"pending"_s);
    EXPECT_EQ(jsonBool(jsonField(*remoteObject(u"tomb"_s), "removed")), true);
    EXPECT_EQ(device.store.find(u"tomb"_s)->syncStatus, u"synced"_s);
}

struct RecordFailureCase {
    const char* name;
    QByteArray method;
    QString failingPath;
    SyncDecision decision;
    QString warning;
    SyncResult result;
};

TEST_F(CloudSyncEngineTest, ARecordThatFailsIsSkippedAndTheRunSaysSo)
{
    const RecordFailureCase cases[] = {
        {"a download fails",
         "GET",
         u"records/b.json"_s,
         {u"b"_s, u"download_error"_s, u"HttpFailure"_s},
         u"下载失败跳过 b: GET /records/b.json: HTTP 500 Internal Server Error"_s,
         SyncResult{.trigger = kManual, .pulled = 1, .pushed = 1, .error = u"1 条记录同步失败"_s}},
        {"an upload fails",
         "PUT",
         u"records/p.json"_s,
         {u"p"_s, u"upload_error"_s, u"HttpFailure"_s},
         u"推送失败跳过 p: PUT /records/p.json: HTTP 500 Internal Server Error"_s,
         SyncResult{.trigger = kManual, .pulled = 2, .error = u"1 条记录同步失败"_s}},
    };
    for (const RecordFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        storage_->files.clear();
        storage_->folders = {QString()};
        SyncTestDevice& device = this->device();
        putRemote(syncedRecord(u"b"_s, u"乙"_s, kT1, 1, {}));
        putRemote(syncedRecord(u"c"_s, u"丙"_s, kT1, 1, {}));
        device.store.put(u"p"_s, u"待推"_s, kT2);
        plan_->faultOf = [&c](const CloudRequest& request) {
            return request.method == c.method && request.path == c.failingPath ? CloudFault::serverError
                                                                               : CloudFault::none;
        };

        const SyncResult result = device.sync();

        EXPECT_EQ(result, c.result);
        EXPECT_TRUE(device.decisions.contains(c.decision));
        EXPECT_TRUE(logHas("message", c.warning));
        EXPECT_TRUE(device.preferences.contains(u"records_last_sync_at"_s)) << "the run completed";
        EXPECT_EQ(device.store.find(u"c"_s)->title, u"丙"_s);
        EXPECT_EQ(device.store.find(u"p"_s)->syncStatus, c.method == "PUT" ? u"pending"_s : u"synced"_s);
        plan_->faultOf = nullptr;
    }
}

struct RunFailureCase {
    const char* name;
    std::optional<CloudCredential> credential;
    std::function<void(InMemoryCloudStorage&, CloudFaultPlan&)> breakIt;
    QString error;
};

TEST_F(CloudSyncEngineTest, AFailedRunShowsAChineseReasonAndWritesNothing)
{
    const RunFailureCase cases[] = {
        {"the listing fails", std::nullopt,
         [](InMemoryCloudStorage&, CloudFaultPlan& plan) {
             plan.faultOf = [](const CloudRequest&) {
                 return CloudFault::serverError;
             };
         },
         u"云端请求失败（HTTP 500），请稍后重试"_s},
        {"the storage cannot be reached", std::nullopt,
         [](InMemoryCloudStorage& storage, CloudFaultPlan&) { storage.reachable = false; },
         u"连接云端失败，请检查网络后重试"_s},
        {"the transport refuses the credential", credential(u"ftp://dav.test"_s),
         [](InMemoryCloudStorage&, CloudFaultPlan&) {}, u"服务地址无效，请填写以 https:// 开头的地址"_s},
    };
    for (const RunFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        SyncTestDevice& device = this->device();
        device.makeEngine(kWorkDir, c.credential);
        device.store.put(u"a"_s, u"甲"_s, kT1);
        c.breakIt(*storage_, *plan_);

        const SyncResult result = device.sync();

        EXPECT_EQ(result, (SyncResult{.trigger = kManual, .error = c.error}));
        EXPECT_EQ(device.store.find(u"a"_s)->syncStatus, u"pending"_s);
        EXPECT_FALSE(device.preferences.contains(u"records_last_sync_at"_s));
        EXPECT_TRUE(logHas("message", u"同步失败"_s));

        storage_->reachable = true;
        plan_->faultOf = nullptr;
        if (!c.credential) {
            EXPECT_EQ(device.sync().pushed, 1) << "the next run tries again";
        }
    }
}

TEST_F(CloudSyncEngineTest, ASyncWhileBusyAnswersBusyAndRunsOnceMore300MsAfter)
{
    SyncTestDevice& device = this->device(700);
    device.store.put(u"a"_s, u"甲"_s, kT1);
    device.store.put(u"b"_s, u"乙"_s, kT2);
    std::optional<SyncResult> first;
    auto run = [](CloudSyncEngine<TestRecord>& engine, std::optional<SyncResult>& out) -> QCoro::Task<> {
        QCoro::Task<SyncResult> running = engine.sync(u"手动"_s);
        out = co_await std::move(running);
    };
    QCoro::Task<> firstRun = run(*device.engine, first);
    ASSERT_TRUE(device.engine->isBusy());

    EXPECT_EQ(runTask(device.engine->sync(u"下拉"_s)), SyncResult::busy());
    EXPECT_EQ(runTask(device.engine->sync(u"手动"_s)),
              (SyncResult{.trigger = u"busy"_s, .error = u"上一次同步还在进行"_s}));

    ASSERT_TRUE(driveUntil([&first] { return first.has_value(); }));
    EXPECT_EQ(first->pushed, 2);
    EXPECT_EQ(clock_.liveTimers(), 1) << "one follow-up run for both calls";
    clock_.advance(std::chrono::milliseconds(299));
    waitForPostedEvents();
    EXPECT_FALSE(device.engine->isBusy());
    clock_.advance(std::chrono::milliseconds(1));
    waitForPostedEvents();
    EXPECT_TRUE(device.engine->isBusy()) << "the follow-up run started 300 ms after the first ended";
    ASSERT_TRUE(driveUntil([&device] { return !device.engine->isBusy(); }));
    EXPECT_EQ(clock_.liveTimers(), 0);

    QStringList triggers;
    for (const nlohmann::ordered_json& record : logRecords()) {
        if (record.value("op", std::string()) == "sync")
            triggers.append(QString::fromStdString(record["input"]["trigger"].get<std::string>()));
    }
    EXPECT_EQ(triggers, (QStringList{u"手动"_s, u"自动"_s}));
}

struct BackendChangeCase {
    const char* name;
    CloudCredential credential;
    QString workDir;
    bool changed;
};

TEST_F(CloudSyncEngineTest, AnotherStorageClearsTheSyncStateOnce)
{
    const auto withField = [](const char* key, const char* value) {
        CloudCredential changed = credential();
        Json fields = changed.fields();
        fields[key] = value;
        return CloudCredential(changed.type(), fields);
    };
    const BackendChangeCase cases[] = {
        {"only the password", withField("password", "another-secret"), kWorkDir, false},
        {"user info typed into the address", credential(u"https://alice:p/w@dav.test/dav"_s), kWorkDir,
         false},
        {"the server", credential(u"https://other.test/dav"_s), kWorkDir, true},
        {"the account", withField("username", "bob"), kWorkDir, true},
        {"the bucket", withField("bucket", "b2"), kWorkDir, true},
        {"the sandbox root", withField("sandboxRoot", "/apps/x"), kWorkDir, true},
        {"the work folder", credential(), u"/Elsewhere"_s, true},
    };
    for (const BackendChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SyncTestDevice& device = this->device();
        device.store.put(u"a"_s, u"甲"_s, kT1);
        ASSERT_EQ(device.sync().error, std::nullopt);
        EXPECT_EQ(device.store.clearSyncStateCalls(), 0) << "the first run only stores the fingerprint";
        const QString before = *device.preferences.getString(u"records_sync_backend_fp"_s);

        device.makeEngine(c.workDir, c.credential);
        const SyncResult result = device.sync();

        EXPECT_EQ(result.error, std::nullopt);
        EXPECT_EQ(device.store.clearSyncStateCalls(), c.changed ? 1 : 0);
        const QString after = *device.preferences.getString(u"records_sync_backend_fp"_s);
        EXPECT_EQ(after == before, !c.changed);
        EXPECT_EQ(device.store.find(u"a"_s)->syncStatus, u"synced"_s);
        if (c.changed) {
            EXPECT_EQ(result.pushed, 1) << "every record pending again";
            // Logged as labels: the account name and the bucket stay out of the log.
            bool logged = false;
            for (const nlohmann::ordered_json& record : logRecords()) {
                if (record.value("op", std::string()) != "sync_backend_changed")
                    continue;
                logged =
                    logged || (record["input"]["from"] == storageLabelOfFingerprint(before).toStdString() &&
                               record["input"]["to"] == storageLabelOfFingerprint(after).toStdString());
                for (const char* hidden : {"alice", "bob", "b2", "/apps/x"})
                    EXPECT_EQ(record.dump().find(hidden), std::string::npos) << record.dump();
            }
            EXPECT_TRUE(logged);
        }
    }
}

// Versions before this one kept a password typed into the server address (one with "/" in it) in
// the stored fingerprint. Reading that form as another storage would mark every record pending
// and let this device's copies win over the other devices' newer ones: it is the same storage,
// and the stored text is rewritten without the password.
TEST_F(CloudSyncEngineTest, AFingerprintStoredWithUserInfoIsTheSameStorageRewrittenWithout)
{
    SyncTestDevice& device = this->device();
    device.makeEngine(kWorkDir, credential(u"https://alice:pa/ss@dav.test/dav"_s));
    device.store.put(u"a"_s, u"甲"_s, kT1);
    ASSERT_EQ(device.sync().pushed, 1);
    const QString key = u"records_sync_backend_fp"_s;
    const QString current = *device.preferences.getString(key);
    EXPECT_FALSE(current.contains(u"pa/ss"_s)) << current.toStdString();
    device.preferences.setString(key, u"webdav|https://alice:pa/ss@dav.test/dav|alice|||"_s + kWorkDir);

    device.makeEngine(kWorkDir, credential(u"https://alice:pa/ss@dav.test/dav"_s));
    const SyncResult result = device.sync();

    EXPECT_EQ(result, (SyncResult{.trigger = kManual, .skipped = 1, .error = std::nullopt}));
    EXPECT_EQ(device.store.clearSyncStateCalls(), 0);
    EXPECT_EQ(*device.preferences.getString(key), current);
}

TEST_F(CloudSyncEngineTest, AnotherWorkFolderDisarmsTheEmptyFolderGuard)
{
    SyncTestDevice& device = this->device();
    device.store.put(u"a"_s, u"甲"_s, kT1);
    ASSERT_EQ(device.sync().pushed, 1);

    device.makeEngine(u"/Elsewhere"_s);
    const SyncResult result = device.sync();

    EXPECT_EQ(result, (SyncResult{.trigger = kManual, .pushed = 1, .error = std::nullopt}));
    EXPECT_EQ(device.decisions, (QList<SyncDecision>{{u"a"_s, u"push"_s, u"pending"_s}}));
    EXPECT_TRUE(storage_->files.contains(u"Elsewhere/records/a.json"_s));
}

TEST_F(CloudSyncEngineTest, AnEditDuringTheUploadStaysPendingAndIsPushedNext)
{
    SyncTestDevice& device = this->device();
    device.store.put(u"a"_s, u"甲"_s, kT1);
    plan_->beforeRequest = [&device](const CloudRequest& request) {
        if (request.method == "PUT")
            device.store.put(u"a"_s, u"甲（改）"_s, kT2);
    };

    EXPECT_EQ(device.sync().pushed, 1);
    plan_->beforeRequest = nullptr;

    TestRecord stored = *device.store.find(u"a"_s);
    EXPECT_EQ(stored.syncStatus, u"pending"_s) << "the change made meanwhile is not marked synced";
    EXPECT_EQ(stored.etag, remoteEtag(u"a"_s)) << "the upload's ETag is kept";
    const SyncResult next = device.sync();
    EXPECT_EQ(next, (SyncResult{.trigger = kManual, .pushed = 1, .skipped = 1, .error = std::nullopt}));
    stored = *device.store.find(u"a"_s);
    EXPECT_EQ(stored.syncStatus, u"synced"_s);
    EXPECT_EQ(jsonString(jsonField(*remoteObject(u"a"_s), "title")), u"甲（改）"_s);
}

TEST_F(CloudSyncEngineTest, AnEditDuringTheDownloadIsNotOverwritten)
{
    SyncTestDevice& device = this->device();
    device.store.write(syncedRecord(u"a"_s, u"甲"_s, kT1, 1, u"old-etag"_s));
    putRemote(u"a"_s, remoteBytes(u"远端"_s, kT2, 2));
    plan_->beforeRequest = [&device](const CloudRequest& request) {
        if (request.method == "GET")
            device.store.put(u"a"_s, u"本地改"_s, kT3);
    };

    const SyncResult result = device.sync();
    plan_->beforeRequest = nullptr;

    EXPECT_EQ(result.pulled, 0);
    EXPECT_TRUE(device.decisions.isEmpty());
    EXPECT_EQ(device.store.find(u"a"_s)->title, u"本地改"_s);
    EXPECT_EQ(device.store.find(u"a"_s)->syncStatus, u"pending"_s);
    device.sync();
    EXPECT_EQ(device.decisions, (QList<SyncDecision>{{u"a"_s, u"conflict_keep_local"_s, u"local_pending"_s},
                                                     {u"a"_s, u"push"_s, u"local_pending"_s}}));
    EXPECT_EQ(jsonString(jsonField(*remoteObject(u"a"_s), "title")), u"本地改"_s);
}

} // namespace

namespace {

TEST_F(CloudSyncEngineTest, AVersionUploadedAgainElsewhereIsAdoptedNotPushedBack)
{
    SyncTestDevice& first = this->device();
    SyncTestDevice& second = this->device();
    first.store.put(u"a"_s, u"甲"_s, kT1);
    ASSERT_EQ(first.sync().pushed, 1);
    ASSERT_EQ(second.sync().pulled, 1);
    // The first device uploads the same version again (as after a cut-off run or a partial listing).
    TestRecord again = *first.store.find(u"a"_s);
    again.syncStatus = u"pending"_s;
    first.store.write(again);
    ASSERT_EQ(first.sync().pushed, 1);
    const QString newEtag = *remoteEtag(u"a"_s);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const SyncResult result = second.sync();
        EXPECT_EQ(result, (SyncResult{.trigger = kManual, .skipped = 1, .error = std::nullopt}));
        EXPECT_TRUE(second.decisions.isEmpty());
    }
    EXPECT_EQ(second.store.find(u"a"_s)->etag, newEtag);
    EXPECT_EQ(first.sync(), (SyncResult{.trigger = kManual, .skipped = 1, .error = std::nullopt}));
}

TEST_F(CloudSyncEngineTest, ARunCutOffMidwayLeavesTheStoreForTheNextEngineToFinish)
{
    SyncTestDevice& device = this->device();
    device.store.put(u"a"_s, u"甲"_s, kT1);
    device.store.put(u"b"_s, u"乙"_s, kT2);
    plan_->faultOf = [](const CloudRequest& request) {
        return request.path == u"records/a.json"_s ? CloudFault::cutAfter : CloudFault::none;
    };
    plan_->onCut = [&device] {
        QTimer::singleShot(std::chrono::milliseconds(0), [&device] { device.engine.reset(); });
    };

    EXPECT_THROW(device.sync(), OwnerGone);
    plan_->faultOf = nullptr;

    EXPECT_FALSE(device.engine);
    EXPECT_TRUE(remoteObject(u"a"_s).has_value()) << "the upload landed before the cut";
    EXPECT_EQ(device.store.find(u"a"_s)->syncStatus, u"pending"_s) << "its answer never arrived";
    EXPECT_EQ(remoteObject(u"b"_s), std::nullopt) << "nothing after the cut";
    EXPECT_FALSE(device.preferences.contains(u"records_last_sync_at"_s));

    device.makeEngine(kWorkDir);
    const SyncResult next = device.sync();
    EXPECT_EQ(next, (SyncResult{.trigger = kManual, .pushed = 2, .error = std::nullopt}));
    EXPECT_EQ(device.decisions, (QList<SyncDecision>{{u"a"_s, u"conflict_keep_local"_s, u"local_pending"_s},
                                                     {u"a"_s, u"push"_s, u"local_pending"_s},
                                                     {u"b"_s, u"push"_s, u"pending"_s}}));
}

TEST_F(CloudSyncEngineTest, DisposeCancelsTheFollowUpRunAndReleasesTheTransport)
{
    SyncTestDevice& device = this->device(700);
    device.store.put(u"a"_s, u"甲"_s, kT1);
    std::optional<SyncResult> first;
    auto run = [](CloudSyncEngine<TestRecord>& engine, std::optional<SyncResult>& out) -> QCoro::Task<> {
        QCoro::Task<SyncResult> running = engine.sync(u"手动"_s);
        out = co_await std::move(running);
    };
    QCoro::Task<> firstRun = run(*device.engine, first);
    EXPECT_EQ(runTask(device.engine->sync(u"自动"_s)), SyncResult::busy());
    ASSERT_TRUE(driveUntil([&first] { return first.has_value(); }));
    ASSERT_EQ(clock_.liveTimers(), 1);

    runTask(device.engine->dispose());

    EXPECT_EQ(clock_.liveTimers(), 0);
    EXPECT_EQ(storage_->backendsDisposed, 1);
}

} // namespace
