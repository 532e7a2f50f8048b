// Sync runs end to end: two libraries ("devices") of the app on one real Apache WebDAV server.
#include "account/src/log/unified_log.h"
#include "app/features/desktop/sidebar/desktop_sidebar_bars.h"
#include "app/features/library/library_change_subscription.h"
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
#include "tests/support/wait_for.h"

#include <QDirIterator>
#include <gtest/gtest.h>
#include <httplib.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The texts the sync bar shows, in the order it showed them.
QStringList barTexts(const QWidget& bar)
{
    QStringList texts;
    for (const QWidget* child : bar.findChildren<QWidget*>()) {
        if (!child->accessibleName().isEmpty())
            texts.append(child->accessibleName());
    }
    return texts;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The files of one article's folder as "relative path: bytes", sorted; empty when it has none.
QStringList articleFiles(const QString& dataFolder, const QString& id)
{
    const QString folder = dataFolder + u"/articles/"_s + id;
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.append(QDir(folder).relativeFilePath(path) + u": "_s +
                     QString::fromLatin1(fileBytes(path).toHex()));
    }
    files.sort();
    return files;
}

class ContentSyncWebDavTest : public ApacheSuiteTest {
protected:
    void SetUp() override
    {
        if (!takeServer())
            GTEST_SKIP() << whyMissing_.toStdString();
        UnifiedLog::resetForTesting(clock_);
        runTask(UnifiedLog::init(u"1.0"_s, u"Lumora"_s));
        SyncDiagnostics::clearForTesting();
        // A storage of this test alone: the records of the tests before have the same ids.
        folder_ = QString::fromUtf8(testing::UnitTest::GetInstance()->current_test_info()->name());
        server_->makeShareFolder(folder_);
        // Requests counted as they are sent: Apache writes its own log behind the replies.
        proxy_ = std::make_unique<DavFaultProxy>(
            QUrl(server_->serverUrl()), [this](const RawHttpRequest& request, int) {
                sent_.append(QString::fromUtf8(request.method + ' ' + request.path));
                return fault_ ? fault_(request) : DavFault::None;
            });
        a_ = std::make_unique<SyncDevice>(home_.makeFolder(u"device-a"_s), clock_);
        b_ = std::make_unique<SyncDevice>(home_.makeFolder(u"device-b"_s), clock_);
    }

    // The storage of this test, or another folder of the same server.
    CloudCredential credential(const QString& folder = {}) const
    {
        return webDavCredential(proxy_->urlFor(QUrl(server_->serverUrl())) +
                                    (folder.isEmpty() ? folder_ : folder) + u'/',
                                server_->username(), server_->password());
    }

    // An article saved on `device` with a text and one picture fetched from `images`.
    Article saveWithPicture(SyncDevice& device, const FakeHttpServer& images, const QString& title)
    {
        ArticleRepository& library = device.articles();
        const Article saved = runTask(library.saveManual(title, u"正文"_s));
        const QString withImage = u"正文\n\n![](%1)\n"_s.arg(images.url(u"/pic.png"_s).toString());
        EXPECT_TRUE(runTask(library.updateContent(saved.id, withImage)));
        return saved;
    }

    static void servePicture(FakeHttpServer& images)
    {
        images.on("GET", "/pic.png", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(std::string("\x89PNG\r\n\x1a\n-fake-image-bytes", 25), "image/png");
        });
    }

    static ArticleRow rowOf(SyncDevice& device, const QString& id)
    {
        return *runTask(device.database().selectFirst(articlesTable(), {.where = Where::eq(u"id"_s, id)}));
    }

    // The article's files in the storage, relative to its folder there, sorted.
    QStringList remoteFiles(const QString& id, const QString& folder = {}) const
    {
        const QString base = server_->sharePath() + u'/' + (folder.isEmpty() ? folder_ : folder) +
                             u"/TvContent/content/"_s + id;
        QStringList files;
        QDirIterator it(base, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files.append(QDir(base).relativeFilePath(it.next()));
        files.sort();
        return files;
    }

    // Lets the automatic run that the last change scheduled start and end.
    void runAutomatically(SyncDevice& device,
                          std::chrono::milliseconds delay = ContentLifecycle::kAutoSyncDelay)
    {
        const size_t before = historyOf(device).size();
        // The run that asked for a follow-up sets its timer as it ends, after its caller heard back.
        ASSERT_TRUE(waitForPostedEvents());
        clock_.advance(delay);
        ASSERT_TRUE(
            waitFor([&] { return !device.lifecycle().isBusy() && historyOf(device).size() > before; }));
    }

    std::vector<SyncSession> historyOf(SyncDevice& device)
    {
        return runTask(device.database().select(device.database().syncSessions()));
    }

    // The password is nowhere: not in the log, the diagnostics, the history or the preferences.
    void expectTheSecretNowhere()
    {
        UnifiedLog::flush();
        UnifiedLog::waitForWritesForTesting();
        const QByteArray secret = server_->password().toUtf8();
        EXPECT_FALSE(everythingUnder(*UnifiedLog::logDirPath()).contains(secret));
        for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents())
            EXPECT_FALSE(QByteArray::fromStdString(event.toJson().dump()).contains(secret));
        for (SyncDevice* device : {a_.get(), b_.get()}) {
            for (const SyncSession& row : historyOf(*device))
                EXPECT_FALSE(row.toString().toUtf8().contains(secret));
            QFile preferences(device->preferencesFile());
            ASSERT_TRUE(preferences.open(QIODevice::ReadOnly));
            EXPECT_FALSE(preferences.readAll().contains(secret));
        }
    }

    TempHome home_;
    FakeClock clock_;
    QString folder_;
    // Every request of the test's devices, "METHOD /path".
    QStringList sent_;
    // What the proxy does with a request; none passes everything on.
    std::function<DavFault(const RawHttpRequest&)> fault_;
    std::unique_ptr<DavFaultProxy> proxy_;
    std::unique_ptr<SyncDevice> a_;
    std::unique_ptr<SyncDevice> b_;
};

} // namespace

TEST_F(ContentSyncWebDavTest, ChangesOnOneDeviceReachTheOtherAndADeletionReachesTheRecycleBin)
{
    ArticleRepository& library = a_->articles();
    CollectionStore& store = a_->collections();
    const Article saved = runTask(library.saveManual(u"同步的文章"_s, u"正文"_s));
    runTask(library.toggleStar(saved.id));
    runTask(library.updateStatus(saved.id, ArticleStatus::Read));
    const Collection collection = runTask(store.createCollection(u"周末读"_s));
    runTask(store.addToCollection(saved.id, collection.id));

    a_->lifecycle().onCloudCredentialApplied(credential());
    DesktopSyncBar bar(a_->app().syncGateway(), a_->app().themes());
    QStringList shown;
    QObject::connect(&a_->app().syncGateway(), &SyncGateway::stateChanged,
                     [&] { shown.append(barTexts(bar)); });
    const std::optional<SyncGateway::Outcome> pushed = a_->syncNow();
    ASSERT_TRUE(pushed);
    EXPECT_FALSE(pushed->error) << pushed->error->toStdString();
    // The article's record, the collection's, and the article's text.
    EXPECT_EQ(pushed->pushed, 3);
    EXPECT_TRUE(shown.contains(u"云同步中…"_s)) << shown.join(u',').toStdString();
    EXPECT_EQ(barTexts(bar).value(0), u"云端已同步"_s);

    // B gets it with its automatic run after the credential applied.
    b_->lifecycle().onCloudCredentialApplied(credential());
    runAutomatically(*b_);
    const std::optional<Article> arrived = runTask(b_->articles().byId(saved.id));
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->title, u"同步的文章"_s);
    EXPECT_TRUE(arrived->starred);
    EXPECT_EQ(arrived->status, ArticleStatus::Read);
    const QList<CollectionOverview> collections = runTask(b_->collections().listCollections());
    ASSERT_EQ(collections.size(), 1);
    EXPECT_EQ(collections[0].collection.name, u"周末读"_s);
    EXPECT_EQ(collections[0].articleCount, 1);
    EXPECT_EQ(b_->articleState(), a_->articleState());
    EXPECT_EQ(b_->collectionState(), a_->collectionState());

    // A deletion on B reaches A's recycle bin.
    runTask(b_->articles().deleteArticle(saved.id));
    runAutomatically(*b_);
    EXPECT_EQ(historyOf(*b_).back().pushed, 1);
    // The root hands A's runs the library's announcement: the screens hear of the pulled row.
    int pulledAnnouncements = 0;
    const LibraryChangeSubscription heard(a_->articles().store(), [&](const LibraryChange& change) {
        pulledAnnouncements += change.pulledBySync ? 1 : 0;
    });
    const std::optional<SyncGateway::Outcome> pulled = a_->syncNow();
    ASSERT_TRUE(pulled);
    EXPECT_EQ(pulled->pulled, 1);
    EXPECT_EQ(pulledAnnouncements, 1);
    const QList<RecycleBinItem> bin = runTask(a_->recycleBin().listRecycleBin());
    ASSERT_EQ(bin.size(), 1);
    EXPECT_EQ(bin[0].article.id, saved.id);
    EXPECT_EQ(a_->articleState(), b_->articleState());

    // A run that moves nothing lists each record folder (articles, collections, annotations) once
    // and asks nothing else.
    const qsizetype logged = sent_.size();
    const std::optional<SyncGateway::Outcome> quiet = a_->syncNow();
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet->pulled + quiet->pushed, 0);
    EXPECT_EQ(pulledAnnouncements, 1);
    EXPECT_EQ(a_->app().syncGateway().phase(), SyncGateway::Phase::Idle);
    const QStringList requests = sent_.mid(logged);
    EXPECT_EQ(requests.size(), 3) << requests.join(u'\n').toStdString();
    for (const QString& request : requests)
        EXPECT_TRUE(request.startsWith(u"PROPFIND"_s)) << request.toStdString();

    expectTheSecretNowhere();
}

namespace {

// Each article's annotation bundle as the device's database builds it, by article id.
QMap<QString, QString> annotationFingerprints(SyncDevice& device)
{
    QMap<QString, QString> prints;
    const std::vector<AnnotationSyncStateRow> rows =
        runTask(device.database().select(device.database().articleAnnotationSyncStates()));
    AnnotationBundleStore store(device.database());
    for (const AnnotationSyncStateRow& row : rows)
        prints.insert(row.articleId, runTask(store.loadBundle(row.articleId, row)).contentFingerprint());
    return prints;
}

QStringList highlightQuotes(const QList<Highlight>& highlights)
{
    QStringList quotes;
    for (const Highlight& highlight : highlights)
        quotes.append(highlight.quote);
    quotes.sort();
    return quotes;
}

Highlight newHighlight(AnnotationStore& library, const QDateTime& now, const QString& quote,
                       const QString& thought)
{
    Highlight highlight;
    highlight.id = library.newHighlightId();
    highlight.quote = quote;
    highlight.percentage = 0.5;
    highlight.createdAt = now;
    if (!thought.isEmpty())
        highlight.notes = {
            HighlightNote{.id = library.newHighlightNoteId(), .content = thought, .createdAt = now}};
    return highlight;
}

} // namespace

TEST_F(ContentSyncWebDavTest, AnnotationsMadeOnBothDevicesMergeAndADeletionArrivesAsRemoved)
{
    const Article article = runTask(a_->articles().saveManual(u"有批注的文章"_s, u"第一段。第二段。"_s));
    a_->lifecycle().onCloudCredentialApplied(credential());
    b_->lifecycle().onCloudCredentialApplied(credential());
    ASSERT_FALSE(a_->syncNow()->error);
    ASSERT_FALSE(b_->syncNow()->error);

    // A: a highlight with a thought and an AI thread; B: a highlight and a note on the article.
    Highlight onA = newHighlight(a_->annotationStore(), clock_.now(), u"第一段"_s, u"A 的想法"_s);
    AiThread thread;
    thread.id = a_->annotationStore().newAiThreadId();
    thread.createdAt = clock_.now();
    thread.model = u"m1"_s;
    thread.messages = {AiMessage{.role = AiRole::User, .content = u"这是什么意思？"_s, .at = clock_.now()}};
    onA.aiThreads = {thread};
    onA = runTask(a_->annotationStore().addHighlight(article.id, onA));
    // Ids are made of milliseconds: the devices share the test's clock, so it moves between them.
    clock_.advance(std::chrono::milliseconds(7));
    const Highlight onB = runTask(b_->annotationStore().addHighlight(
        article.id, newHighlight(b_->annotationStore(), clock_.now(), u"第二段"_s, {})));
    runTask(b_->annotationStore().addArticleNote(article.id, u"B 的全文笔记"_s));
    clock_.advance(std::chrono::milliseconds(5));

    ASSERT_FALSE(a_->syncNow()->error);
    SyncDiagnostics::clearForTesting();
    const std::optional<SyncGateway::Outcome> merged = b_->syncNow();
    ASSERT_TRUE(merged);
    EXPECT_FALSE(merged->error);
    bool mergeSeen = false;
    for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents()) {
        if (event.event == u"sync_decision"_s && event.data["action"] == "merge_both") {
            mergeSeen = true;
            EXPECT_EQ(event.data["hlFromRemote"], 1);
            EXPECT_EQ(event.data["hlFromLocal"], 1);
            EXPECT_EQ(event.data["articleNotesMerged"], 1);
        }
        if (event.event == u"sync_stage_done"_s && event.stage == u"annotations"_s) {
            EXPECT_EQ(event.data["merged"], 1) << event.toJson().dump();
        }
    }
    EXPECT_TRUE(mergeSeen);
    ASSERT_FALSE(a_->syncNow()->error);
    EXPECT_EQ(annotationFingerprints(*a_), annotationFingerprints(*b_));
    EXPECT_EQ(annotationFingerprints(*a_).size(), 1);

    // What the reader on B shows: both highlights, A's thought and thread with it.
    const QList<Highlight> shownOnB = runTask(b_->annotationStore().highlightsOf(article.id));
    EXPECT_EQ(highlightQuotes(shownOnB), (QStringList{u"第一段"_s, u"第二段"_s}));
    for (const Highlight& highlight : shownOnB) {
        if (highlight.id != onA.id)
            continue;
        ASSERT_EQ(highlight.notes.size(), 1);
        EXPECT_EQ(highlight.notes[0].content, u"A 的想法"_s);
        ASSERT_EQ(highlight.aiThreads.size(), 1);
        EXPECT_EQ(highlight.aiThreads[0].messages.value(0).content, u"这是什么意思？"_s);
    }
    EXPECT_EQ(runTask(b_->annotationStore().articleNotesOf(article.id)).size(), 1);

    // A deletion on A reaches B as a removed record.
    clock_.advance(std::chrono::milliseconds(5));
    runTask(a_->annotationStore().removeHighlight(onB.id));
    ASSERT_FALSE(a_->syncNow()->error);
    ASSERT_FALSE(b_->syncNow()->error);
    EXPECT_EQ(highlightQuotes(runTask(b_->annotationStore().highlightsOf(article.id))),
              QStringList{u"第一段"_s});
    const std::vector<SqlRow> tombstone = runTask(b_->database().query(
        u"SELECT is_removed FROM highlights WHERE id = ?"_s, std::vector<SqlValue>{onB.id}));
    ASSERT_EQ(tombstone.size(), 1);
    EXPECT_EQ(tombstone[0].integer(u"is_removed"), 1);
    EXPECT_EQ(annotationFingerprints(*a_), annotationFingerprints(*b_));
    expectTheSecretNowhere();
}

TEST_F(ContentSyncWebDavTest, AnArticlesTextAndImagesReachTheOtherDeviceAndEditsFollow)
{
    FakeHttpServer images;
    images.on("GET", "/pic.png", [](const httplib::Request&, httplib::Response& response) {
        response.set_content(std::string("\x89PNG\r\n\x1a\n-fake-image-bytes", 25), "image/png");
    });
    ArticleRepository& library = a_->articles();
    const Article saved = runTask(library.saveManual(u"带图的文章"_s, u"正文"_s));
    const QString withImage = u"正文\n\n![](%1)\n"_s.arg(images.url(u"/pic.png"_s).toString());
    ASSERT_TRUE(runTask(library.updateContent(saved.id, withImage)));
    const Article binned = runTask(library.saveManual(u"回收站里的"_s, u"不同步的正文"_s));
    runTask(library.deleteArticle(binned.id));
    runTask(a_->database().execute(u"INSERT INTO articles (id, url, title, source, saved_at) VALUES "
                                   "('link-only', 'https://example.com/a', '只有链接', 'generic', 0)"_s));
    const QStringList sent = articleFiles(a_->dataFolder(), saved.id);
    ASSERT_EQ(sent.size(), 2) << sent.join(u'\n').toStdString();

    // A's run sends the files; the run that follows sends the records that now say so.
    a_->lifecycle().onCloudCredentialApplied(credential());
    const std::optional<SyncGateway::Outcome> first = a_->syncNow();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->error);
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    const QString remote = server_->sharePath() + u'/' + folder_ + u"/TvContent/content"_s;
    EXPECT_EQ(QDir(remote).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{saved.id});

    b_->lifecycle().onCloudCredentialApplied(credential());
    runAutomatically(*b_);
    EXPECT_EQ(articleFiles(b_->dataFolder(), saved.id), sent);
    const std::vector<SqlRow> rows = runTask(b_->database().query(
        u"SELECT id, content_path, local_content_version, content_version FROM articles ORDER BY id"_s));
    // The binned article was deleted before its record ever went out: B never hears of it.
    ASSERT_EQ(rows.size(), 2u);
    for (const SqlRow& row : rows) {
        const QString id = row.text(u"id");
        if (id == saved.id) {
            EXPECT_EQ(row.text(u"content_path"), b_->dataFolder() + u"/articles/"_s + id + u"/content.md"_s);
            EXPECT_EQ(row.integer(u"local_content_version"), row.integer(u"content_version"));
        } else {
            EXPECT_TRUE(row.isNull(u"content_path")) << id.toStdString();
            EXPECT_TRUE(articleFiles(b_->dataFolder(), id).isEmpty()) << id.toStdString();
        }
    }

    // An edit on A: B does not send its older files under the newer version it hears of first, and
    // downloads the new text once A's record says the storage holds it.
    const QString edited = u"改过的正文\n"_s;
    ASSERT_TRUE(runTask(library.updateContent(saved.id, edited)));
    ASSERT_TRUE(a_->syncNow());
    const qsizetype before = sent_.size();
    ASSERT_TRUE(b_->syncNow());
    for (const QString& request : sent_.mid(before))
        EXPECT_FALSE(request.startsWith(u"PUT"_s)) << request.toStdString();
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    const std::optional<SyncGateway::Outcome> again = b_->syncNow();
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->error);
    EXPECT_EQ(articleFiles(b_->dataFolder(), saved.id), articleFiles(a_->dataFolder(), saved.id));
    EXPECT_EQ(fileBytes(b_->dataFolder() + u"/articles/"_s + saved.id + u"/content.md"_s), edited.toUtf8());
}

// A full storage refuses the picture: the run says so in the user's words, in its message and in
// the history, the article stays unsent, and the next run brings it across whole.
TEST_F(ContentSyncWebDavTest, APictureAFullStorageRefusedIsSentByTheNextRunAndTheRunSaysWhy)
{
    FakeHttpServer images;
    servePicture(images);
    const Article saved = saveWithPicture(*a_, images, u"图被拒的文章"_s);
    fault_ = [](const RawHttpRequest& request) {
        return request.method == "PUT" && request.path.contains("/images/") ? DavFault::InsufficientStorage
                                                                            : DavFault::None;
    };
    a_->lifecycle().onCloudCredentialApplied(credential());
    const std::optional<SyncGateway::Outcome> refused = a_->syncNow();
    ASSERT_TRUE(refused);
    ASSERT_TRUE(refused->error);
    EXPECT_TRUE(refused->error->startsWith(u"1 篇正文同步失败"_s)) << refused->error->toStdString();
    EXPECT_TRUE(refused->error->contains(u"云端存储空间已满"_s)) << refused->error->toStdString();
    const std::vector<SyncSession> history = historyOf(*a_);
    ASSERT_FALSE(history.empty());
    EXPECT_FALSE(history.back().success);
    EXPECT_EQ(history.back().error, refused->error);
    EXPECT_FALSE(rowOf(*a_, saved.id).contentSynced);

    fault_ = nullptr;
    const std::optional<SyncGateway::Outcome> sent = a_->syncNow();
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->error);
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    b_->lifecycle().onCloudCredentialApplied(credential());
    runAutomatically(*b_);
    EXPECT_EQ(articleFiles(b_->dataFolder(), saved.id), articleFiles(a_->dataFolder(), saved.id));
    EXPECT_EQ(articleFiles(b_->dataFolder(), saved.id).size(), 2);
}

// Moving to another folder sends the texts and pictures there again, so a device that joins it
// later gets them; so does a storage that lost its "content" folder.
TEST_F(ContentSyncWebDavTest, AMoveToAnotherFolderOrALostContentFolderSendsTheFilesAgain)
{
    FakeHttpServer images;
    servePicture(images);
    const Article saved = saveWithPicture(*a_, images, u"搬家的文章"_s);
    a_->lifecycle().onCloudCredentialApplied(credential());
    ASSERT_TRUE(a_->syncNow());
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    const QStringList files = remoteFiles(saved.id);
    ASSERT_EQ(files.size(), 2) << files.join(u' ').toStdString();

    const QString moved = folder_ + u"-moved"_s;
    server_->makeShareFolder(moved);
    a_->lifecycle().onCloudCredentialApplied(credential(moved));
    ASSERT_TRUE(a_->syncNow());
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    EXPECT_EQ(remoteFiles(saved.id, moved), files);
    b_->lifecycle().onCloudCredentialApplied(credential(moved));
    runAutomatically(*b_);
    EXPECT_EQ(articleFiles(b_->dataFolder(), saved.id), articleFiles(a_->dataFolder(), saved.id));

    ASSERT_TRUE(QDir(server_->sharePath() + u'/' + moved + u"/TvContent/content"_s).removeRecursively());
    const std::optional<SyncGateway::Outcome> restored = b_->syncNow();
    ASSERT_TRUE(restored);
    EXPECT_FALSE(restored->error);
    EXPECT_EQ(remoteFiles(saved.id, moved), files);
}

// A purge on A travels as the tombstone: B drops the article's files and highlights, although it
// starred the article before it heard of the purge, and the storage drops the text and picture.
TEST_F(ContentSyncWebDavTest, APurgeReachesTheOtherDeviceAndTheStorageAndWinsOverAStar)
{
    FakeHttpServer images;
    servePicture(images);
    const Article saved = saveWithPicture(*a_, images, u"要彻底删除的文章"_s);
    a_->lifecycle().onCloudCredentialApplied(credential());
    ASSERT_TRUE(a_->syncNow());
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    b_->lifecycle().onCloudCredentialApplied(credential());
    runAutomatically(*b_);
    Highlight highlight;
    highlight.id = b_->annotationStore().newHighlightId();
    highlight.quote = u"划线"_s;
    highlight.createdAt = clock_.now();
    runTask(b_->annotationStore().addHighlight(saved.id, highlight));
    ASSERT_TRUE(b_->syncNow());
    ASSERT_TRUE(a_->syncNow());
    ASSERT_EQ(articleFiles(b_->dataFolder(), saved.id).size(), 2);

    runTask(a_->articles().deleteArticle(saved.id));
    runTask(a_->recycleBin().purge(saved.id));
    clock_.advance(1s);
    runTask(b_->articles().toggleStar(saved.id));
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(a_->syncNow());
        ASSERT_TRUE(b_->syncNow());
    }

    EXPECT_EQ(a_->articleState(), b_->articleState());
    for (SyncDevice* device : {a_.get(), b_.get()}) {
        const ArticleRow row = rowOf(*device, saved.id);
        EXPECT_TRUE(row.isRemoved);
        EXPECT_EQ(row.status, -1);
        EXPECT_FALSE(row.contentPath);
        EXPECT_TRUE(articleFiles(device->dataFolder(), saved.id).isEmpty());
        EXPECT_TRUE(runTask(device->annotationStore().highlightsOf(saved.id)).isEmpty());
    }
    EXPECT_TRUE(remoteFiles(saved.id).isEmpty());
    EXPECT_FALSE(
        QFileInfo::exists(server_->sharePath() + u'/' + folder_ + u"/TvContent/content/"_s + saved.id));
}

// B stars the article before it has heard of A's newer text: its record wins, but neither the
// storage nor A goes back to the older text, and B downloads the newer one.
TEST_F(ContentSyncWebDavTest, ADetailEditedWithoutANewerTextInViewKeepsThatText)
{
    const Article saved = runTask(a_->articles().saveManual(u"先改正文的文章"_s, u"原文\n"_s));
    a_->lifecycle().onCloudCredentialApplied(credential());
    ASSERT_TRUE(a_->syncNow());
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    b_->lifecycle().onCloudCredentialApplied(credential());
    runAutomatically(*b_);

    ASSERT_TRUE(runTask(a_->articles().updateContent(saved.id, u"A 的新正文\n"_s)));
    ASSERT_TRUE(a_->syncNow());
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    runTask(b_->articles().toggleStar(saved.id));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(b_->syncNow());
        ASSERT_TRUE(a_->syncNow());
    }

    const QString relative = u"/articles/"_s + saved.id + u"/content.md"_s;
    EXPECT_EQ(fileBytes(a_->dataFolder() + relative), QByteArray("A 的新正文\n"));
    EXPECT_EQ(fileBytes(b_->dataFolder() + relative), QByteArray("A 的新正文\n"));
    EXPECT_EQ(a_->articleState(), b_->articleState());
    EXPECT_TRUE(runTask(a_->articles().byId(saved.id))->starred);
}

// One text edited on both devices before either synced: both end with the newer edit, whichever
// device stored its text first, and the device that met the other edit keeps the other text beside
// it, saying so in its sync history.
TEST_F(ContentSyncWebDavTest, TwoDevicesEditingOneTextBeforeEitherSyncedConvergeAndKeepTheOther)
{
    const Article saved = runTask(a_->articles().saveManual(u"两边都改的文章"_s, u"原文\n"_s));
    a_->lifecycle().onCloudCredentialApplied(credential());
    ASSERT_TRUE(a_->syncNow());
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    b_->lifecycle().onCloudCredentialApplied(credential());
    runAutomatically(*b_);
    const QString relative = u"/articles/"_s + saved.id + u"/content.md"_s;
    ASSERT_EQ(fileBytes(b_->dataFolder() + relative), QByteArray("原文\n"));

    // First B's edit is the newer, then A's.
    for (const bool bNewer : {true, false}) {
        SCOPED_TRACE(bNewer ? "B newer" : "A newer");
        const QByteArray fromA = bNewer ? "A 先改\n" : "A 后改\n";
        const QByteArray fromB = bNewer ? "B 后改\n" : "B 先改\n";
        SyncDevice& first = bNewer ? *a_ : *b_;
        SyncDevice& second = bNewer ? *b_ : *a_;
        ASSERT_TRUE(
            runTask(first.articles().updateContent(saved.id, QString::fromUtf8(bNewer ? fromA : fromB))));
        // Later, without starting the automatic runs: the test runs each one itself.
        clock_.set(clock_.now().addSecs(1));
        ASSERT_TRUE(
            runTask(second.articles().updateContent(saved.id, QString::fromUtf8(bNewer ? fromB : fromA))));
        // Each device runs twice, so that its record says its text is stored before the other runs.
        for (int round = 0; round < 3; ++round) {
            for (SyncDevice* device : {a_.get(), a_.get(), b_.get(), b_.get()}) {
                const std::optional<SyncGateway::Outcome> outcome = device->syncNow();
                ASSERT_TRUE(outcome && !outcome->busy);
            }
        }
        // Both devices and the storage hold the newer text; the device that met the other edit
        // keeps the other text beside it.
        const QByteArray kept = fileBytes(a_->dataFolder() + relative);
        EXPECT_EQ(kept, bNewer ? fromB : fromA) << kept.toStdString();
        EXPECT_EQ(fileBytes(b_->dataFolder() + relative), kept);
        EXPECT_EQ(fileBytes(server_->sharePath() + u'/' + folder_ + u"/TvContent/content/"_s + saved.id +
                            u"/content.md"_s),
                  kept);
        const QByteArray other = kept == fromA ? fromB : fromA;
        bool besides = false;
        for (const QString& file : articleFiles(b_->dataFolder(), saved.id))
            besides = besides || (file.startsWith(u"content.conflict-"_s) &&
                                  file.endsWith(QString::fromLatin1(other.toHex())));
        EXPECT_TRUE(besides) << articleFiles(b_->dataFolder(), saved.id).join(u'\n').toStdString();
        bool said = false;
        for (const SyncSession& row : historyOf(*b_))
            said = said || (row.success && row.error.value_or(QString()).contains(u"另存为"_s));
        EXPECT_TRUE(said);
        clock_.set(clock_.now().addSecs(1));
    }
}

// Both devices send their edit of one text before either has the other's record, so the storage
// holds the later sent and both records say their own text of one version is stored: the devices
// still settle on the newer edit and keep the other text beside it on one of them.
TEST_F(ContentSyncWebDavTest, TwoEditsOfOneTextBothSentBeforeEitherHeardOfTheOtherConverge)
{
    const Article saved = runTask(a_->articles().saveManual(u"两边都发出的文章"_s, u"原文\n"_s));
    a_->lifecycle().onCloudCredentialApplied(credential());
    ASSERT_TRUE(a_->syncNow());
    runAutomatically(*a_, ContentLifecycle::kRerunDelay);
    b_->lifecycle().onCloudCredentialApplied(credential());
    runAutomatically(*b_);
    const QString relative = u"/articles/"_s + saved.id + u"/content.md"_s;
    ASSERT_EQ(fileBytes(b_->dataFolder() + relative), QByteArray("原文\n"));

    const QByteArray fromA = "A 先改\n";
    const QByteArray fromB = "B 后改\n";
    ASSERT_TRUE(runTask(a_->articles().updateContent(saved.id, QString::fromUtf8(fromA))));
    clock_.set(clock_.now().addSecs(1));
    ASSERT_TRUE(runTask(b_->articles().updateContent(saved.id, QString::fromUtf8(fromB))));
    // One run each, its follow-up not yet: each sends its text with no stored text of the other in
    // view.
    for (SyncDevice* device : {a_.get(), b_.get()})
        ASSERT_TRUE(device->syncNow());
    ASSERT_TRUE(rowOf(*a_, saved.id).contentSynced);
    ASSERT_TRUE(rowOf(*b_, saved.id).contentSynced);
    ASSERT_EQ(rowOf(*a_, saved.id).contentVersion, rowOf(*b_, saved.id).contentVersion);
    for (int round = 0; round < 4; ++round) {
        for (SyncDevice* device : {a_.get(), a_.get(), b_.get(), b_.get()}) {
            const std::optional<SyncGateway::Outcome> outcome = device->syncNow();
            ASSERT_TRUE(outcome && !outcome->busy);
        }
    }

    EXPECT_EQ(fileBytes(a_->dataFolder() + relative), fromB);
    EXPECT_EQ(fileBytes(b_->dataFolder() + relative), fromB);
    EXPECT_EQ(fileBytes(server_->sharePath() + u'/' + folder_ + u"/TvContent/content/"_s + saved.id +
                        u"/content.md"_s),
              fromB);
    QStringList besides;
    for (SyncDevice* device : {a_.get(), b_.get()}) {
        for (const QString& file : articleFiles(device->dataFolder(), saved.id)) {
            if (file.startsWith(u"content.conflict-"_s))
                besides.append(file);
        }
    }
    ASSERT_EQ(besides.size(), 1) << besides.join(u'\n').toStdString();
    EXPECT_TRUE(besides.front().endsWith(QString::fromLatin1(fromA.toHex())));
    EXPECT_EQ(a_->articleState(), b_->articleState());
}

// A network's sign-in portal in the server's place (its page, a redirect to it, XML of its own):
// the run fails with that one cause, asks nothing more of it, reads nothing as an emptied storage
// and starts no follow-up run; once the portal is gone the next runs send what waited.
TEST_F(ContentSyncWebDavTest, ACaptivePortalFailsTheRunWithItsCauseAndStartsNoFollowUp)
{
    a_->app().preferences().setBool(AppSettings::kAutoSyncKey, false);
    const Article first = runTask(a_->articles().saveManual(u"门户之前"_s, u"正文"_s));
    a_->lifecycle().onCloudCredentialApplied(credential());
    for (int run = 0; run < 4; ++run) {
        const std::optional<SyncGateway::Outcome> outcome = a_->syncNow();
        ASSERT_TRUE(outcome && !outcome->error);
        if (outcome->pulled + outcome->pushed == 0)
            break;
    }
    // The follow-ups of those runs start and end before the portal comes.
    for (int second = 0; second < 5; ++second) {
        ASSERT_TRUE(waitForPostedEvents());
        clock_.advance(1s);
        ASSERT_TRUE(waitFor([&] { return !a_->lifecycle().isBusy(); }));
    }
    const QStringList stored = remoteFiles(first.id);
    ASSERT_EQ(stored, QStringList{u"content.md"_s});
    const QStringList held = a_->articleState();

    const QString portal = u"可能需要先在浏览器里登录当前网络"_s;
    const struct {
        DavFault fault;
        QString cause;
    } portals[] = {
        {DavFault::SignInPage, u"云端返回了网页而不是文件，"_s + portal},
        {DavFault::RedirectToPortal, u"云端请求被转到了其他网站，"_s + portal},
        {DavFault::ForeignXml,
         u"云端的回复不是存储服务的应答，请检查服务器地址，或先在浏览器里登录当前网络"_s},
    };
    QStringList waiting;
    for (const auto& [fault, cause] : portals) {
        SCOPED_TRACE(cause.toStdString());
        // A change made behind the portal waits to go.
        waiting.append(runTask(a_->articles().saveManual(u"门户之后"_s, u"新正文"_s)).id);
        fault_ = [fault](const RawHttpRequest&) {
            return fault;
        };
        const qsizetype sentBefore = sent_.size();
        const size_t runsBefore = historyOf(*a_).size();
        const std::optional<SyncGateway::Outcome> outcome = a_->syncNow();
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->error, cause);
        EXPECT_EQ(outcome->pushed, 0);
        // The first listing met the portal; no later stage asked it anything.
        EXPECT_EQ(sent_.mid(sentBefore).size(), 1) << sent_.mid(sentBefore).join(u'\n').toStdString();
        for (int second = 0; second < 30; ++second) {
            ASSERT_TRUE(waitForPostedEvents());
            clock_.advance(1s);
        }
        ASSERT_TRUE(waitForPostedEvents());
        EXPECT_FALSE(a_->lifecycle().isBusy());
        EXPECT_EQ(historyOf(*a_).size(), runsBefore + 1) << "a follow-up run started";
        EXPECT_EQ(sent_.size(), sentBefore + 1);
    }
    for (const QString& row : held)
        EXPECT_TRUE(a_->articleState().contains(row)) << row.toStdString();
    EXPECT_EQ(remoteFiles(first.id), stored);
    for (const SyncDiagEvent& event : SyncDiagnostics::ringEvents()) {
        const QString text = QString::fromStdString(event.toJson().dump());
        EXPECT_FALSE(text.contains(u"云端目录为空"_s) || text.contains(u"remote_empty_danger_guard"_s))
            << text.toStdString();
    }

    fault_ = nullptr;
    for (int run = 0; run < 4; ++run) {
        const std::optional<SyncGateway::Outcome> outcome = a_->syncNow();
        ASSERT_TRUE(outcome && !outcome->error) << outcome->error.value_or(QString()).toStdString();
        if (outcome->pulled + outcome->pushed == 0)
            break;
    }
    for (const QString& id : waiting)
        EXPECT_EQ(remoteFiles(id), QStringList{u"content.md"_s}) << id.toStdString();
}
