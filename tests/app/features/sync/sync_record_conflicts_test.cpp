// Two libraries ("devices") of the app on one real Apache WebDAV server, where their records meet:
// edits made in two time zones and across a clock change, reading against a removal, one link
// saved on both, a storage out of reach, and a password typed into the server address.
#include "account/src/log/unified_log.h"
#include "app/features/settings/app_settings.h"
#include "app/features/sync/sync_diagnostics.h"
#include "tests/account/cloud/apache_suite_test.h"
#include "tests/account/cloud/dav_fault_proxy.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/app/features/sync/sync_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/time_zone.h"
#include "tests/support/wait_for.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// POSIX zone texts: no zone database needed.
constexpr const char* kShanghai = "CST-8";
constexpr const char* kLosAngeles = "PST8PDT,M3.2.0,M11.1.0";
constexpr const char* kNewYork = "EST5EDT,M3.2.0,M11.1.0";

QDateTime utcAt(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), Qt::UTC);
}

class SyncRecordConflictsTest : public ApacheSuiteTest {
protected:
    void SetUp() override
    {
        if (!takeServer())
            GTEST_SKIP() << whyMissing_.toStdString();
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        SyncDiagnostics::clearForTesting();
        proxy_ = std::make_unique<DavFaultProxy>(QUrl(server_->serverUrl()),
                                                 [this](const RawHttpRequest&, int) { return fault_; });
        a_ = makeDevice(u"device-a"_s);
        b_ = makeDevice(u"device-b"_s);
    }

    std::unique_ptr<SyncDevice> makeDevice(const QString& name)
    {
        auto device = std::make_unique<SyncDevice>(home_.makeFolder(name), clock_);
        // Runs only when the test asks for them.
        device->app().preferences().setBool(AppSettings::kAutoSyncKey, false);
        return device;
    }

    // A storage of this test alone, under `folder` (the test's name when empty).
    QString serverUrl(QString folder = {}) const
    {
        if (folder.isEmpty())
            folder = QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
        server_->makeShareFolder(folder);
        return proxy_->urlFor(QUrl(server_->serverUrl())) + folder + u'/';
    }

    void connect(SyncDevice& device, const QString& url)
    {
        device.lifecycle().onCloudCredentialApplied(
            webDavCredential(url, server_->username(), server_->password()));
    }

    // One run asked for on `device` once a run of its own has ended; the clock moves on while it
    // waits (the transport's pauses between attempts), the network keeps real time.
    enum class AdvanceClock { Yes, No };

    SyncGateway::Outcome sync(SyncDevice& device, AdvanceClock advance = AdvanceClock::Yes)
    {
        EXPECT_TRUE(waitFor([&] { return !device.lifecycle().isBusy(); }));
        using Outcome = std::optional<SyncGateway::Outcome>;
        auto outcome = std::make_shared<std::optional<Outcome>>();
        auto running = [](SyncDevice& target,
                          std::shared_ptr<std::optional<Outcome>> result) -> QCoro::Task<> {
            QCoro::Task<Outcome> sync = target.app().syncGateway().syncNow(u"手动"_s);
            *result = co_await std::move(sync);
        };
        QCoro::Task<> task = running(device, outcome);
        QElapsedTimer elapsed;
        elapsed.start();
        while (!outcome->has_value() && elapsed.elapsed() < 60'000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (advance == AdvanceClock::Yes)
                clock_.advance(50ms);
        }
        EXPECT_TRUE(outcome->has_value() && outcome->value().has_value()) << "the run did not end";
        return outcome->value_or(std::nullopt).value_or(SyncGateway::Outcome{});
    }

    void syncClean(SyncDevice& device)
    {
        const SyncGateway::Outcome outcome = sync(device);
        EXPECT_EQ(outcome.error, std::nullopt) << outcome.error.value_or(QString()).toStdString();
    }

    // Runs until one moves nothing (an uploaded text sends its article's record once more).
    void settle(SyncDevice& device)
    {
        for (int run = 0; run < 4; ++run) {
            const SyncGateway::Outcome outcome = sync(device);
            ASSERT_EQ(outcome.error, std::nullopt) << outcome.error.value_or(QString()).toStdString();
            if (outcome.pulled + outcome.pushed == 0)
                return;
        }
        ADD_FAILURE() << "still moving records";
    }

    ArticleRow row(SyncDevice& device, const QString& id)
    {
        return runTask(device.database().selectFirst(device.database().articles(),
                                                     {.where = Where::eq(u"id"_s, id)}))
            .value();
    }

    TempHome home_;
    FakeClock clock_{utcAt(2026, 3, 9, 20, 0)};
    DavFault fault_ = DavFault::None;
    std::unique_ptr<DavFaultProxy> proxy_;
    std::unique_ptr<SyncDevice> a_;
    std::unique_ptr<SyncDevice> b_;
};

} // namespace

// The later edit wins by its instant, whatever zone each device writes its time in: B in Los
// Angeles edits after A in Shanghai (B's local time reads ten hours earlier), and two devices in
// New York edit around the autumn clock change (the later edit at 01:10 EST, after 01:50 EDT).
TEST_F(SyncRecordConflictsTest, TheLaterEditWinsAcrossTimeZonesAndTheClockChange)
{
    struct Case {
        const char* name;
        const char* zoneA;
        const char* zoneB;
        QDateTime editOnA;
        QDateTime editOnB;
    };
    const Case cases[] = {
        {"two zones", kShanghai, kLosAngeles, utcAt(2026, 3, 10, 2, 0), utcAt(2026, 3, 10, 2, 10)},
        {"autumn clock change", kNewYork, kNewYork, utcAt(2026, 11, 1, 5, 50), utcAt(2026, 11, 1, 6, 10)},
    };
    TimeZone zone(kShanghai);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString url = serverUrl(u"zones-"_s + QString::fromLatin1(c.name).replace(u' ', u'-'));
        std::unique_ptr<SyncDevice> a = makeDevice(u"zones-a-"_s + QString::fromLatin1(c.name));
        std::unique_ptr<SyncDevice> b = makeDevice(u"zones-b-"_s + QString::fromLatin1(c.name));
        clock_.set(c.editOnA.addSecs(-3600));
        TimeZone::set(c.zoneA);
        connect(*a, url);
        const Article saved = runTask(a->articles().saveManual(u"两地"_s, u"正文"_s));
        syncClean(*a);
        TimeZone::set(c.zoneB);
        connect(*b, url);
        syncClean(*b);

        // A stars it and syncs; B, later, marks it read before it heard of the star.
        clock_.set(c.editOnA);
        TimeZone::set(c.zoneA);
        runTask(a->articles().toggleStar(saved.id));
        syncClean(*a);
        clock_.set(c.editOnB);
        TimeZone::set(c.zoneB);
        runTask(b->articles().updateStatus(saved.id, ArticleStatus::Read));
        syncClean(*b);
        TimeZone::set(c.zoneA);
        syncClean(*a);
        TimeZone::set(c.zoneB);
        syncClean(*b);

        // Whole-record last writer wins: B's record, unstarred and read, on both.
        for (SyncDevice* device : {a.get(), b.get()}) {
            const ArticleRow stored = row(*device, saved.id);
            EXPECT_EQ(stored.status, qint64(ArticleStatus::Read));
            EXPECT_EQ(stored.starred, 0);
        }
        EXPECT_EQ(a->articleState(), b->articleState());
        // Written with the zone's offset: read back as the same instant anywhere.
        EXPECT_TRUE(row(*b, saved.id).updatedAt.endsWith(c.zoneB == kLosAngeles ? u"-07:00"_s : u"-05:00"_s))
            << row(*b, saved.id).updatedAt.toStdString();
    }
}

// Reading an article on B after A removed it: the removal stays, on both devices and in the
// storage. A change of any other kind (a star) still wins as the later edit of the record.
TEST_F(SyncRecordConflictsTest, ReadingDoesNotUndoTheOtherDevicesRemoval)
{
    connect(*a_, serverUrl());
    connect(*b_, serverUrl());
    const Article read = runTask(a_->articles().saveManual(u"读着的"_s, u"正文"_s));
    const Article starred = runTask(a_->articles().saveManual(u"收藏的"_s, u"正文"_s));
    syncClean(*a_);
    syncClean(*b_);

    clock_.advance(1min);
    runTask(a_->articles().deleteArticle(read.id));
    runTask(a_->articles().deleteArticle(starred.id));
    syncClean(*a_);
    clock_.advance(1min);
    runTask(b_->articles().updateReadProgress(read.id, 1, 0.6));
    runTask(b_->articles().toggleStar(starred.id));
    syncClean(*b_);
    syncClean(*a_);
    syncClean(*b_);

    for (SyncDevice* device : {a_.get(), b_.get()}) {
        EXPECT_TRUE(row(*device, read.id).isRemoved);
        EXPECT_FALSE(row(*device, starred.id).isRemoved);
    }
    EXPECT_EQ(a_->articleState(), b_->articleState());
}

// One link saved on both devices while offline: once the records meet, one article remains with
// every highlight, thought, note and collection membership of both; the other is in the recycle
// bin of both devices, and nothing moves any more.
TEST_F(SyncRecordConflictsTest, OneLinkSavedOnBothDevicesBecomesOneArticle)
{
    const auto annotate = [this](SyncDevice& device, const QString& id, const QString& word) {
        AnnotationStore& library = device.annotationStore();
        CollectionStore& collections = device.collections();
        Highlight highlight;
        highlight.id = library.newHighlightId();
        highlight.quote = u"划线-"_s + word;
        highlight.createdAt = clock_.now();
        highlight.notes = {HighlightNote{
            .id = library.newHighlightNoteId(), .content = u"想法-"_s + word, .createdAt = clock_.now()}};
        runTask(library.addHighlight(id, highlight));
        runTask(library.addArticleNote(id, u"笔记-"_s + word));
        const Collection collection = runTask(collections.createCollection(u"合集-"_s + word));
        runTask(collections.addToCollection(id, collection.id));
    };
    const Article onA = runTask(a_->articles().saveFromUrl(u"https://example.com/post?from=timeline"_s));
    annotate(*a_, onA.id, u"甲"_s);
    clock_.advance(5s);
    const Article onB = runTask(b_->articles().saveFromUrl(u"https://example.com/post"_s));
    annotate(*b_, onB.id, u"乙"_s);
    ASSERT_NE(onA.id, onB.id);

    connect(*a_, serverUrl());
    connect(*b_, serverUrl());
    syncClean(*a_);
    for (int round = 0; round < 3; ++round) {
        syncClean(*b_);
        syncClean(*a_);
    }

    for (SyncDevice* device : {a_.get(), b_.get()}) {
        const QList<Article> live = runTask(device->articles().list());
        ASSERT_EQ(live.size(), 1);
        EXPECT_EQ(live[0].id, onA.id) << "the article saved first is kept";
        QStringList quotes;
        QStringList thoughts;
        for (const Highlight& highlight : runTask(device->annotationStore().highlightsOf(onA.id))) {
            quotes.append(highlight.quote);
            for (const HighlightNote& note : highlight.notes)
                thoughts.append(note.content);
        }
        quotes.sort();
        thoughts.sort();
        EXPECT_EQ(quotes, (QStringList{u"划线-乙"_s, u"划线-甲"_s}));
        EXPECT_EQ(thoughts, (QStringList{u"想法-乙"_s, u"想法-甲"_s}));
        QStringList notes;
        for (const ArticleNote& note : runTask(device->annotationStore().articleNotesOf(onA.id)))
            notes.append(note.content);
        notes.sort();
        EXPECT_EQ(notes, (QStringList{u"笔记-乙"_s, u"笔记-甲"_s}));
        QStringList collections;
        for (const Collection& collection : runTask(device->collections().collectionsOfArticle(onA.id)))
            collections.append(collection.name);
        collections.sort();
        EXPECT_EQ(collections, (QStringList{u"合集-乙"_s, u"合集-甲"_s}));
        const QList<RecycleBinItem> bin = runTask(device->recycleBin().listRecycleBin());
        ASSERT_EQ(bin.size(), 1);
        EXPECT_EQ(bin[0].article.id, onB.id);
    }
    EXPECT_EQ(a_->articleState(), b_->articleState());
    EXPECT_EQ(a_->collectionState(), b_->collectionState());
    const SyncGateway::Outcome quietA = sync(*a_);
    const SyncGateway::Outcome quietB = sync(*b_);
    EXPECT_EQ(quietA.pulled + quietA.pushed + quietB.pulled + quietB.pushed, 0);
}

// A storage out of reach (connections dropped, or 503 on every request) is a network failure, not
// an emptied folder, also when the server's path holds "404", "not found" or "conflict".
TEST_F(SyncRecordConflictsTest, AStorageOutOfReachIsNoEmptiedFolder)
{
    connect(*a_, serverUrl(u"dav-404-not-found-conflict"_s));
    const Article saved = runTask(a_->articles().saveManual(u"离线"_s, u"正文"_s));
    runTask(a_->annotationStore().addArticleNote(saved.id, u"笔记"_s));
    settle(*a_);

    const std::pair<DavFault, QString> faults[] = {
        {DavFault::Drop, u"连接云端失败，请检查网络后重试"_s},
        {DavFault::ServiceUnavailable, u"云端服务繁忙（HTTP 503），请稍后再同步"_s},
    };
    for (const auto& [fault, message] : faults) {
        fault_ = fault;
        const SyncGateway::Outcome outcome = sync(*a_);
        EXPECT_EQ(outcome.error, message);
        for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents()) {
            const QString text = QString::fromStdString(event.toJson().dump());
            EXPECT_FALSE(text.contains(u"云端目录为空"_s) || text.contains(u"remote_empty_danger_guard"_s))
                << text.toStdString();
        }
    }
    fault_ = DavFault::None;
    const SyncGateway::Outcome back = sync(*a_);
    EXPECT_EQ(back.error, std::nullopt);
    EXPECT_EQ(back.pushed, 0) << "nothing was taken for lost meanwhile";
}

// A 503 asking for two minutes' pause: the run says so and ends there, no later run reaches the
// storage before the two minutes are up, and the first one after goes through.
TEST_F(SyncRecordConflictsTest, APauseTheStorageAskedForHoldsEveryRunUntilItHasPassed)
{
    connect(*a_, serverUrl());
    runTask(a_->articles().saveManual(u"暂停"_s, u"正文"_s));
    settle(*a_);
    const int before = proxy_->requestCount();
    fault_ = DavFault::BusyFor120s;
    const SyncGateway::Outcome paused = sync(*a_);
    EXPECT_EQ(paused.error, u"云端服务繁忙，要求暂停访问，约 2 分钟后再同步"_s);
    EXPECT_EQ(proxy_->requestCount(), before + 1);

    fault_ = DavFault::None;
    // Refused at once, before any request: no time needs to pass (sync() moves the clock on while
    // a run goes, which on a busy machine could outlast the pause itself).
    const SyncGateway::Outcome early = sync(*a_, AdvanceClock::No);
    ASSERT_TRUE(early.error);
    EXPECT_TRUE(early.error->startsWith(u"云端服务繁忙，要求暂停访问"_s)) << early.error->toStdString();
    EXPECT_EQ(proxy_->requestCount(), before + 1);

    clock_.advance(120s);
    const SyncGateway::Outcome after = sync(*a_);
    EXPECT_EQ(after.error, std::nullopt);
    EXPECT_GT(proxy_->requestCount(), before + 1);
}

// A password typed into the server address (with "/" in it, so it does not look like user info
// at first sight) reaches neither the preferences, the log nor the diagnostics; a change of storage
// is logged without the account name. A fingerprint stored with user info by an earlier version is
// the same storage: nothing is sent again, and it is rewritten without the password.
TEST_F(SyncRecordConflictsTest, UserInfoInTheServerAddressIsKeptNowhere)
{
    const QString url = serverUrl();
    connect(*a_, url);
    runTask(a_->annotationStore().addArticleNote(runTask(a_->articles().saveManual(u"甲"_s, u"正文"_s)).id,
                                                 u"注"_s));
    settle(*a_);
    Preferences& preferences = a_->app().preferences();
    const QString recordsKey = u"sync_backend_fp"_s;
    const QString annotationsKey = u"annotations_sync_backend_fp"_s;
    const QString records = *preferences.getString(recordsKey);
    const QString annotations = *preferences.getString(annotationsKey);
    const QString typed = u"http://zhang-account:pa/ss-SECRET@"_s;
    const auto withUserInfo = [&](const QString& fingerprint) {
        QString earlier = fingerprint;
        return earlier.replace(u"http://"_s, typed);
    };
    preferences.setString(recordsKey, withUserInfo(records));
    preferences.setString(annotationsKey, withUserInfo(annotations));

    const SyncGateway::Outcome again = sync(*a_);
    EXPECT_EQ(again.error, std::nullopt);
    EXPECT_EQ(again.pushed, 0) << "an earlier form of the same storage is no move to another";
    EXPECT_EQ(*preferences.getString(recordsKey), records);
    EXPECT_EQ(*preferences.getString(annotationsKey), annotations);

    // The address typed with user info of another account: the server refuses that account, and
    // the address is kept nowhere.
    a_->lifecycle().onCloudCredentialApplied(
        webDavCredential(QString(url).replace(u"http://"_s, typed), u"zhang-account"_s, server_->password()));
    (void)sync(*a_);
    UnifiedLog::flush();
    UnifiedLog::waitForWritesForTesting();
    QFile stored(a_->preferencesFile());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_FALSE(stored.readAll().contains("SECRET"));
    // The log as the user exports it, and the diagnostics reports: not even the account name.
    const QByteArray logged = everythingUnder(*UnifiedLog::logDirPath()) +
                              runTask(SyncDiagnostics::buildCombinedJsonlReport()).toUtf8() +
                              runTask(SyncDiagnostics::buildCombinedReadableReport()).toUtf8();
    EXPECT_TRUE(logged.contains("sync_backend_changed"));
    EXPECT_FALSE(logged.contains("SECRET"));
    EXPECT_FALSE(logged.contains("zhang-account"));
}
