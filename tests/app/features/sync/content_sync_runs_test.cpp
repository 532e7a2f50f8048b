#include "account/src/log/unified_log.h"
#include "account/src/utils/preferences.h"
#include "app/features/library/library_store.h"
#include "app/features/library/unique_millis.h"
#include "app/features/settings/app_settings.h"
#include "app/features/sync/content_lifecycle.h"
#include "tests/account/cloud/in_memory_cloud_backend.h"
#include "tests/app/core/database/database_test_support.h"
#include "tests/support/wait_for.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

QCoro::Task<QString> fixedDeviceId()
{
    co_return u"ab-cd-12"_s;
}

CloudCredential davCredential(const QString& server)
{
    return CloudCredential(
        u"webdav"_s, Json{{"serverUrl", server.toStdString()}, {"username", "u"}, {"password", "pw-SECRET"}});
}

// Sync runs of the lifecycle over the real engines, a real library database and a storage held in
// memory (each server address its own storage).
class ContentSyncRunsTest : public DatabaseTest {
protected:
    ContentSyncRunsTest()
    {
        UnifiedLog::resetForTesting(clock_);
        SyncDiagnostics::clearForTesting();
        makers_.setMaker(CloudTransportKind::WebDav,
                         [this] { return std::make_unique<InMemoryCloudBackend>(storage_); });
        lifecycle_.bindDatabase(*database_);
        library_.setChangeHooks({.scheduleAutoSync = [this] {
            lifecycle_.scheduleAutoSync();
        }});
        library_.addChangeListener([this](const LibraryChange& change) {
            announced_.append({change.pulledBySync, lifecycle_.syncState().state().phase});
        });
    }

    void insertArticle(const QString& id, const QString& title) { insertArticle(*database_, id, title); }

    // Another device with a library of its own puts an article into the same storage.
    void pushFromAnotherDevice(const QString& id, const QString& title)
    {
        const std::unique_ptr<AppDatabase> other = makeDatabase(home_.path() + u"/other.sqlite"_s);
        insertArticle(*other, id, title);
        ContentLifecycle device({.clock = clock_,
                                 .preferences = preferences_,
                                 .makers = makers_,
                                 .deviceIds = fixedDeviceId,
                                 .throttleIntervalMs = 0});
        device.bindDatabase(*other);
        device.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
        const std::optional<SyncResult> pushed = await(device.syncNow(u"手动"_s));
        ASSERT_TRUE(pushed && pushed->pushed == 1);
    }

    void insertArticle(AppDatabase& database, const QString& id, const QString& title)
    {
        ArticleRow row;
        row.id = id;
        row.title = title;
        row.source = u"generic"_s;
        row.savedAt = clock_.nowMs();
        row.syncStatus = u"pending"_s;
        row.updatedAt = u"2026-01-15T10:00:00.000"_s;
        await(database.insert(database.articles(), row.asWriteValues()));
    }

    std::optional<SyncResult> sync(const QString& trigger = u"手动"_s)
    {
        return await(lifecycle_.syncNow(trigger));
    }

    std::vector<SyncSession> history()
    {
        return await(database_->select(database_->syncSessions(), {.orderBy = {OrderTerm::asc(u"id"_s)}}));
    }

    QStringList runTriggers()
    {
        QStringList triggers;
        for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents()) {
            if (event.event == u"sync_run_start"_s)
                triggers.append(QString::fromStdString(event.data["trigger"].get<std::string>()));
        }
        return triggers;
    }

    std::unique_ptr<AppDatabase> database_ = makeDatabase();
    Preferences preferences_{home_.path() + u"/prefs.conf"_s};
    std::shared_ptr<InMemoryCloudStorage> storage_ = std::make_shared<InMemoryCloudStorage>();
    CloudBackendMakers makers_;
    UniqueMillis millis_;
    // The library's announcement as the root wires it: its auto-sync hook is the lifecycle's.
    LibraryStore library_{*database_, millis_, &clock_, {}};
    // Each announcement: whether it was marked as pulled, and the sync phase when it came.
    QList<std::pair<bool, SyncPhase>> announced_;
    ContentLifecycle lifecycle_{{.clock = clock_,
                                 .preferences = preferences_,
                                 .makers = makers_,
                                 .deviceIds = fixedDeviceId,
                                 .throttleIntervalMs = 0,
                                 .announceChange = [this](const LibraryChange& change) {
                                     library_.notifyDataChanged(change);
                                 }}};
};

} // namespace

TEST_F(ContentSyncRunsTest, WithoutACompleteCredentialNothingIsBuiltOrRun)
{
    EXPECT_FALSE(sync());
    lifecycle_.scheduleAutoSync();
    EXPECT_EQ(clock_.pendingTimers(), 0);
    lifecycle_.onCloudCredentialApplied(
        CloudCredential(u"webdav"_s, Json{{"serverUrl", "http://dav.test/"}}));
    EXPECT_FALSE(lifecycle_.hasArticleSyncEngine());
    EXPECT_EQ(lifecycle_.syncState().state(), SyncUiState::idle());
    EXPECT_TRUE(history().empty());
}

TEST_F(ContentSyncRunsTest, ARunPushesRecordsWritesHistoryAndAQuietRunEndsIdle)
{
    insertArticle(u"a1"_s, u"第一篇"_s);
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://alice:pw-SECRET@dav.test/dav"_s));
    ASSERT_TRUE(lifecycle_.hasArticleSyncEngine());
    QList<SyncPhase> phases;
    QObject::connect(&lifecycle_.syncState(), &Notifier::changed,
                     [&] { phases.append(lifecycle_.syncState().state().phase); });

    const std::optional<SyncResult> first = sync();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->pushed, 1);
    EXPECT_FALSE(first->error);
    EXPECT_EQ(phases, (QList<SyncPhase>{SyncPhase::syncing, SyncPhase::ok}));
    EXPECT_TRUE(storage_->files.contains(u"TvContent/articles/a1.json"_s));
    std::vector<SyncSession> rows = history();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].trigger, u"手动"_s);
    EXPECT_EQ(rows[0].backend, u"webdav · dav.test"_s);
    EXPECT_TRUE(rows[0].success);
    EXPECT_EQ(rows[0].pushed, 1);

    const std::optional<SyncResult> quiet = sync();
    EXPECT_EQ(quiet->pulled + quiet->pushed, 0);
    EXPECT_EQ(lifecycle_.syncState().state(), SyncUiState::idle());

    // The run's trail: start, the two record stages (empty slots report nothing), end.
    QStringList trail;
    for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents())
        trail.append(event.event + u'/' + event.stage.value_or(QString()));
    EXPECT_EQ(trail.mid(0, 5),
              (QStringList{u"sync_run_start/"_s, u"sync_decision/articles"_s, u"sync_stage_done/articles"_s,
                           u"sync_stage_done/collections"_s, u"sync_run_end/"_s}));
    EXPECT_EQ(SyncDiagnostics::ringEvents().front().data["device"], "linux-cd12");
}

TEST_F(ContentSyncRunsTest, ARemoteFieldOfTheWrongTypeFailsTheRunWithItsText)
{
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    storage_->folders.insert(u"TvContent"_s);
    storage_->folders.insert(u"TvContent/articles"_s);
    storage_->files.insert(u"TvContent/articles/a9.json"_s,
                           {R"({"id":"a9","status":"1"})", clock_.now(), storage_->nextEtag()});
    const std::optional<SyncResult> result = sync();
    ASSERT_TRUE(result && result->error);
    EXPECT_TRUE(result->error->contains(u"status"_s)) << result->error->toStdString();
    EXPECT_EQ(lifecycle_.syncState().state().phase, SyncPhase::failed);
    EXPECT_FALSE(history().back().success);
    EXPECT_EQ(history().back().error, result->error);
}

TEST_F(ContentSyncRunsTest, AutoSyncDebouncesToOneRunAfterTheLastCallAndHonoursTheSwitch)
{
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    for (int i = 0; i < 3; ++i) {
        lifecycle_.scheduleAutoSync();
        clock_.advance(1s);
    }
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(runTriggers().isEmpty());
    clock_.advance(499ms);
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(runTriggers().isEmpty());
    clock_.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return !lifecycle_.isBusy() && history().size() == 1; }));
    EXPECT_EQ(runTriggers(), QStringList{u"自动"_s});
    EXPECT_EQ(history()[0].trigger, u"自动"_s);

    preferences_.setBool(AppSettings::kAutoSyncKey, false);
    lifecycle_.scheduleAutoSync();
    clock_.advance(5s);
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(history().size(), 1u);
    EXPECT_TRUE(sync()) << "a manual run still works with the switch off";

    // Clearing the credential drops the engines and the pending run.
    preferences_.setBool(AppSettings::kAutoSyncKey, true);
    lifecycle_.scheduleAutoSync();
    await(lifecycle_.onCloudCredentialCleared());
    EXPECT_FALSE(lifecycle_.hasArticleSyncEngine());
    EXPECT_EQ(lifecycle_.syncState().state(), SyncUiState::idle());
    clock_.advance(5s);
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(history().size(), 2u);
    EXPECT_FALSE(sync());
}

TEST_F(ContentSyncRunsTest, ACallWhileBusyAnswersBusyAndRunsOnce300msAfterTheRun)
{
    insertArticle(u"a1"_s, u"第一篇"_s);
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    std::optional<std::optional<SyncResult>> first;
    auto running = [&]() -> QCoro::Task<> {
        const QString trigger = u"手动"_s;
        first = co_await lifecycle_.syncNow(trigger);
    };
    QCoro::Task<> task = running();
    ASSERT_TRUE(lifecycle_.isBusy());
    EXPECT_EQ(lifecycle_.syncState().state().phase, SyncPhase::syncing);
    const std::optional<SyncResult> busy = sync();
    ASSERT_TRUE(busy);
    EXPECT_EQ(*busy, SyncResult::busy());
    EXPECT_EQ(busy->error, u"上一次同步还在进行"_s);
    ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(history().size(), 1u);
    clock_.advance(299ms);
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(runTriggers().size(), 1);
    clock_.advance(1ms);
    ASSERT_TRUE(waitFor([&] { return !lifecycle_.isBusy() && history().size() == 2; }));
    EXPECT_EQ(runTriggers(), (QStringList{u"手动"_s, u"自动"_s}));
}

TEST_F(ContentSyncRunsTest, ACredentialAppliedMidRunLetsTheRunFinishOnItsOldEnginesAndTheNextUsesTheNew)
{
    insertArticle(u"a1"_s, u"第一篇"_s);
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://old.test/"_s));
    std::optional<std::optional<SyncResult>> first;
    auto running = [&]() -> QCoro::Task<> {
        const QString trigger = u"手动"_s;
        first = co_await lifecycle_.syncNow(trigger);
    };
    QCoro::Task<> task = running();
    ASSERT_TRUE(lifecycle_.isBusy());
    const auto oldStorage = storage_;
    storage_ = std::make_shared<InMemoryCloudStorage>();
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://new.test/"_s));
    ASSERT_TRUE(waitFor([&] { return first.has_value(); }));
    ASSERT_TRUE(*first);
    EXPECT_EQ((*first)->pushed, 1);
    EXPECT_TRUE(oldStorage->files.contains(u"TvContent/articles/a1.json"_s));
    EXPECT_EQ(history().back().backend, u"webdav · old.test"_s);
    ASSERT_TRUE(waitFor([&] { return oldStorage->backendsDisposed == oldStorage->backendsMade; }));

    // The new storage is another one: everything goes up again there.
    const std::optional<SyncResult> next = sync();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->pushed, 1) << next->error.value_or(QString()).toStdString();
    EXPECT_TRUE(storage_->files.contains(u"TvContent/articles/a1.json"_s));
    EXPECT_EQ(history().back().backend, u"webdav · new.test"_s);
}

TEST_F(ContentSyncRunsTest, AnErrorThrownInsideARunEndsItAsFailedInsteadOfLeavingItSyncing)
{
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    await(database_->execute(u"DROP TABLE article_annotation_sync_states"_s));
    const std::optional<SyncResult> result = sync();
    ASSERT_TRUE(result && result->error);
    EXPECT_EQ(*result->error, u"同步失败，请稍后重试"_s);
    EXPECT_FALSE(lifecycle_.isBusy());
    EXPECT_EQ(lifecycle_.syncState().state().phase, SyncPhase::failed);
    EXPECT_TRUE(history().empty());
}

namespace {

// Stand-ins of the later issues' stages, reporting what a test sets.
class ReportingAnnotationStage final : public AnnotationSyncStage {
public:
    explicit ReportingAnnotationStage(std::optional<QString> error = std::nullopt)
        : error_(std::move(error))
    {}
    QCoro::Task<SyncResult> sync(QString trigger, const SyncRunContext&) override
    {
        co_return SyncResult{.trigger = trigger,
                             .pulled = 1,
                             .pushed = 0,
                             .skipped = 4,
                             .removed = 0,
                             .costMs = 0,
                             .error = error_};
    }
    int lastMergedCount() const override { return 3; }
    QCoro::Task<> dispose() override { co_return; }

private:
    std::optional<QString> error_;
};

class ReportingFileStage final : public ContentFileSyncStage {
public:
    explicit ReportingFileStage(ContentFileSyncOutcome outcome)
        : outcome_(outcome)
    {}
    QCoro::Task<> bindCredential(CloudCredential) override { co_return; }
    QCoro::Task<ContentFileSyncOutcome> runSerialized(const SyncRunContext&) override
    {
        co_return std::as_const(outcome_);
    }
    QCoro::Task<> dispose() override { co_return; }

private:
    ContentFileSyncOutcome outcome_;
};

} // namespace

TEST_F(ContentSyncRunsTest, TheLaterStagesAddToTheTotalsAndFilesPushedAskForAFollowUpRun)
{
    lifecycle_.setStageMakers(
        {.annotations = [](const CloudCredential&, AppDatabase&, SyncThrottle&,
                           const QString&) { return std::make_unique<ReportingAnnotationStage>(); },
         .contentFiles =
             [](AppDatabase&, std::function<void()>) {
                 return std::make_unique<ReportingFileStage>(
                     ContentFileSyncOutcome{.failed = 3, .pulled = 0, .pushed = 2});
             }});
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    const std::optional<SyncResult> result = sync();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pulled, 1);
    EXPECT_EQ(result->pushed, 2);
    EXPECT_EQ(result->skipped, 4);
    EXPECT_EQ(result->error, u"3 篇正文同步失败"_s);
    EXPECT_EQ(lifecycle_.syncState().state().phase, SyncPhase::failed);
    const QList<SyncDiagEvent> ring = SyncDiagnostics::ringEvents();
    const auto annotations = std::find_if(ring.cbegin(), ring.cend(), [](const SyncDiagEvent& event) {
        return event.stage == u"annotations"_s;
    });
    ASSERT_NE(annotations, ring.cend());
    EXPECT_EQ(annotations->data["merged"], 3);

    // Files were pushed: another run follows 300 ms after the end.
    ASSERT_TRUE(waitForPostedEvents());
    clock_.advance(ContentLifecycle::kRerunDelay);
    ASSERT_TRUE(waitFor([&] { return !lifecycle_.isBusy() && history().size() == 2; }));
    EXPECT_EQ(history().back().trigger, u"自动"_s);
}

// Quitting during a run: the library and its database go while the run waits on them; the run
// ends there, touching neither.
TEST_F(ContentSyncRunsTest, ALibraryClosedDuringARunEndsTheRunWithoutTouchingItAgain)
{
    for (int i = 0; i < 20; ++i)
        insertArticle(u"q%1"_s.arg(i), u"篇 %1"_s.arg(i));
    for (int stop = 0; stop < 6; ++stop) {
        auto database = makeDatabase();
        auto lifecycle =
            std::make_unique<ContentLifecycle>(ContentLifecycle::Services{.clock = clock_,
                                                                          .preferences = preferences_,
                                                                          .makers = makers_,
                                                                          .deviceIds = fixedDeviceId,
                                                                          .throttleIntervalMs = 0});
        lifecycle->bindDatabase(*database);
        // A storage of its own each time: everything goes up again.
        storage_ = std::make_shared<InMemoryCloudStorage>();
        lifecycle->onCloudCredentialApplied(davCredential(u"http://dav%1.test/"_s.arg(stop)));
        QCoro::Task<std::optional<SyncResult>> run = lifecycle->syncNow(u"手动"_s);
        ASSERT_TRUE(lifecycle->isBusy());
        // Each pass stops the run a little later.
        ASSERT_TRUE(waitFor([&] { return storage_->requests >= stop * 4; }));
        ASSERT_TRUE(lifecycle->isBusy());
        lifecycle.reset();
        database.reset();
        ASSERT_TRUE(waitFor([&] { return run.isReady(); }));
        ASSERT_TRUE(waitForPostedEvents());
    }
}

namespace {

// A file stage that only sends again texts the storage lost, and, when `asks`, asks for a
// follow-up run each time as a text conflict kept here would.
class ResendingFileStage final : public ContentFileSyncStage {
public:
    ResendingFileStage(std::function<void()> afterPush, bool asks)
        : afterPush_(std::move(afterPush))
        , asks_(asks)
    {}
    QCoro::Task<> bindCredential(CloudCredential) override { co_return; }
    QCoro::Task<ContentFileSyncOutcome> runSerialized(const SyncRunContext&) override
    {
        if (asks_)
            afterPush_();
        co_return ContentFileSyncOutcome{.pushed = 2, .resent = 2};
    }
    QCoro::Task<> dispose() override { co_return; }

private:
    std::function<void()> afterPush_;
    bool asks_;
};

} // namespace

// Texts only sent again change no record: they ask for no follow-up. Runs that keep asking for
// one without moving anything new get it after 600 ms, then 1.2 s, then 2.4 s, and then no more,
// until a run is asked for anew.
TEST_F(ContentSyncRunsTest, FollowUpsOfRunsThatMovedNothingNewWaitLongerEachTimeAndStop)
{
    preferences_.setBool(AppSettings::kAutoSyncKey, false);
    bool asks = false;
    lifecycle_.setStageMakers(
        {.annotations = {}, .contentFiles = [&asks](AppDatabase&, std::function<void()> after) {
             return std::make_unique<ResendingFileStage>(std::move(after), asks);
         }});
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    const std::optional<SyncResult> resent = sync();
    ASSERT_TRUE(resent);
    EXPECT_EQ(resent->pushed, 2);
    ASSERT_TRUE(waitForPostedEvents());
    clock_.advance(10s);
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(history().size(), 1u) << "texts sent again started another run";

    asks = true;
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    ASSERT_TRUE(sync());
    const size_t first = history().size();
    for (const std::chrono::milliseconds pause : {600ms, 1200ms, 2400ms}) {
        SCOPED_TRACE(pause.count());
        const size_t before = history().size();
        ASSERT_TRUE(waitForPostedEvents());
        clock_.advance(pause - 1ms);
        ASSERT_TRUE(waitForPostedEvents());
        EXPECT_EQ(history().size(), before);
        clock_.advance(1ms);
        ASSERT_TRUE(waitFor([&] { return !lifecycle_.isBusy() && history().size() == before + 1; }));
    }
    for (int step = 0; step < 30; ++step) {
        ASSERT_TRUE(waitForPostedEvents());
        clock_.advance(1s);
    }
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_FALSE(lifecycle_.isBusy());
    EXPECT_EQ(history().size(), first + 3);
    EXPECT_EQ(runTriggers().mid(runTriggers().size() - 3), (QStringList{u"自动"_s, u"自动"_s, u"自动"_s}));

    // A run asked for anew counts from the start again.
    ASSERT_TRUE(sync());
    ASSERT_TRUE(waitForPostedEvents());
    clock_.advance(600ms);
    ASSERT_TRUE(waitFor([&] { return !lifecycle_.isBusy() && history().size() == first + 5; }));
}

// An earlier stage failed as well: the run's message and its history row still say which files are
// missing and why.
TEST_F(ContentSyncRunsTest, MissingFilesAreNamedBesideTheErrorOfAnEarlierStage)
{
    const QString files =
        u"1 篇正文同步失败：云端存储空间已满（HTTP 507），请清理空间后再同步。缺少的文件会在下次同步时重试"_s;
    lifecycle_.setStageMakers({.annotations =
                                   [](const CloudCredential&, AppDatabase&, SyncThrottle&, const QString&) {
                                       return std::make_unique<ReportingAnnotationStage>(u"批注同步失败"_s);
                                   },
                               .contentFiles =
                                   [files](AppDatabase&, std::function<void()>) {
                                       return std::make_unique<ReportingFileStage>(ContentFileSyncOutcome{
                                           .failed = 1, .pulled = 0, .pushed = 0, .error = files});
                                   }});
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    const std::optional<SyncResult> result = sync();
    ASSERT_TRUE(result);
    EXPECT_EQ(result->error, u"批注同步失败；"_s + files);
    ASSERT_FALSE(history().empty());
    EXPECT_EQ(history().back().error, result->error);
}

// The rows a run pulls reach the screens through the library's announcement: once, marked as
// pulled, before the state turns, and without starting another run; a run that pulls nothing
// announces nothing.
TEST_F(ContentSyncRunsTest, ARunThatPulledRowsAnnouncesThemOnceWithoutStartingAnotherRun)
{
    pushFromAnotherDevice(u"r1"_s, u"别处的文章"_s);
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    clock_.advance(ContentLifecycle::kAutoSyncDelay);
    ASSERT_TRUE(waitFor([&] { return !lifecycle_.isBusy() && history().size() == 1; }));
    EXPECT_EQ(history()[0].pulled, 1);
    EXPECT_EQ(lifecycle_.syncState().state().phase, SyncPhase::ok);
    EXPECT_EQ(announced_, (QList<std::pair<bool, SyncPhase>>{{true, SyncPhase::syncing}}));

    // A timer's run starts as it fires.
    clock_.advance(5s);
    EXPECT_FALSE(lifecycle_.isBusy()) << "the pulled rows started another run";
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(history().size(), 1u);

    const std::optional<SyncResult> quiet = sync();
    ASSERT_TRUE(quiet && quiet->pulled == 0);
    EXPECT_EQ(announced_.size(), 1);
}

// The articles stage's rows are in even though the content files failed: they are announced.
TEST_F(ContentSyncRunsTest, RowsPulledBeforeALaterStageFailedAreAnnouncedToo)
{
    pushFromAnotherDevice(u"r1"_s, u"别处的文章"_s);
    lifecycle_.setStageMakers({.annotations = {}, .contentFiles = [](AppDatabase&, std::function<void()>) {
                                   return std::make_unique<ReportingFileStage>(
                                       ContentFileSyncOutcome{.failed = 1, .pulled = 0, .pushed = 0});
                               }});
    lifecycle_.onCloudCredentialApplied(davCredential(u"http://dav.test/"_s));
    const std::optional<SyncResult> result = sync();
    ASSERT_TRUE(result && result->error);
    EXPECT_EQ(result->pulled, 1);
    EXPECT_EQ(lifecycle_.syncState().state().phase, SyncPhase::failed);
    EXPECT_EQ(announced_, (QList<std::pair<bool, SyncPhase>>{{true, SyncPhase::syncing}}));
}
