// Seeded randomised scenarios: two devices, one in Shanghai and one in Los Angeles, save the same
// link while offline and edit the same library, articles (their texts too, each edit bringing a
// picture, edited on one device only, some articles purged), collections and annotations alike,
// and sync through a fault proxy in front of a real Apache WebDAV server (500, 503, 507, 401 and
// 429 storms on records, texts and pictures alike, dropped connections, cut replies, listings
// answered empty, a device run as a process of its own and killed at a seeded point in its runs,
// then started again from its folder). At a seeded round the devices move, one after the other, to
// another folder of the server. Once the faults stop and the devices have synced in turn until a
// round moves nothing, both libraries must hold the same records and the new storage one file per
// record, and every live article's text and images are the same bytes on both; the one link is
// one article.
#include "app/features/settings/app_settings.h"
#include "app/features/sync/annotation_bundle_store.h"
#include "tests/account/cloud/apache_suite_test.h"
#include "tests/account/cloud/dav_fault_proxy.h"
#include "tests/account/cloud/dav_test_server.h"
#include "tests/app/features/sync/sync_device.h"
#include "tests/support/fake_clock.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/time_zone.h"
#include "tests/support/wait_for.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTimer>
#include <gtest/gtest.h>
#include <httplib.h>
#include <random>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Each device's time zone (POSIX texts): its edits and runs happen there.
constexpr const char* kZoneOf[] = {"CST-8", "PST8PDT,M3.2.0,M11.1.0"};

// The fault of request `number` under `seed`, the same on every run of the seed.
DavFault seededFault(quint32 seed, int number)
{
    std::mt19937 draw(seed * 7919u + quint32(number));
    const int roll = int(draw() % 100);
    if (roll < 8)
        return DavFault::ServiceUnavailable;
    if (roll < 16)
        return DavFault::TooManyRequests;
    if (roll < 20)
        return DavFault::Drop;
    if (roll < 24)
        return DavFault::CutReply;
    if (roll < 27)
        return DavFault::EmptyListing;
    if (roll < 29)
        return DavFault::ServerError;
    if (roll < 31)
        return DavFault::InsufficientStorage;
    if (roll < 32)
        return DavFault::Unauthorized;
    return DavFault::None;
}

class Scenario {
public:
    // `annotationShare`: the percentage of the edits that change annotations.
    Scenario(quint32 seed, const TempHome& home, DavTestServer& server, FakeClock& clock, int annotationShare)
        : seed_(seed)
        , annotationShare_(annotationShare)
        , random_(seed)
        , home_(home)
        , server_(server)
        , clock_(clock)
        , proxy_(QUrl(server.serverUrl()), [this](const RawHttpRequest&, int number) {
            return faultsOn_ ? seededFault(seed_, number) : DavFault::None;
        })
    {
        server.makeShareFolder(folderOf(false));
        server.makeShareFolder(folderOf(true));
        // Each picture's bytes name it, so a picture that went to the wrong place shows.
        pictures_.on("GET", R"(/pic-[0-9-]+\.png)",
                     [](const httplib::Request& request, httplib::Response& response) {
                         response.set_content("\x89PNG\r\n\x1a\n" + request.path, "image/png");
                     });
        for (const QString& name : {u"a"_s, u"b"_s})
            devices_.push_back(startDevice(name));
    }

    void run(int rounds)
    {
        // The same link saved on both devices before either synced.
        for (int device : {0, 1}) {
            inZoneOf(device);
            runTask(devices_[device]->articles().saveFromUrl(
                sameLink() + (device == 0 ? u"?from=timeline"_s : QString())));
        }
        if (annotationShare_ > 50) {
            // Articles to annotate on both devices from the start.
            inZoneOf(0);
            for (int i = 0; i < 2; ++i) {
                const QString title = u"文章-%1-起始-%2"_s.arg(seed_).arg(i);
                runTask(devices_[0]->articles().saveManual(title, u"正文"_s));
                createdTitles_.append(title);
            }
            for (int device : {0, 1})
                sync(device);
        }
        faultsOn_ = true;
        const int killRound = int(random_() % quint32(rounds));
        // Drawn apart from the edits' sequence, so that each seed keeps its edits.
        const int moveRound = int((seed_ * 5u + 3u) % quint32(rounds));
        for (int round = 0; round < rounds; ++round) {
            if (round == moveRound)
                moveStorage(int(seed_ % 2));
            if (round == moveRound + 1)
                moveStorage(1 - int(seed_ % 2));
            const int edits = 1 + int(random_() % 4);
            for (int i = 0; i < edits; ++i)
                edit(int(random_() % 2), round * 10 + i);
            if (round == killRound)
                runAsProcessAndKill(int(random_() % 2));
            for (int device : order())
                sync(device);
        }
        for (int device : {0, 1}) {
            if (!moved_[device])
                moveStorage(device);
        }
        faultsOn_ = false;
    }

    QString sameLink() const { return u"https://example.com/same-link-%1"_s.arg(seed_); }

    // Both devices started again from their folders: a download that failed is tried again only
    // by a new instance.
    void restart()
    {
        for (const QString& name : {u"a"_s, u"b"_s}) {
            const int index = name == u"a"_s ? 0 : 1;
            stop(index);
            devices_[index] = startDevice(name);
        }
    }

    // Syncs in turn until a round (both devices) moves nothing and fails nothing; false when it
    // never settles. The follow-up runs a device starts on its own count as well: one may move a
    // record while the other device's run of the round is already over.
    bool settle()
    {
        for (int round = 0; round < 12; ++round) {
            waitUntilIdle();
            const QList<qint64> movedBefore = lastMovingRuns();
            bool quiet = true;
            for (int device : {0, 1}) {
                // A run of its own still going would answer the call as busy.
                waitUntilIdle();
                inZoneOf(device);
                const std::optional<SyncGateway::Outcome> outcome = syncAdvancing(*devices_[device], clock_);
                if (!outcome || outcome->error || outcome->pulled + outcome->pushed > 0)
                    quiet = false;
            }
            waitUntilIdle();
            if (quiet && lastMovingRuns() == movedBefore)
                return true;
        }
        return false;
    }

    SyncDevice& device(int index) { return *devices_[index]; }
    const QStringList& createdArticles() const { return createdTitles_; }
    bool madeAnnotations() const { return !madeHighlights_.isEmpty() || !madeArticleNotes_.isEmpty(); }
    // The highlights and article notes made on either side, but those of articles purged since.
    QStringList createdAnnotations()
    {
        QStringList made;
        for (const Highlight& highlight : std::as_const(madeHighlights_)) {
            if (!isPurged(highlight.articleId))
                made.append(highlight.id);
        }
        for (auto note = madeArticleNotes_.cbegin(); note != madeArticleNotes_.cend(); ++note) {
            if (!isPurged(note.value()))
                made.append(note.key());
        }
        return made;
    }
    // The record files in the storage's folder of `kind` ("articles", "collections").
    QStringList remoteFiles(const QString& kind) const
    {
        return QDir(server_.sharePath() + u'/' + shareFolder() + u"/TvContent/"_s + kind)
            .entryList(QDir::Files);
    }

    // Whether the article was purged (on the first device; the devices agree once settled).
    bool isPurged(const QString& articleId)
    {
        return !runTask(devices_[0]->database().query(
                            u"SELECT 1 FROM articles WHERE id = ? AND is_removed = 1 AND status < 0"_s,
                            std::vector<SqlValue>{articleId}))
                    .empty();
    }

    // The annotation bundle of an article as the storage holds it.
    std::optional<ArticleAnnotationsBundle> remoteAnnotations(const QString& articleId) const
    {
        QFile file(server_.sharePath() + u'/' + shareFolder() + u"/TvContent/annotations/"_s + articleId +
                   u".json"_s);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return ArticleAnnotationsBundle::fromJson(Json::parse(file.readAll().toStdString()));
    }

private:
    void inZoneOf(int device) { TimeZone::set(kZoneOf[device]); }

    void sync(int device)
    {
        inZoneOf(device);
        (void)syncAdvancing(*devices_[device], clock_);
    }

    std::unique_ptr<SyncDevice> startDevice(const QString& name)
    {
        auto device =
            std::make_unique<SyncDevice>(home_.makeFolder(u"s%1-%2"_s.arg(seed_).arg(name)), clock_);
        device->app().preferences().setBool(AppSettings::kAutoSyncKey, false);
        const QString url = deviceUrl(name == u"a"_s ? 0 : 1);
        device->lifecycle().onCloudCredentialApplied(
            webDavCredential(url, server_.username(), server_.password()));
        return device;
    }

    // Closes a device once the run it may have started on its own (the one that follows pushed
    // files) has ended: the record engines of a run still in flight would resume into services
    // already gone.
    void stop(int index)
    {
        EXPECT_TRUE(driveUntil(clock_, [&] { return !devices_[index]->lifecycle().isBusy(); }));
        devices_[index].reset();
        waitForPostedEvents();
    }

    // The user points the device at another folder of the server, with or without a run of it in
    // flight; the other device follows later.
    void moveStorage(int index)
    {
        moved_[index] = true;
        devices_[index]->lifecycle().onCloudCredentialApplied(
            webDavCredential(deviceUrl(index), server_.username(), server_.password()));
    }

    void waitUntilIdle()
    {
        EXPECT_TRUE(driveUntil(clock_, [&] {
            return !devices_[0]->lifecycle().isBusy() && !devices_[1]->lifecycle().isBusy();
        }));
    }

    // Per device, the newest run in its history that moved or failed anything.
    QList<qint64> lastMovingRuns()
    {
        QList<qint64> ids;
        for (const auto& device : devices_)
            ids.append(
                runTask(device->database().query(u"SELECT COALESCE(MAX(id), 0) AS n FROM sync_sessions "
                                                 "WHERE pulled + pushed > 0 OR success = 0"_s))
                    .front()
                    .integer(u"n"));
        return ids;
    }

    std::vector<int> order() { return random_() % 2 ? std::vector<int>{0, 1} : std::vector<int>{1, 0}; }

    QStringList idsOf(SyncDevice& device, const QString& sql)
    {
        QStringList ids;
        for (const SqlRow& row : runTask(device.database().query(sql)))
            ids.append(row.text(u"id"));
        return ids;
    }

    QString pick(const QStringList& ids)
    {
        return ids.isEmpty() ? QString() : ids[int(random_() % ids.size())];
    }

    // One seeded change on one device; a change the library refuses (a link to a deleted
    // collection, say) is left out.
    void edit(int index, int step)
    {
        clock_.advance(std::chrono::milliseconds(700 + random_() % 2000));
        inZoneOf(index);
        SyncDevice& device = *devices_[index];
        ArticleRepository& library = device.articles();
        CollectionStore& collections = device.collections();
        const QString live = pick(idsOf(device, u"SELECT id FROM articles WHERE is_removed = 0"_s));
        const QString removed = pick(idsOf(device, u"SELECT id FROM articles WHERE is_removed = 1"_s));
        const QString collection = pick(idsOf(device, u"SELECT id FROM collections WHERE is_removed = 0"_s));
        try {
            if (int(random_() % 100) < annotationShare_) {
                editAnnotations(device, live, step);
                return;
            }
            switch (random_() % 12) {
            case 0:
            case 1: {
                const QString title = u"文章-%1-%2"_s.arg(seed_).arg(step);
                runTask(library.saveManual(title, u"正文"_s));
                createdTitles_.append(title);
                break;
            }
            case 2:
                if (!live.isEmpty())
                    runTask(library.toggleStar(live));
                break;
            case 3:
                if (!live.isEmpty())
                    runTask(library.updateStatus(live, random_() % 2 ? ArticleStatus::Read
                                                                     : ArticleStatus::Reading));
                break;
            case 4:
                if (!live.isEmpty())
                    runTask(library.deleteArticle(live));
                else if (!removed.isEmpty())
                    (void)runTask(library.restore(removed));
                break;
            case 5:
                (void)runTask(collections.createCollection(u"合集-%1-%2"_s.arg(seed_).arg(step)));
                break;
            case 6:
                if (!live.isEmpty() && !collection.isEmpty())
                    runTask(collections.addToCollection(live, collection));
                break;
            case 7:
                if (!collection.isEmpty())
                    runTask(collections.renameCollection(collection, u"改名-%1"_s.arg(step), QString()));
                break;
            case 11:
                if (!live.isEmpty()) {
                    runTask(library.deleteArticle(live));
                    runTask(device.recycleBin().purge(live));
                }
                break;
            case 9:
            case 10:
                // Texts change on one device only: the version counter cannot order two edits
                // of one article made on both sides before either synced.
                if (!live.isEmpty() && index == int(seed_ % 2)) {
                    const QString picture =
                        pictures_.url(u"/pic-%1-%2.png"_s.arg(seed_).arg(step)).toString();
                    (void)runTask(library.updateContent(
                        live, u"正文 %1-%2\n\n![](%3)\n"_s.arg(seed_).arg(step).arg(picture)));
                }
                break;
            default:
                if (!collection.isEmpty())
                    runTask(collections.deleteCollection(collection));
                break;
            }
        } catch (const std::exception&) {
        }
    }

    // One seeded change of the annotations: a highlight added with a thought and an AI thread, a
    // highlight's colour and thoughts edited, a highlight removed or restored, an article note
    // added, edited or deleted. Edits of the same records on both devices meet in the merge.
    void editAnnotations(SyncDevice& device, const QString& live, int step)
    {
        AnnotationStore& library = device.annotationStore();
        const QString highlightId =
            pick(idsOf(device, u"SELECT id FROM highlights WHERE is_removed = 0 ORDER BY id"_s));
        const QString removedHighlight =
            pick(idsOf(device, u"SELECT id FROM highlights WHERE is_removed = 1 ORDER BY id"_s));
        const QString noteId =
            pick(idsOf(device, u"SELECT id FROM article_notes WHERE is_removed = 0 ORDER BY id"_s));
        switch (random_() % 6) {
        case 0:
            if (!live.isEmpty()) {
                Highlight highlight;
                highlight.id = library.newHighlightId();
                highlight.quote = u"划线-%1"_s.arg(step);
                highlight.createdAt = clock_.now();
                highlight.notes = {HighlightNote{.id = library.newHighlightNoteId(),
                                                 .content = u"想法-%1"_s.arg(step),
                                                 .createdAt = clock_.now()}};
                if (random_() % 2) {
                    AiThread thread;
                    thread.id = library.newAiThreadId();
                    thread.createdAt = clock_.now();
                    thread.messages = {
                        AiMessage{.role = AiRole::User, .content = u"问-%1"_s.arg(step), .at = clock_.now()}};
                    highlight.aiThreads = {thread};
                }
                const Highlight added = runTask(library.addHighlight(live, highlight));
                madeHighlights_.insert(added.id, added);
            }
            break;
        case 1:
            if (const std::optional<Highlight> found = liveHighlight(device, highlightId)) {
                Highlight changed = *found;
                changed.color = random_() % 2 ? HighlightColor::Blue : HighlightColor::Yellow;
                if (!changed.notes.isEmpty() && random_() % 2)
                    changed.notes[0].content = u"改写-%1"_s.arg(step);
                else
                    changed.notes.append(HighlightNote{.id = library.newHighlightNoteId(),
                                                       .content = u"补充-%1"_s.arg(step),
                                                       .createdAt = clock_.now()});
                (void)runTask(library.updateHighlight(changed));
            }
            break;
        case 2:
            if (!highlightId.isEmpty())
                runTask(library.removeHighlight(highlightId));
            break;
        case 3:
            if (madeHighlights_.contains(removedHighlight)) {
                const Highlight& again = madeHighlights_[removedHighlight];
                (void)runTask(library.addHighlight(again.articleId, again));
            }
            break;
        case 4:
            if (!live.isEmpty()) {
                const ArticleNote note = runTask(library.addArticleNote(live, u"笔记-%1"_s.arg(step)));
                madeArticleNotes_.insert(note.id, live);
            }
            break;
        default:
            if (noteId.isEmpty())
                break;
            if (random_() % 2)
                runTask(library.updateArticleNote(noteId, u"笔记改-%1"_s.arg(step)));
            else
                runTask(library.deleteArticleNote(noteId));
            break;
        }
    }

    std::optional<Highlight> liveHighlight(SyncDevice& device, const QString& id)
    {
        if (id.isEmpty())
            return std::nullopt;
        const std::vector<SqlRow> rows = runTask(device.database().query(
            u"SELECT article_id FROM highlights WHERE id = ?"_s, std::vector<SqlValue>{id}));
        if (rows.empty())
            return std::nullopt;
        for (const Highlight& highlight :
             runTask(device.annotationStore().highlightsOf(rows.front().text(u"article_id")))) {
            if (highlight.id == id)
                return highlight;
        }
        return std::nullopt;
    }

    // Runs the device as a process of its own over its folder and kills it (SIGKILL) after a
    // seeded number of storage requests, in the middle of its runs; then starts it again here
    // from what the killed process left in its folder.
    void runAsProcessAndKill(int index)
    {
        const QString name = index == 0 ? u"a"_s : u"b"_s;
        stop(index);
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"LUMORA_SYNC_DEVICE_FOLDER"_s, deviceFolder(name));
        environment.insert(u"LUMORA_SYNC_DEVICE_URL"_s, deviceUrl(index));
        environment.insert(u"LUMORA_SYNC_DEVICE_USER"_s, server_.username());
        environment.insert(u"LUMORA_SYNC_DEVICE_PASSWORD"_s, server_.password());
        environment.insert(u"TZ"_s, QString::fromLatin1(kZoneOf[index]));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        const int cutAfter = proxy_.requestCount() + 1 + int(random_() % 12);
        process.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=SyncDeviceProcess.*"_s});
        ASSERT_TRUE(process.waitForStarted());
        EXPECT_TRUE(driveUntil(clock_, [&] {
            return proxy_.requestCount() >= cutAfter || process.state() == QProcess::NotRunning;
        }));
        EXPECT_EQ(process.state(), QProcess::Running) << "the device process ended by itself";
        process.kill();
        process.waitForFinished();
        devices_[index] = startDevice(name);
    }

    QString deviceFolder(const QString& name) const
    {
        return home_.makeFolder(u"s%1-%2"_s.arg(seed_).arg(name));
    }
    QString deviceUrl(int index) const
    {
        return proxy_.urlFor(QUrl(server_.serverUrl())) + folderOf(moved_[index]) + u'/';
    }
    // Each scenario starts from an empty storage of its own, and moves to another empty one.
    QString folderOf(bool moved) const
    {
        return u"s%1-%2%3"_s.arg(seed_).arg(annotationShare_).arg(moved ? u"-moved"_s : QString());
    }
    // Where both devices are once the scenario has run.
    QString shareFolder() const { return folderOf(true); }

    // Put back when the scenario ends.
    TimeZone zone_{kZoneOf[0]};
    quint32 seed_;
    int annotationShare_;
    std::mt19937 random_;
    const TempHome& home_;
    DavTestServer& server_;
    FakeClock& clock_;
    bool faultsOn_ = false;
    bool moved_[2] = {false, false};
    FakeHttpServer pictures_;
    DavFaultProxy proxy_;
    std::vector<std::unique_ptr<SyncDevice>> devices_;
    QStringList createdTitles_;
    QMap<QString, Highlight> madeHighlights_;
    // Article note id → its article.
    QMap<QString, QString> madeArticleNotes_;
};

// Every article's annotation bundle as the device's database builds it.
QMap<QString, ArticleAnnotationsBundle> annotationBundles(SyncDevice& device)
{
    QMap<QString, ArticleAnnotationsBundle> bundles;
    AnnotationBundleStore store(device.database());
    for (const AnnotationSyncStateRow& row :
         runTask(device.database().select(device.database().articleAnnotationSyncStates())))
        bundles.insert(row.articleId, runTask(store.loadBundle(row.articleId, row)));
    return bundles;
}

// The annotations of the articles not purged, by article id, those with none left out (a device
// may keep the bookkeeping of an empty bundle the other never had); a purged article's are gone.
QMap<QString, ArticleAnnotationsBundle> liveAnnotations(Scenario& scenario, SyncDevice& device)
{
    QMap<QString, ArticleAnnotationsBundle> bundles = annotationBundles(device);
    for (auto bundle = bundles.begin(); bundle != bundles.end();) {
        if (scenario.isPurged(bundle.key())) {
            EXPECT_TRUE(bundle->isEmpty()) << bundle.key().toStdString();
        }
        if (bundle->isEmpty())
            bundle = bundles.erase(bundle);
        else
            ++bundle;
    }
    return bundles;
}

// The annotations: equal on both devices and in the storage, every highlight and article note made
// on either side present once, tombstones kept; none of a purged article.
void expectAnnotationsAgree(Scenario& scenario)
{
    SyncDevice& a = scenario.device(0);
    SyncDevice& b = scenario.device(1);
    const QMap<QString, ArticleAnnotationsBundle> onA = liveAnnotations(scenario, a);
    const QMap<QString, ArticleAnnotationsBundle> onB = liveAnnotations(scenario, b);
    ASSERT_EQ(onA.keys(), onB.keys());
    QStringList records;
    for (auto bundle = onA.cbegin(); bundle != onA.cend(); ++bundle) {
        EXPECT_EQ(bundle->contentFingerprint(), onB[bundle.key()].contentFingerprint())
            << bundle.key().toStdString();
        if (bundle->isEmpty())
            continue;
        const std::optional<ArticleAnnotationsBundle> stored = scenario.remoteAnnotations(bundle.key());
        ASSERT_TRUE(stored) << bundle.key().toStdString();
        EXPECT_EQ(stored->contentFingerprint(), bundle->contentFingerprint()) << bundle.key().toStdString();
        for (const HighlightWire& highlight : bundle->highlights)
            records.append(highlight.id);
        for (const ArticleNoteWire& note : bundle->articleNotes)
            records.append(note.id);
    }
    for (const QString& made : scenario.createdAnnotations())
        EXPECT_EQ(records.count(made), 1) << made.toStdString();
    // No bundle of a purged article stays in the storage.
    const QStringList remoteBundles = scenario.remoteFiles(u"annotations"_s);
    for (const QString& name : remoteBundles)
        EXPECT_FALSE(scenario.isPurged(name.chopped(5))) << name.toStdString();
    EXPECT_EQ(remoteBundles.size(),
              std::count_if(onA.cbegin(), onA.cend(),
                            [](const ArticleAnnotationsBundle& bundle) { return !bundle.isEmpty(); }));
}

class ContentSyncScenariosTest : public ApacheSuite<testing::TestWithParam<quint32>> {
protected:
    TempHome home_;
    // In UTC: a local time would move with the time zone each device switches to.
    FakeClock clock_{QDateTime(QDate(2026, 1, 15), QTime(10, 0), Qt::UTC)};
};

} // namespace

TEST_P(ContentSyncScenariosTest, BothLibrariesConvergeOnceTheFaultsStop)
{
    if (!sharedServer_)
        GTEST_SKIP() << whyMissing_.toStdString();
    Scenario scenario(GetParam(), home_, *sharedServer_, clock_, 30);
    scenario.run(8);
    scenario.restart();
    ASSERT_TRUE(scenario.settle()) << "the devices never stopped moving records";

    SyncDevice& a = scenario.device(0);
    SyncDevice& b = scenario.device(1);
    const QStringList articles = a.articleState();
    EXPECT_EQ(articles, b.articleState());
    EXPECT_EQ(a.collectionState(), b.collectionState());
    // Nothing lost or doubled: every article saved on either side is on both once, unless it was
    // deleted before it reached the storage the devices share now. Then it is a tombstone no storage
    // holds, on the device that made it, or on both when it was deleted before they moved: a
    // tombstone is not sent to a storage that has no record of it. One article either way.
    const QString shared = articles.join(u'\n');
    for (const QString& title : scenario.createdArticles()) {
        const int copies = int(shared.count(u'|' + title + u'|'));
        const QString sql =
            u"SELECT id FROM articles WHERE title = ? AND is_removed = 1 AND remote_etag IS NULL"_s;
        QSet<QString> unsent;
        for (SyncDevice* device : {&a, &b}) {
            for (const SqlRow& row : runTask(device->database().query(sql, {title})))
                unsent.insert(row.text(u"id"));
        }
        EXPECT_EQ(copies + unsent.size(), 1) << title.toStdString();
    }
    // One remote file per record, tombstones included.
    EXPECT_EQ(scenario.remoteFiles(u"articles"_s).size(), articles.size());
    EXPECT_EQ(scenario.remoteFiles(u"collections"_s).size(), a.collectionState().size());
    // The same text and images on both sides, for every live article either side holds a text of;
    // no file left half-written or anywhere else.
    const QStringList files = liveArticleFiles(a);
    EXPECT_EQ(files.join(u'\n').toStdString(), liveArticleFiles(b).join(u'\n').toStdString());
    const QString liveWithText =
        u"SELECT COUNT(*) AS n FROM articles WHERE is_removed = 0 AND content_path IS NOT NULL"_s;
    EXPECT_GE(files.filter(u"/content.md:"_s).size(),
              runTask(a.database().query(liveWithText)).front().integer(u"n"));
    // The link saved on both devices is one article (unless a seeded edit deleted it).
    for (SyncDevice* device : {&a, &b}) {
        const QString sql = u"SELECT COUNT(*) AS n FROM articles WHERE is_removed = 0 AND url = ?"_s;
        EXPECT_LE(runTask(device->database().query(sql, {scenario.sameLink()})).front().integer(u"n"), 1);
    }

    expectAnnotationsAgree(scenario);
}

// Mostly annotation edits (the same highlights and thoughts changed, removed and restored on both
// devices) under the same faults.
TEST_P(ContentSyncScenariosTest, AnnotationsConvergeOnceTheFaultsStop)
{
    if (!sharedServer_)
        GTEST_SKIP() << whyMissing_.toStdString();
    Scenario scenario(GetParam(), home_, *sharedServer_, clock_, 80);
    scenario.run(10);
    ASSERT_TRUE(scenario.settle()) << "the devices never stopped moving records";
    EXPECT_EQ(scenario.device(0).articleState(), scenario.device(1).articleState());
    EXPECT_TRUE(scenario.madeAnnotations());
    expectAnnotationsAgree(scenario);
    // The faulty runs left no secret of the credential in the diagnostics.
    const std::string password = sharedServer_->password().toStdString();
    for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents())
        EXPECT_EQ(event.toJson().dump().find(password), std::string::npos);
}

// A scenario's device as a process of its own (this binary started again by runAsProcessAndKill):
// syncs over and over until it is killed. Skipped in an ordinary run.
TEST(SyncDeviceProcess, SyncsUntilKilled)
{
    const QString folder = qEnvironmentVariable("LUMORA_SYNC_DEVICE_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as a scenario's device process";
    FakeClock clock;
    SyncDevice device(folder, clock);
    device.app().preferences().setBool(AppSettings::kAutoSyncKey, false);
    device.lifecycle().onCloudCredentialApplied(webDavCredential(
        qEnvironmentVariable("LUMORA_SYNC_DEVICE_URL"), qEnvironmentVariable("LUMORA_SYNC_DEVICE_USER"),
        qEnvironmentVariable("LUMORA_SYNC_DEVICE_PASSWORD")));
    for (int run = 0; run < 1000; ++run)
        (void)syncAdvancing(device, clock);
}

INSTANTIATE_TEST_SUITE_P(Seeds, ContentSyncScenariosTest, testing::Values(1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u));
