// The article file sync over a real Apache WebDAV server (and, for listings no real server can
// produce, a local server speaking WebDAV): which articles it copies, how it marks their rows, what
// it refuses, and how its passes follow one another.
#include "account/src/async/detached_task.h"
#include "account/src/cloud/transport/s3_backend.h"
#include "account/src/cloud/transport/webdav_backend.h"
#include "account/src/log/unified_log.h"
#include "app/core/database/app_database.h"
#include "app/core/database/iso_time.h"
#include "app/core/database/tables/articles_table.h"
#include "app/features/sync/article_sync_record.h"
#include "app/features/sync/content_file_sync.h"
#include "app/features/sync/content_picture_check.h"
#include "tests/account/cloud/dav_fault_proxy.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/account/cloud/raw_http_fake.h"
#include "tests/account/cloud/s3rver_peer.h"
#include "tests/app/features/sync/sync_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QDirIterator>
#include <QNetworkAccessManager>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void putFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Every file below `folder`, as paths relative to it, sorted.
QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(folder).relativeFilePath(it.next()));
    files.sort();
    return files;
}

// What an article row is made of in these tests.
struct Seed {
    QString id;
    bool withContent = true;
    bool contentSynced = false;
    qint64 contentVersion = 1;
    qint64 localContentVersion = 1;
    bool removed = false;
    QStringList images = {};
};

// One library of the test: its database, data folder and file sync.
struct Library {
    Library(const QString& folder, FakeClock& clock, const CloudBackendMakers& makers)
        : dataDir(folder + u"/data"_s)
        , database(DatabaseConnection::atPath(folder + u"/content.sqlite"_s), clock)
    {
        QDir().mkpath(dataDir);
        sync = std::make_unique<ContentFileSync>(
            ContentFileSyncServices{database, makers, clock,
                                    [data = dataDir]() -> QCoro::Task<QString> {
                                        co_return data;
                                    }},
            [this] { ++pushedCalls; });
    }

    QString articleFile(const QString& id, const QString& relative) const
    {
        return dataDir + u"/articles/"_s + id + u'/' + relative;
    }

    void add(const Seed& seed)
    {
        ArticleRow row;
        row.id = seed.id;
        row.title = u"文章 "_s + seed.id;
        row.source = u"manual"_s;
        row.syncStatus = u"synced"_s;
        row.revision = 3;
        row.isRemoved = seed.removed;
        row.contentSynced = seed.contentSynced;
        row.contentVersion = seed.contentVersion;
        row.localContentVersion = seed.localContentVersion;
        if (seed.withContent) {
            putFile(articleFile(seed.id, u"content.md"_s), "# " + seed.id.toUtf8() + "\n正文\n");
            row.contentPath = articleFile(seed.id, u"content.md"_s);
        }
        for (const QString& image : seed.images)
            putFile(articleFile(seed.id, u"images/"_s + image), "image " + image.toUtf8());
        runTask(database.insert(articlesTable(), row));
    }

    ArticleRow row(const QString& id)
    {
        return *runTask(database.selectFirst(articlesTable(), {.where = Where::eq(u"id"_s, id)}));
    }

    ContentFileSyncOutcome pass(const SyncRunContext& run) { return runTask(sync->runSerialized(run)); }

    QString dataDir;
    AppDatabase database;
    int pushedCalls = 0;
    std::unique_ptr<ContentFileSync> sync;
};

// `to` meets `from`'s record of `id` as the record engine does: a pending row keeps its own record
// with the facts of the other folded in (and pushes it, so it reads synced), any other row takes the
// other record.
void meetRecord(Library& from, Library& to, const QString& id, FakeClock& clock)
{
    const ArticleWireCodec codec(clock);
    const ArticleRow remote = *codec.decode(codec.encode(from.row(id)), u"etag"_s, std::nullopt);
    ArticleRecordStore store(to.database, clock);
    const ArticleRow here = to.row(id);
    if (here.syncStatus == u"pending"_s) {
        const std::optional<ArticleRow> pushed = runTask(store.absorbRemote(here, remote));
        runTask(store.markSynced(id, u"etag"_s, pushed.value_or(here).revision));
    } else {
        EXPECT_TRUE(runTask(store.persistRemote(remote, here.revision)));
    }
}

// After a move to another storage both devices send their texts again; B, not yet aware of A's
// newer text, gets there first, and A, finding a text there, leaves it. The records name A's text:
// B does not take the older text for it and its record says so, A then sends its text again, and
// B downloads it. Run on each backend.
void anOlderTextSentAgainFirstGivesWayToTheNewerOne(Library& a, Library& b, FakeClock& clock)
{
    const QString id = u"race"_s;
    const QByteArray newer = "A 的新正文\n";
    const QByteArray older = "B 的旧正文\n";
    for (auto [library, version, text] : {std::tuple{&a, 3, newer}, std::tuple{&b, 2, older}}) {
        library->add({.id = id, .contentVersion = version, .localContentVersion = version});
        putFile(library->articleFile(id, u"content.md"_s), text);
        // As a move leaves a text this device holds: to send again, under its own name.
        runTask(library->database.execute(u"UPDATE articles SET content_hash = ? WHERE id = ?"_s,
                                          {articleTextHash(text), id}));
    }
    const auto pass = [](Library& library) {
        return library.pass(SyncDiagnostics::startRun(u"race"_s, u"linux"_s, u"手动"_s));
    };

    ASSERT_EQ(pass(b).pushed, 1);
    ASSERT_EQ(pass(a).pushed, 1);
    meetRecord(a, b, id, clock);
    meetRecord(b, a, id, clock);
    EXPECT_EQ(a.row(id).contentVersion, 3);
    EXPECT_EQ(b.row(id).contentVersion, 3);

    // B fetches the storage's text, its own older one: not the one the record names.
    const int pushedCalls = b.pushedCalls;
    const ContentFileSyncOutcome refused = pass(b);
    EXPECT_EQ(refused.pulled, 0);
    EXPECT_EQ(refused.failed, 1);
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->contains(u"不是最新的一份"_s)) << refused.error->toStdString();
    EXPECT_EQ(bytesOf(b.articleFile(id, u"content.md"_s)), older);
    EXPECT_FALSE(b.row(id).contentSynced);
    EXPECT_EQ(b.pushedCalls, pushedCalls + 1);

    // A hears of it, checks the storage's text and sends its own again; B, still saying the text is
    // not stored whatever A's record says, then takes it and says it is.
    meetRecord(b, a, id, clock);
    EXPECT_EQ(pass(a).pulled, 1);
    EXPECT_EQ(a.row(id).localContentVersion, 3);
    meetRecord(a, b, id, clock);
    EXPECT_FALSE(b.row(id).contentSynced);
    EXPECT_EQ(pass(b).pulled, 1);
    EXPECT_TRUE(b.row(id).contentSynced);
    EXPECT_EQ(b.row(id).syncStatus, u"pending"_s);
    EXPECT_EQ(bytesOf(b.articleFile(id, u"content.md"_s)), newer);
    EXPECT_EQ(bytesOf(a.articleFile(id, u"content.md"_s)), newer);
    for (Library* library : {&a, &b}) {
        EXPECT_EQ(library->row(id).contentHash, articleTextHash(newer));
        EXPECT_EQ(library->row(id).localContentVersion, 3);
        // No text was taken for an edit: nothing kept beside.
        EXPECT_EQ(filesUnder(library->dataDir + u"/articles/"_s + id), QStringList{u"content.md"_s});
    }
    // Settled: nothing moves any more.
    meetRecord(b, a, id, clock);
    meetRecord(a, b, id, clock);
    for (Library* library : {&a, &b}) {
        const ContentFileSyncOutcome quiet = pass(*library);
        EXPECT_EQ(quiet.pulled + quiet.pushed + quiet.failed, 0);
    }
}

class ContentFileSyncTest : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        sharedServer_ = DavTestServer::start(DavTestServer::Kind::Apache, &whyMissing_).release();
    }
    static void TearDownTestSuite()
    {
        delete sharedServer_;
        sharedServer_ = nullptr;
    }

    void SetUp() override
    {
        if (!sharedServer_)
            GTEST_SKIP() << whyMissing_.toStdString();
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        SyncDiagnostics::clearForTesting();
        registerWebDavBackend(makers_, network_, clock_);
        folder_ = u"f%1"_s.arg(++folderCount_);
        sharedServer_->makeShareFolder(folder_);
    }

    std::unique_ptr<Library> library(const QString& name)
    {
        auto made = std::make_unique<Library>(home_.makeFolder(name), clock_, makers_);
        runTask(made->sync->bindCredential(credential()));
        return made;
    }

    CloudCredential credential(const QString& serverUrl = {}) const
    {
        const QString server = serverUrl.isEmpty() ? sharedServer_->serverUrl() : serverUrl;
        return webDavCredential(server + folder_ + u'/', sharedServer_->username(),
                                sharedServer_->password());
    }

    // The article's files in the storage.
    QString remote(const QString& id, const QString& relative = {}) const
    {
        const QString base = sharedServer_->sharePath() + u'/' + folder_ + u"/TvContent/content/"_s + id;
        return relative.isEmpty() ? base : base + u'/' + relative;
    }

    SyncRunContext startRun() { return SyncDiagnostics::startRun(u"webdav"_s, u"linux"_s, u"手动"_s); }

    QList<SyncDiagEvent> decisions(const QString& action)
    {
        QList<SyncDiagEvent> found;
        for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents()) {
            if (event.event == u"sync_decision"_s && event.data.value("action", "") == action.toStdString())
                found.append(event);
        }
        return found;
    }

    std::optional<Json> stageEvent()
    {
        const QList<SyncDiagEvent> events = SyncDiagnostics::ringEvents();
        for (auto it = events.crbegin(); it != events.crend(); ++it) {
            if (it->stage == u"content"_s && it->event == u"sync_stage_done"_s)
                return it->data;
        }
        return std::nullopt;
    }

    // The logged records (behaviour events and warnings) whose text holds `needle`.
    QList<Json> logged(const std::string& needle)
    {
        QList<Json> found;
        for (const auto& record : runTask(UnifiedLog::readRecent(1000))) {
            if (record.dump().find(needle) != std::string::npos)
                found.append(Json(record));
        }
        return found;
    }

    TempHome home_;
    FakeClock clock_;
    QNetworkAccessManager network_;
    CloudBackendMakers makers_;
    QString folder_;
    static inline int folderCount_ = 0;
    static inline DavTestServer* sharedServer_ = nullptr;
    static inline QString whyMissing_;
};

} // namespace

TEST_F(ContentFileSyncTest, SavedContentIsPushedAndMarkedAndAnotherLibraryDownloadsIt)
{
    std::unique_ptr<Library> a = library(u"a"_s);
    a->add({.id = u"saved"_s, .images = {u"01.png"_s, u"02.jpg"_s, u"x%2Fy.png"_s}});
    a->add({.id = u"plain"_s});
    a->add({.id = u"link"_s, .withContent = false});
    a->add({.id = u"binned"_s, .removed = true});
    // A record pulled from elsewhere with a newer version not yet in the storage: this library's
    // files are older and must not go out under it.
    a->add({.id = u"stale"_s, .contentVersion = 2, .localContentVersion = 1});
    const ArticleRow before = a->row(u"saved"_s);
    clock_.advance(std::chrono::minutes(5));

    const ContentFileSyncOutcome pushed = a->pass(startRun());
    EXPECT_EQ(pushed.pushed, 2);
    EXPECT_EQ(pushed.failed, 0);
    EXPECT_EQ(a->pushedCalls, 1);
    for (const QString& id : {u"saved"_s, u"plain"_s}) {
        const ArticleRow row = a->row(id);
        EXPECT_TRUE(row.contentSynced) << id.toStdString();
        EXPECT_EQ(row.syncStatus, u"pending"_s);
        EXPECT_EQ(row.revision, before.revision + 1);
        // Sending is no edit: the time of the last change stays.
        EXPECT_EQ(row.updatedAt, before.updatedAt);
        EXPECT_EQ(row.localContentVersion, 1);
        EXPECT_EQ(bytesOf(remote(id, u"content.md"_s)), bytesOf(a->articleFile(id, u"content.md"_s)));
    }
    EXPECT_EQ(filesUnder(remote(u"saved"_s)),
              (QStringList{u"content.md"_s, u"images/01.png"_s, u"images/02.jpg"_s, u"images/x%2Fy.png"_s}));
    EXPECT_EQ(filesUnder(remote(u"plain"_s)), QStringList{u"content.md"_s});
    for (const QString& id : {u"link"_s, u"binned"_s, u"stale"_s}) {
        EXPECT_FALSE(QFileInfo::exists(remote(id))) << id.toStdString();
        EXPECT_FALSE(a->row(id).contentSynced) << id.toStdString();
    }
    EXPECT_EQ(decisions(u"push"_s).size(), 2);
    const QList<Json> events = logged("content_push");
    ASSERT_EQ(events.size(), 2);
    EXPECT_EQ(events[0]["output"]["images"], 3);
    EXPECT_EQ(events[1]["output"],
              (Json{{"images", 0}, {"bytes", bytesOf(remote(u"plain"_s, u"content.md"_s)).size()}}));

    // Nothing left: the next pass moves nothing and asks for no further run.
    const ContentFileSyncOutcome quiet = a->pass(startRun());
    EXPECT_EQ(quiet.pushed + quiet.pulled + quiet.failed, 0);
    EXPECT_EQ(a->pushedCalls, 1);

    // Another library that holds the records, not the files.
    std::unique_ptr<Library> b = library(u"b"_s);
    b->add({.id = u"saved"_s, .withContent = false, .contentSynced = true, .localContentVersion = 0});
    b->add({.id = u"binned"_s, .withContent = false, .contentSynced = true, .removed = true});
    const ContentFileSyncOutcome pulled = b->pass(startRun());
    EXPECT_EQ(pulled.pulled, 1);
    EXPECT_EQ(pulled.failed, 0);
    const ArticleRow arrived = b->row(u"saved"_s);
    EXPECT_EQ(arrived.contentPath, b->articleFile(u"saved"_s, u"content.md"_s));
    EXPECT_EQ(arrived.localContentVersion, 1);
    EXPECT_EQ(arrived.syncStatus, u"synced"_s);
    EXPECT_EQ(arrived.revision, 3);
    EXPECT_EQ(filesUnder(b->dataDir),
              (QStringList{u"articles/saved/content.md"_s, u"articles/saved/images/01.png"_s,
                           u"articles/saved/images/02.jpg"_s, u"articles/saved/images/x%2Fy.png"_s}));
    for (const QString& file :
         {u"content.md"_s, u"images/01.png"_s, u"images/02.jpg"_s, u"images/x%2Fy.png"_s})
        EXPECT_EQ(bytesOf(b->articleFile(u"saved"_s, file)), bytesOf(a->articleFile(u"saved"_s, file)));
    const QList<SyncDiagEvent> pulls = decisions(u"pull"_s);
    ASSERT_EQ(pulls.size(), 1);
    EXPECT_EQ(pulls[0].data["images"], 3);
}

TEST_F(ContentFileSyncTest, ContentMissingFromTheStorageFailsEveryPassUntilItArrives)
{
    std::unique_ptr<Library> b = library(u"b"_s);
    b->add({.id = u"gone"_s, .withContent = false, .contentSynced = true, .localContentVersion = 0});
    for (int pass = 1; pass <= 2; ++pass) {
        const ContentFileSyncOutcome failed = b->pass(startRun());
        EXPECT_EQ(failed.failed, 1);
        EXPECT_EQ(failed.pulled, 0);
        EXPECT_EQ(decisions(u"pull_failed"_s).size(), pass);
        const std::optional<Json> stage = stageEvent();
        ASSERT_TRUE(stage);
        const QString error = QString::fromStdString((*stage)["error"].get<std::string>());
        EXPECT_TRUE(error.startsWith(u"1 篇正文同步失败"_s)) << error.toStdString();
        EXPECT_TRUE(error.contains(u"云端缺少该文件"_s)) << error.toStdString();
        EXPECT_FALSE(b->row(u"gone"_s).contentPath);
    }
    EXPECT_EQ(decisions(u"pull_failed"_s).front().level, u"warn"_s);

    // Once another device has sent it, the next pass takes it.
    putFile(remote(u"gone"_s, u"content.md"_s), "终于到了");
    const ContentFileSyncOutcome arrived = b->pass(startRun());
    EXPECT_EQ(arrived.pulled, 1);
    EXPECT_EQ(arrived.failed, 0);
    EXPECT_FALSE(arrived.error);
    EXPECT_EQ(bytesOf(b->articleFile(u"gone"_s, u"content.md"_s)), QByteArray("终于到了"));

    // A text its record names by hash that the storage does not hold is missing, not another
    // version still to come from elsewhere.
    b->add({.id = u"named"_s, .withContent = false, .contentSynced = true, .localContentVersion = 0});
    runTask(b->database.execute(u"UPDATE articles SET content_hash = ? WHERE id = ?"_s,
                                {articleTextHash("别处的正文"), u"named"_s}));
    const ContentFileSyncOutcome named = b->pass(startRun());
    EXPECT_EQ(named.failed, 1);
    ASSERT_TRUE(named.error);
    EXPECT_TRUE(named.error->contains(u"云端缺少这篇文章的正文（HTTP 404）"_s)) << named.error->toStdString();
    EXPECT_FALSE(named.error->contains(u"不是最新的一份"_s));
}

// One picture fails on its way up or down (a server error, a full storage, a refused password, a
// connection reset, a listing cut short): the article stays unsent or unfetched, the pass says
// which cause in the user's words, and the next pass brings the whole article across.
TEST_F(ContentFileSyncTest, APictureThatFailsKeepsItsArticlePendingUntilItArrives)
{
    struct Case {
        DavFault fault;
        QByteArray method;
        QString cause;
    };
    const Case cases[] = {
        {DavFault::ServerError, "PUT", u"云端出错（HTTP 500）"_s},
        {DavFault::InsufficientStorage, "PUT", u"云端存储空间已满"_s},
        {DavFault::Unauthorized, "PUT", u"云端拒绝了密码"_s},
        {DavFault::Drop, "PUT", u"网络连接失败"_s},
        {DavFault::ServerError, "GET", u"云端出错（HTTP 500）"_s},
        {DavFault::Unauthorized, "GET", u"云端拒绝了密码"_s},
        {DavFault::Drop, "GET", u"网络连接失败"_s},
        // A listing cut short reads as a broken connection or as a reply that cannot be read.
        {DavFault::CutReply, "PROPFIND", u"篇正文同步失败"_s},
    };
    bool faulty = false;
    const Case* current = nullptr;
    DavFaultProxy proxy(QUrl(sharedServer_->serverUrl()), [&](const RawHttpRequest& request, int) {
        if (!faulty || request.method != current->method)
            return DavFault::None;
        const bool listing = request.method == "PROPFIND";
        const bool hit =
            listing ? request.path.endsWith("/images/") : request.path.endsWith("/images/02.png");
        return hit ? current->fault : DavFault::None;
    });
    const QString url = proxy.urlFor(QUrl(sharedServer_->serverUrl()));
    std::unique_ptr<Library> a = library(u"a"_s);
    runTask(a->sync->bindCredential(credential(url)));
    std::unique_ptr<Library> b = library(u"b"_s);
    runTask(b->sync->bindCredential(credential(url)));
    // The transport's retries after a reset wait on the test's clock.
    QTimer ticking;
    QObject::connect(&ticking, &QTimer::timeout, [this] { clock_.advance(std::chrono::milliseconds(100)); });
    ticking.start(1);

    for (const Case& one : cases) {
        current = &one;
        const QString id = u"p%1"_s.arg(&one - cases);
        SCOPED_TRACE(id.toStdString() + " " + one.method.toStdString());
        a->add({.id = id, .images = {u"01.png"_s, u"02.png"_s}});
        const bool upFails = one.method == "PUT";
        faulty = upFails;
        const ContentFileSyncOutcome up = a->pass(startRun());
        if (upFails) {
            EXPECT_EQ(up.failed, 1);
            EXPECT_EQ(up.pushed, 0);
            EXPECT_FALSE(a->row(id).contentSynced);
            ASSERT_TRUE(up.error);
            EXPECT_TRUE(up.error->contains(one.cause)) << up.error->toStdString();
            EXPECT_TRUE(up.error->contains(u"下次同步时重试"_s)) << up.error->toStdString();
            faulty = false;
            EXPECT_EQ(a->pass(startRun()).pushed, 1);
        } else {
            EXPECT_EQ(up.pushed, 1);
        }
        EXPECT_TRUE(a->row(id).contentSynced);
        EXPECT_EQ(filesUnder(remote(id)),
                  (QStringList{u"content.md"_s, u"images/01.png"_s, u"images/02.png"_s}));

        b->add({.id = id, .withContent = false, .contentSynced = true, .localContentVersion = 0});
        faulty = !upFails;
        const ContentFileSyncOutcome down = b->pass(startRun());
        if (!upFails) {
            EXPECT_EQ(down.failed, 1);
            EXPECT_EQ(down.pulled, 0);
            EXPECT_FALSE(b->row(id).contentPath);
            EXPECT_EQ(b->row(id).localContentVersion, 0);
            ASSERT_TRUE(down.error);
            EXPECT_TRUE(down.error->contains(one.cause)) << down.error->toStdString();
            faulty = false;
            EXPECT_EQ(b->pass(startRun()).pulled, 1);
        } else {
            EXPECT_EQ(down.pulled, 1);
        }
        for (const QString& file : {u"content.md"_s, u"images/01.png"_s, u"images/02.png"_s})
            EXPECT_EQ(bytesOf(b->articleFile(id, file)), bytesOf(a->articleFile(id, file)))
                << file.toStdString();
        EXPECT_EQ(b->row(id).localContentVersion, 1);
    }
}

// A listing of the pictures answered as an empty folder (a storage that lost track of them) does
// not read as an article without pictures: those its text shows are fetched by name; one its text
// shows that the storage never got (the sending device lacked it) does not hold the article back.
TEST_F(ContentFileSyncTest, AnImagesListingAnsweredEmptyStillBringsThePicturesTheTextShows)
{
    DavFaultProxy proxy(QUrl(sharedServer_->serverUrl()), [](const RawHttpRequest& request, int) {
        return request.method == "PROPFIND" && request.path.endsWith("/images/") ? DavFault::EmptyListing
                                                                                 : DavFault::None;
    });
    const QString url = proxy.urlFor(QUrl(sharedServer_->serverUrl()));
    std::unique_ptr<Library> a = library(u"a"_s);
    runTask(a->sync->bindCredential(credential(url)));
    std::unique_ptr<Library> b = library(u"b"_s);
    runTask(b->sync->bindCredential(credential(url)));
    a->add({.id = u"pics"_s, .images = {u"01.png"_s, u"a b.png"_s}});
    putFile(a->articleFile(u"pics"_s, u"content.md"_s),
            "# pics\n![](images/01.png)\n<img src=\"images/a%20b.png\">\n![](images/03.png)\n");
    ASSERT_EQ(a->pass(startRun()).pushed, 1);

    b->add({.id = u"pics"_s, .withContent = false, .contentSynced = true, .localContentVersion = 0});
    const ContentFileSyncOutcome down = b->pass(startRun());
    EXPECT_EQ(down.pulled, 1);
    EXPECT_EQ(down.failed, 0);
    for (const QString& file : {u"content.md"_s, u"images/01.png"_s, u"images/a b.png"_s})
        EXPECT_EQ(bytesOf(b->articleFile(u"pics"_s, file)), bytesOf(a->articleFile(u"pics"_s, file)))
            << file.toStdString();
    EXPECT_FALSE(QFileInfo::exists(b->articleFile(u"pics"_s, u"images/03.png"_s)));
    EXPECT_EQ(b->row(u"pics"_s).localContentVersion, 1);
}

// A network answering in the service's place (a sign-in page, XML of its own) lists no article
// folders: nothing held is sent to it again, so no pass counts re-sends that ask for another run.
TEST(ContentFileSyncS3, ANetworkAnsweringInTheServicesPlaceGetsNothingSentAgain)
{
    S3rverPeer peer;
    ASSERT_TRUE(peer.startError().isEmpty()) << peer.startError().toStdString();
    TempHome home;
    FakeClock clock;
    DavFault portal = DavFault::None;
    int askedPortal = 0;
    int sentToPortal = 0;
    DavFaultProxy proxy(QUrl(peer.endpoint()), [&](const RawHttpRequest& request, int) {
        if (portal != DavFault::None) {
            askedPortal += request.path.contains("delimiter") ? 1 : 0;
            sentToPortal += request.method == "PUT" ? 1 : 0;
        }
        return portal;
    });
    Json fields = peer.credential().fields();
    fields["endpoint"] = proxy.urlFor(QUrl(peer.endpoint())).toStdString();
    const CloudCredential credential(u"s3"_s, fields);
    CloudBackendMakers makers;
    registerS3Backend(makers, peer.network(), Clock::system());
    const auto pass = [](Library& library) {
        return library.pass(SyncDiagnostics::startRun(u"s3"_s, u"linux"_s, u"手动"_s));
    };

    Library a(home.makeFolder(u"a"_s), clock, makers);
    runTask(a.sync->bindCredential(credential));
    a.add({.id = u"held"_s});
    ASSERT_EQ(pass(a).pushed, 1);
    for (const DavFault fault : {DavFault::ForeignXml, DavFault::SignInPage}) {
        portal = fault;
        const ContentFileSyncOutcome outcome = pass(a);
        EXPECT_EQ(outcome.pushed, 0);
        EXPECT_EQ(outcome.resent, 0);
        EXPECT_EQ(sentToPortal, 0);
    }
    // The folders were asked for, from the portal.
    EXPECT_EQ(askedPortal, 2);
}

// A network's sign-in page answering in the storage's place while pictures move (200 with a page,
// or a 302 to one): a picture it took is not sent, a page it gave is not written as the picture,
// the article stays pending, the pass says why, and once the network lets the storage through
// the article moves whole.
TEST_F(ContentFileSyncTest, ASignInPageInThePlaceOfAPictureIsNeitherSentNorTaken)
{
    DavFault fault = DavFault::None;
    DavFaultProxy proxy(QUrl(sharedServer_->serverUrl()), [&fault](const RawHttpRequest& request, int) {
        return request.path.endsWith("/images/02.png") ? fault : DavFault::None;
    });
    const QString url = proxy.urlFor(QUrl(sharedServer_->serverUrl()));
    std::unique_ptr<Library> a = library(u"a"_s);
    runTask(a->sync->bindCredential(credential(url)));
    std::unique_ptr<Library> b = library(u"b"_s);
    runTask(b->sync->bindCredential(credential(url)));

    int article = 0;
    for (const DavFault page : {DavFault::SignInPage, DavFault::RedirectToSignIn}) {
        // A redirect to another host is refused before any reply is read; its words are the
        // transport's.
        const QString pageCause = page == DavFault::SignInPage ? u"登录当前网络"_s : u"篇正文同步失败"_s;
        for (const bool onTheWayUp : {true, false}) {
            const QString id = u"portal%1"_s.arg(++article);
            SCOPED_TRACE(id.toStdString());
            a->add({.id = id, .images = {u"01.png"_s, u"02.png"_s}});
            fault = onTheWayUp ? page : DavFault::None;
            const ContentFileSyncOutcome up = a->pass(startRun());
            if (onTheWayUp) {
                EXPECT_EQ(up.failed, 1);
                EXPECT_EQ(up.pushed, 0);
                EXPECT_FALSE(a->row(id).contentSynced);
                EXPECT_FALSE(QFileInfo::exists(remote(id, u"images/02.png"_s)));
                ASSERT_TRUE(up.error);
                EXPECT_TRUE(up.error->contains(pageCause)) << up.error->toStdString();
                fault = DavFault::None;
                ASSERT_EQ(a->pass(startRun()).pushed, 1);
            }
            ASSERT_TRUE(a->row(id).contentSynced);
            EXPECT_EQ(bytesOf(remote(id, u"images/02.png"_s)),
                      bytesOf(a->articleFile(id, u"images/02.png"_s)));

            b->add({.id = id, .withContent = false, .contentSynced = true, .localContentVersion = 0});
            meetRecord(*a, *b, id, clock_);
            fault = onTheWayUp ? DavFault::None : page;
            const ContentFileSyncOutcome down = b->pass(startRun());
            if (!onTheWayUp) {
                EXPECT_EQ(down.failed, 1);
                EXPECT_EQ(down.pulled, 0);
                EXPECT_FALSE(QFileInfo::exists(b->articleFile(id, u"images/02.png"_s)));
                EXPECT_FALSE(b->row(id).contentPath);
                EXPECT_EQ(b->row(id).localContentVersion, 0);
                // The storage itself was never asked: nothing is said of it to the other devices.
                EXPECT_TRUE(b->row(id).contentSynced);
                ASSERT_TRUE(down.error);
                EXPECT_TRUE(down.error->contains(pageCause)) << down.error->toStdString();
                const QString cause = QString::fromStdString(
                    decisions(u"pull_failed"_s).back().data.value("cause", std::string()));
                EXPECT_TRUE(page == DavFault::SignInPage ? cause.contains(pageCause) : !cause.isEmpty())
                    << cause.toStdString();
                fault = DavFault::None;
                ASSERT_EQ(b->pass(startRun()).pulled, 1);
            }
            for (const QString& file : {u"content.md"_s, u"images/01.png"_s, u"images/02.png"_s})
                EXPECT_EQ(bytesOf(b->articleFile(id, file)), bytesOf(a->articleFile(id, file)))
                    << file.toStdString();
            EXPECT_EQ(b->row(id).localContentVersion, 1);
        }
    }
}

// The record names each picture sent with its text. A picture the storage lost (or holds other
// bytes of) keeps the article pending on the device that lacks it, which says which picture and
// has its record say the files are not stored; the device that holds them sends them again, and
// the article then arrives whole. Said once: failing again asks for no further run.
TEST_F(ContentFileSyncTest, APictureTheStorageLostIsSentAgainByTheDeviceThatHoldsIt)
{
    std::unique_ptr<Library> a = library(u"a"_s);
    std::unique_ptr<Library> b = library(u"b"_s);
    for (const QString& id : {u"lost"_s, u"swapped"_s}) {
        SCOPED_TRACE(id.toStdString());
        a->add({.id = id, .images = {u"01.png"_s, u"02.png"_s}});
        ASSERT_EQ(a->pass(startRun()).pushed, 1);
        const ArticleRow sent = a->row(id);
        EXPECT_EQ(
            ContentPictureCheck::decodeHashes(sent.imageHashes.value_or(QString())),
            (ContentPictureCheck::PictureHashes{
                {u"01.png"_s, ContentPictureCheck::hashOf(bytesOf(a->articleFile(id, u"images/01.png"_s)))},
                {u"02.png"_s,
                 ContentPictureCheck::hashOf(bytesOf(a->articleFile(id, u"images/02.png"_s)))}}));
        b->add({.id = id, .withContent = false, .contentSynced = true, .localContentVersion = 0});
        meetRecord(*a, *b, id, clock_);

        if (id == u"lost"_s)
            ASSERT_TRUE(QFile::remove(remote(id, u"images/02.png"_s)));
        else
            putFile(remote(id, u"images/02.png"_s), "not the picture that was sent");
        const int pushedCalls = b->pushedCalls;
        const ContentFileSyncOutcome missing = b->pass(startRun());
        EXPECT_EQ(missing.failed, 1);
        EXPECT_EQ(missing.pulled, 0);
        ASSERT_TRUE(missing.error);
        EXPECT_TRUE(missing.error->contains(id == u"lost"_s ? u"云端缺少图片 02.png"_s
                                                            : u"云端的图片 02.png 与上传的不同"_s))
            << missing.error->toStdString();
        EXPECT_EQ(decisions(u"pull_failed"_s).back().data["reason"],
                  id == u"lost"_s ? "image_missing" : "image_other_bytes");
        EXPECT_FALSE(b->row(id).contentPath);
        EXPECT_FALSE(QFileInfo::exists(b->articleFile(id, u"images/02.png"_s)));
        EXPECT_FALSE(b->row(id).contentSynced);
        EXPECT_EQ(b->pushedCalls, pushedCalls + 1);
        EXPECT_EQ(b->pass(startRun()).failed, 1);
        EXPECT_EQ(b->pushedCalls, pushedCalls + 1);

        meetRecord(*b, *a, id, clock_);
        EXPECT_EQ(a->pass(startRun()).pulled, 1);
        EXPECT_EQ(bytesOf(remote(id, u"images/02.png"_s)), bytesOf(a->articleFile(id, u"images/02.png"_s)));
        EXPECT_EQ(a->row(id).localContentVersion, 1);
        meetRecord(*a, *b, id, clock_);
        EXPECT_EQ(b->pass(startRun()).pulled, 1);
        for (const QString& file : {u"content.md"_s, u"images/01.png"_s, u"images/02.png"_s})
            EXPECT_EQ(bytesOf(b->articleFile(id, file)), bytesOf(a->articleFile(id, file)))
                << file.toStdString();
        EXPECT_TRUE(b->row(id).contentSynced);
        meetRecord(*b, *a, id, clock_);
        for (Library* library : {a.get(), b.get()}) {
            const ContentFileSyncOutcome quiet = library->pass(startRun());
            EXPECT_EQ(quiet.pulled + quiet.pushed + quiet.failed, 0);
        }
    }
}

// A record of an older build names no pictures: its article still arrives whole, and a device of
// this build that sent the pictures teaches the record their names again.
TEST_F(ContentFileSyncTest, AnOlderRecordThatNamesNoPicturesStillSyncs)
{
    std::unique_ptr<Library> a = library(u"a"_s);
    std::unique_ptr<Library> b = library(u"b"_s);
    const QString id = u"older"_s;
    a->add({.id = id, .images = {u"01.png"_s}});
    ASSERT_EQ(a->pass(startRun()).pushed, 1);
    const ArticleWireCodec codec(clock_);
    Json older = codec.encode(a->row(id));
    ASSERT_TRUE(older.contains("imageHashes"));
    older.erase("imageHashes");
    b->add({.id = id, .withContent = false, .contentSynced = true, .localContentVersion = 0});
    ArticleRecordStore store(b->database, clock_);
    EXPECT_TRUE(runTask(store.persistRemote(*codec.decode(older, u"etag"_s, std::nullopt), 3)));
    EXPECT_FALSE(b->row(id).imageHashes);
    EXPECT_EQ(b->pass(startRun()).pulled, 1);
    EXPECT_EQ(bytesOf(b->articleFile(id, u"images/01.png"_s)),
              bytesOf(a->articleFile(id, u"images/01.png"_s)));

    runTask(a->database.execute(u"UPDATE articles SET sync_status = 'synced' WHERE id = ?"_s, {id}));
    ArticleRecordStore storeOfA(a->database, clock_);
    const ArticleRow named = a->row(id);
    EXPECT_TRUE(
        runTask(storeOfA.persistRemote(*codec.decode(older, u"etag2"_s, std::nullopt), named.revision)));
    EXPECT_EQ(a->row(id).imageHashes, named.imageHashes);
    EXPECT_EQ(a->row(id).syncStatus, u"pending"_s);
}

// The same on S3 (the emulator behind the fault proxy): a picture a full storage refused keeps its
// article unsent, the pass says why, and the next pass sends it whole, for the other library to fetch.
TEST(ContentFileSyncS3, APictureAFullStorageRefusedIsSentByTheNextPass)
{
    S3rverPeer peer;
    ASSERT_TRUE(peer.startError().isEmpty()) << peer.startError().toStdString();
    TempHome home;
    FakeClock clock;
    bool faulty = true;
    DavFaultProxy proxy(QUrl(peer.endpoint()), [&faulty](const RawHttpRequest& request, int) {
        return faulty && request.method == "PUT" && request.path.contains("/images/")
                   ? DavFault::InsufficientStorage
                   : DavFault::None;
    });
    Json fields = peer.credential().fields();
    fields["endpoint"] = proxy.urlFor(QUrl(peer.endpoint())).toStdString();
    const CloudCredential credential(u"s3"_s, fields);
    CloudBackendMakers makers;
    // Signed with the real time: the emulator refuses requests from far in the past.
    registerS3Backend(makers, peer.network(), Clock::system());
    const auto pass = [](Library& library) {
        return library.pass(SyncDiagnostics::startRun(u"s3"_s, u"linux"_s, u"手动"_s));
    };

    Library a(home.makeFolder(u"a"_s), clock, makers);
    runTask(a.sync->bindCredential(credential));
    a.add({.id = u"s3pic"_s, .images = {u"01.png"_s, u"02.png"_s, u"x%2Fy.png"_s, u"a #b?+%20图.png"_s}});
    const ContentFileSyncOutcome refused = pass(a);
    EXPECT_EQ(refused.failed, 1);
    EXPECT_EQ(refused.pushed, 0);
    EXPECT_FALSE(a.row(u"s3pic"_s).contentSynced);
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->contains(u"云端存储空间已满"_s)) << refused.error->toStdString();

    faulty = false;
    EXPECT_EQ(pass(a).pushed, 1);
    EXPECT_TRUE(a.row(u"s3pic"_s).contentSynced);
    Library b(home.makeFolder(u"b"_s), clock, makers);
    runTask(b.sync->bindCredential(credential));
    b.add({.id = u"s3pic"_s, .withContent = false, .contentSynced = true, .localContentVersion = 0});
    EXPECT_EQ(pass(b).pulled, 1);
    for (const QString& file : {u"content.md"_s, u"images/01.png"_s, u"images/02.png"_s,
                                u"images/x%2Fy.png"_s, u"images/a #b?+%20图.png"_s})
        EXPECT_EQ(bytesOf(b.articleFile(u"s3pic"_s, file)), bytesOf(a.articleFile(u"s3pic"_s, file)))
            << file.toStdString();
}

TEST_F(ContentFileSyncTest, AnOlderTextSentAgainAfterAMoveGivesWayToTheNewerOne)
{
    std::unique_ptr<Library> a = library(u"a"_s);
    std::unique_ptr<Library> b = library(u"b"_s);
    anOlderTextSentAgainFirstGivesWayToTheNewerOne(*a, *b, clock_);
    EXPECT_EQ(bytesOf(remote(u"race"_s, u"content.md"_s)), QByteArray("A 的新正文\n"));
}

// The same on S3, whose emulator honours no conditional write.
TEST(ContentFileSyncS3, AnOlderTextSentAgainAfterAMoveGivesWayToTheNewerOne)
{
    S3rverPeer peer;
    ASSERT_TRUE(peer.startError().isEmpty()) << peer.startError().toStdString();
    TempHome home;
    FakeClock clock;
    CloudBackendMakers makers;
    // Signed with the real time: the emulator refuses requests from far in the past.
    registerS3Backend(makers, peer.network(), Clock::system());
    Library a(home.makeFolder(u"a"_s), clock, makers);
    Library b(home.makeFolder(u"b"_s), clock, makers);
    for (Library* library : {&a, &b})
        runTask(library->sync->bindCredential(peer.credential()));
    anOlderTextSentAgainFirstGivesWayToTheNewerOne(a, b, clock);
}

// Texts the records say are stored but the storage no longer lists (its "content" folder lost, or
// another storage that never had them) go up again from the device that holds them.
TEST_F(ContentFileSyncTest, TextsTheStorageNoLongerListsAreSentAgain)
{
    std::unique_ptr<Library> a = library(u"a"_s);
    a->add({.id = u"kept"_s, .images = {u"01.png"_s}});
    a->add({.id = u"lost"_s, .images = {u"01.png"_s}});
    ASSERT_EQ(a->pass(startRun()).pushed, 2);
    const int pushedCalls = a->pushedCalls;
    const qint64 revision = a->row(u"lost"_s).revision;

    ASSERT_TRUE(QDir(remote(u"lost"_s)).removeRecursively());
    const ContentFileSyncOutcome again = a->pass(startRun());
    EXPECT_EQ(again.pushed, 1);
    EXPECT_EQ(again.failed, 0);
    EXPECT_EQ(filesUnder(remote(u"lost"_s)), (QStringList{u"content.md"_s, u"images/01.png"_s}));
    // The record already says the text is stored: it does not change.
    EXPECT_EQ(a->row(u"lost"_s).revision, revision);
    EXPECT_EQ(a->pushedCalls, pushedCalls);
    const QList<SyncDiagEvent> pushes = decisions(u"push"_s);
    ASSERT_FALSE(pushes.isEmpty());
    EXPECT_EQ(pushes.back().data["reason"], "content_missing_remotely");

    ASSERT_TRUE(QDir(remote(QString())).removeRecursively());
    EXPECT_EQ(a->pass(startRun()).pushed, 2);
    EXPECT_EQ(a->pass(startRun()).pushed, 0);
}

TEST_F(ContentFileSyncTest, CallsDuringAPassGiveExactlyOneMorePass)
{
    std::unique_ptr<Library> a = library(u"a"_s);
    a->add({.id = u"first"_s});
    const SyncRunContext run = startRun();
    QCoro::Task<ContentFileSyncOutcome> pass = a->sync->runSerialized(run);
    // Added after the pass selected its rows: only a later pass sends it.
    a->add({.id = u"later"_s});
    for (int call = 0; call < 3; ++call) {
        const ContentFileSyncOutcome during = runTask(a->sync->runSerialized(run));
        EXPECT_EQ(during.pushed + during.pulled + during.failed, 0);
    }
    const ContentFileSyncOutcome outcome = runTask(std::move(pass));
    EXPECT_EQ(outcome.pushed, 1);
    ASSERT_TRUE(waitFor([&] { return a->row(u"later"_s).contentSynced && !a->sync->isRunning(); }));
    EXPECT_EQ(a->pushedCalls, 2);
    // The follow-up pass had no run: it reported no decisions and no stage of its own.
    EXPECT_EQ(decisions(u"push"_s).size(), 1);
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_FALSE(a->sync->isRunning());
}

TEST_F(ContentFileSyncTest, AFailedBindingMovesNothingAndSaysWhy)
{
    CloudBackendMakers none;
    Library a(home_.makeFolder(u"a"_s), clock_, none);
    a.add({.id = u"saved"_s});
    EXPECT_ANY_THROW(runTask(a.sync->bindCredential(credential())));
    for (int pass = 0; pass < 2; ++pass) {
        const ContentFileSyncOutcome outcome = a.pass(startRun());
        EXPECT_EQ(outcome.pushed + outcome.pulled + outcome.failed, 0);
    }
    EXPECT_EQ(logged("await bindCredential failed: ").size(), 2);
    EXPECT_FALSE(a.row(u"saved"_s).contentSynced);
}

TEST_F(ContentFileSyncTest, AChangeDuringACopyIsNeitherLostNorOverwritten)
{
    // Each library's edit lands while its copy is on the wire, as the library writes it: the file
    // first, then both versions raised with the content not synced.
    std::unique_ptr<Library> a;
    std::unique_ptr<Library> b;
    std::vector<QCoro::Task<int>> edits;
    auto editOnce = [&edits](Library& library, QByteArray method, QByteArray text) {
        return [&library, &edits, method, text, fired = false](const RawHttpRequest& request, int) mutable {
            if (!fired && request.method == method && request.path.endsWith("/edited/content.md")) {
                fired = true;
                putFile(library.articleFile(u"edited"_s, u"content.md"_s), text);
                edits.push_back(library.database.execute(
                    u"UPDATE articles SET content_version = content_version + 1, "
                    "local_content_version = content_version + 1, content_synced = 0 WHERE id = 'edited'"_s));
            }
            return DavFault::None;
        };
    };
    a = library(u"a"_s);
    DavFaultProxy upload(QUrl(sharedServer_->serverUrl()), editOnce(*a, "PUT", "A 上传时刚改的正文"));
    runTask(a->sync->bindCredential(credential(upload.urlFor(QUrl(sharedServer_->serverUrl())))));
    a->add({.id = u"edited"_s});
    EXPECT_EQ(a->pass(startRun()).pushed, 0);
    ASSERT_TRUE(waitFor([&] { return edits.size() == 1; }));
    runTask(std::move(edits.back()));
    EXPECT_FALSE(a->row(u"edited"_s).contentSynced);
    EXPECT_EQ(a->row(u"edited"_s).contentVersion, 2);
    // The newer text goes with the next pass.
    EXPECT_EQ(a->pass(startRun()).pushed, 1);
    EXPECT_EQ(bytesOf(remote(u"edited"_s, u"content.md"_s)), QByteArray("A 上传时刚改的正文"));

    b = library(u"b"_s);
    DavFaultProxy download(QUrl(sharedServer_->serverUrl()), editOnce(*b, "GET", "B 下载时刚改的正文"));
    runTask(b->sync->bindCredential(credential(download.urlFor(QUrl(sharedServer_->serverUrl())))));
    b->add({.id = u"edited"_s, .contentSynced = true, .contentVersion = 2, .localContentVersion = 1});
    putFile(b->articleFile(u"edited"_s, u"content.md"_s), "旧正文");
    const ContentFileSyncOutcome outcome = b->pass(startRun());
    EXPECT_EQ(outcome.pulled + outcome.failed, 0);
    ASSERT_EQ(edits.size(), 2u);
    runTask(std::move(edits.back()));
    EXPECT_EQ(bytesOf(b->articleFile(u"edited"_s, u"content.md"_s)), QByteArray("B 下载时刚改的正文"));
    EXPECT_EQ(b->row(u"edited"_s).localContentVersion, 3);
}

// A WebDAV server answering the listing of one article's images with names no real server would
// hold, and every file with its own path as content.
class ContentFileSyncNamesTest : public testing::Test {
protected:
    static RawHttpReply answer(const RawHttpRequest& request)
    {
        const QByteArray folder = "/TvContent/content/a1/images/";
        if (request.method == "GET")
            return {200, request.path, {}};
        if (request.method != "PROPFIND" || request.path != folder)
            return {404, {}, {}};
        QByteArray body = R"(<?xml version="1.0"?><d:multistatus xmlns:d="DAV:">)";
        for (const QByteArray& name :
             {QByteArray(), QByteArray("ok.png"), QByteArray("%2E%2E"), QByteArray(".."), QByteArray("a%2Fb"),
              QByteArray("a%252Fb"), QByteArray("x%01y.png"), QByteArray("new%0Aline.png"),
              QByteArray("back%5Cslash.png")})
            body += "<d:response><d:href>" + folder + name +
                    "</d:href><d:propstat><d:prop><d:getetag>\"1\"</d:getetag></d:prop>"
                    "<d:status>HTTP/1.1 200 OK</d:status></d:propstat></d:response>";
        body += "</d:multistatus>";
        return {207, body, {}};
    }

    void SetUp() override { registerWebDavBackend(makers_, network_, clock_); }

    TempHome home_;
    FakeClock clock_;
    QNetworkAccessManager network_;
    CloudBackendMakers makers_;
    RawHttpFake server_{&ContentFileSyncNamesTest::answer};
};

TEST_F(ContentFileSyncNamesTest, RemoteImageNamesThatAreNoPlainFileNamesAreNotWritten)
{
    for (const QString& name : {u".."_s, u"."_s, u"a/b"_s, u"x\u0001y"_s, u"x\u007fy"_s, u"x\u0085y"_s,
                                u"a\\b"_s, u"nul\u0000"_s, u""_s})
        EXPECT_FALSE(ContentFileDisk::isSafeRemoteImageName(name)) << name.toStdString();
    // Names arrive decoded once: an escape left in one is part of the name, never a path.
    for (const QString& name :
         {u"01.png"_s, u"图 1.jpg"_s, u"a%20b.png"_s, u".hidden"_s, u"a%2Fb"_s, u"%2E%2E"_s, u"a%5Cb"_s})
        EXPECT_TRUE(ContentFileDisk::isSafeRemoteImageName(name)) << name.toStdString();

    Library library(home_.makeFolder(u"b"_s), clock_, makers_);
    runTask(library.sync->bindCredential(webDavCredential(server_.url(), u"u"_s, u"p"_s)));
    library.add({.id = u"a1"_s, .withContent = false, .contentSynced = true, .localContentVersion = 0});
    const ContentFileSyncOutcome outcome = runTask(library.sync->run(std::nullopt));
    EXPECT_EQ(outcome.pulled, 1);
    // Nothing landed anywhere else in the library's folder either.
    QStringList files = filesUnder(home_.path() + u"/b"_s);
    files.removeIf([](const QString& file) { return file.startsWith(u"content.sqlite"_s); });
    EXPECT_EQ(files, (QStringList{u"data/articles/a1/content.md"_s, u"data/articles/a1/images/a%2Fb"_s,
                                  u"data/articles/a1/images/ok.png"_s}));
    QList<QByteArray> fetched;
    for (const RawHttpRequest& request : server_.requests()) {
        if (request.method == "GET")
            fetched.append(request.path);
    }
    EXPECT_EQ(fetched,
              (QList<QByteArray>{"/TvContent/content/a1/content.md", "/TvContent/content/a1/images/ok.png",
                                 "/TvContent/content/a1/images/a%252Fb"}));
}
