// The batch import's engine against a real library in the test's home: vaults on disk planned by
// the real planner, images from a loopback image host, and faults made by SQLite triggers.

#include "app/features/export/batch_import/batch_import_engine.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/fake_http_server.h"

#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Makes missing parent folders and replaces an existing file; the tests also use it for files
// outside the vault. The failed ASSERT only leaves this function, and GoogleTest allows it here
// because the function returns void.
void writeVault(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A file that cannot be opened reads as empty, so a missing file and an empty one look the same to
// the caller.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Used both by the image host and by the checks, so a stored picture can be compared byte for byte
// with what was served.
QByteArray smallPng()
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every file under `root`, relative to it.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    // Hidden files are included so that markers and records whose names begin with a dot are seen
    // too.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, so the list is sorted to be the same on each run.
    files.sort();
    return files;
}

struct ProgressCall {
    int done;
    int total;
    QString title;
    bool operator==(const ProgressCall&) const = default;
};

class BatchImportEngineTest : public RepositoryTest {
protected:
    QString vault_ = home_.makeFolder(u"vault"_s);
    std::shared_ptr<IoTreeSource> tree_ = std::make_shared<IoTreeSource>(vault_);
    QList<ProgressCall> progress_;

    // Lists the vault, groups its files into notes and images, and builds the plan by reading the
    // notes now. A test that changes a file after this call shows the engine a note that no longer
    // matches its plan.
    BatchScanResult plan()
    {
        const ImportTreeListing listing = runTask(tree_->listTree(kImportTreeMaxNodes));
        const FolderItems folder = assembleFolderItems(listing.nodes);
        const SelectedBatchSource source{
            ImportFileMode::folder, folder.items, folder.imageIndex, tree_, u"vault"_s, listing.truncated};
        // The reader holds its own copy of the source, so it does not depend on this function's
        // local variable.
        ImportItemReader read = [source](const ImportFileItem& item) {
            return source.read(item);
        };
        return runTask(
            buildImportPlan(source.imageIndex, source.items, source.mode, std::move(read), clock_));
    }

    // With no download given, the engine falls back to its default downloader over network_; tests
    // that must not touch a server pass a fake one.
    std::shared_ptr<BatchImportEngine> engine(ImportImageDownload download = {})
    {
        return std::make_shared<BatchImportEngine>(tree_, repository_, collections_, &network_,
                                                   std::move(download));
    }

    BatchImportProgress recordProgress()
    {
        return [this](int done, int total, const QString& title) {
            progress_.append({done, total, title});
        };
    }

    // The article must have a content path, since it is dereferenced without a check.
    QString bodyOf(const Article& article) { return QString::fromUtf8(readAll(*article.contentPath)); }

    Article articleTitled(const QString& title)
    {
        for (const Article& article : await(repository_.list())) {
            if (article.title == title)
                return article;
        }
        // ASSERT cannot be used in a function that returns a value, so the failure is only
        // recorded and an empty article is returned.
        ADD_FAILURE() << "no article " << title.toStdString();
        return {};
    }

    QList<CollectionOverview> collections() { return await(collections_.listCollections()); }

    void execSql(const QString& sql)
    {
        // Goes straight to the database for states and faults that the tests do not set up through
        // the repository, such as a given URL or a trigger that refuses inserts.
        await(database_->run([sql](DbSession& session) { session.execute(sql); }));
    }
};

// An image host on loopback for the default downloader.
class ImageHost {
public:
    ImageHost()
    {
        server_.on("GET", "/png", [](const httplib::Request&, httplib::Response& response) {
            const QByteArray png = smallPng();
            response.set_content(png.toStdString(), "image/png");
        });
        // A successful answer without a body, which the downloader has to treat as a failure.
        server_.on("GET", "/empty", [](const httplib::Request&, httplib::Response& response) {
            response.status = 200;
            response.set_content("", "image/png");
        });
        server_.on("GET", "/slow", [](const httplib::Request&, httplib::Response& response) {
            // Three times the 500 ms timeout that the downloader test sets.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            response.set_content("late", "image/png");
        });
        server_.on("GET", "/huge", [](const httplib::Request&, httplib::Response& response) {
            // 40 MB, which is over the 30 MB limit that the downloader test passes.
            response.set_content(std::string(40 * 1024 * 1024, 'x'), "image/jpeg");
        });
    }
    QString url(const QString& path) const { return server_.url(path).toString(); }
    // Lets a test show that a picture linked twice is fetched once.
    int requestsTo(const std::string& path) const
    {
        int count = 0;
        for (const RecordedRequest& request : server_.requests())
            count += request.path == path ? 1 : 0;
        return count;
    }

private:
    FakeHttpServer server_;
};

} // namespace

TEST_F(BatchImportEngineTest, ImportsAVaultWithItsImagesIntoOneCollection)
{
    ImageHost host;
    writeVault(vault_ + u"/assets/a.png"_s, "copied-a");
    writeVault(vault_ + u"/media/pic.png"_s, "copied-pic");
    const QString png = host.url(u"/png"_s);
    const QString missing = host.url(u"/missing"_s);
    // The links are a relative path with a title, a wiki link with a width, an img tag, one remote
    // picture used twice, and one the host does not serve. No folder x exists, so x/pic.png can be
    // found only by its file name.
    const QString oneText =
        u"# 一\n![alt](../assets/a.png \"标题\") ![[pic.png|200]] <img width=\"30\" SRC=\"x/pic.png\">\n"_s +
        u"![]("_s + png + u") and again ![]("_s + png + u")\n![]("_s + missing + u")\n"_s;
    writeVault(vault_ + u"/notes/one.md"_s, oneText.toUtf8());
    writeVault(vault_ + u"/two.md"_s, "---\nurl: https://example.com/live\n---\n# 二\ntext");
    writeVault(vault_ + u"/three.md"_s,
               "---\nurl: https://example.com/binned\ndate: 2021-03-04\n---\n# 三\nplain");
    insert(liveRow(u"live"_s)); // at https://example.com/live
    // A manual note has no such URL, so it is set by SQL before the article is deleted. three.md
    // has the same URL and must still be imported: a deleted article does not count as being in
    // the library.
    const Article binned = await(repository_.saveManual(u"旧"_s, u"body"_s));
    execSql(u"UPDATE articles SET url = 'https://example.com/binned' WHERE id = '"_s + binned.id + u"'"_s);
    await(repository_.deleteArticle(binned.id));

    const BatchScanResult scan = plan();
    ASSERT_EQ(scan.articles.size(), 3);
    // The spaces around the name are there to be trimmed; the collection is checked below under
    // the bare name.
    const BatchImportResult result =
        runTask(engine()->execute(u"  我的库  "_s, recordProgress(), scan, {}), std::chrono::seconds(60));

    EXPECT_EQ(result.succeeded, 2);
    EXPECT_EQ(result.skipped, 1);
    EXPECT_EQ(result.failed, 0);
    ASSERT_EQ(result.entries.size(), 3);
    // The entries come out by file name, one, three, two, and not by path. The skipped two.md is
    // therefore the last.
    EXPECT_EQ(result.entries[2].planned.item.name, u"two.md"_s);
    EXPECT_EQ(result.entries[2].status, BatchImportEntryStatus::skipped);
    EXPECT_EQ(result.entries[2].message, u"链接已在库中"_s);
    EXPECT_EQ(progress_.last(), (ProgressCall{3, 3, u"导入完成"_s}));
    EXPECT_EQ(progress_.first(), (ProgressCall{1, 3, u"一"_s}));

    const Article one = articleTitled(u"一"_s);
    // One picture could not be fetched while the others were stored, which makes the status
    // partial and not a failure of the note.
    EXPECT_EQ(one.imageStatus, ImageStatus::Partial);
    const QString body = bodyOf(one);
    EXPECT_TRUE(body.contains(u"![alt](images/a.png \"标题\")"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"![](images/pic.png)"_s)) << body.toStdString();
    EXPECT_TRUE(body.contains(u"<img width=\"30\" src=\"images/pic.png\">"_s)) << body.toStdString();
    // Both links to the remote picture point to one stored file, and the host was asked for it
    // once.
    EXPECT_EQ(body.count(u"](images/png.png)"_s), 2) << body.toStdString();
    // A picture that could not be fetched keeps its remote link, so nothing in the text points to
    // a file that is not there.
    EXPECT_TRUE(body.contains(host.url(u"/missing"_s))) << body.toStdString();
    EXPECT_EQ(host.requestsTo("/png"), 1);
    const QString images = QFileInfo(*one.contentPath).path() + u"/images/"_s;
    EXPECT_EQ(readAll(images + u"a.png"_s), "copied-a");
    EXPECT_EQ(readAll(images + u"pic.png"_s), "copied-pic");
    EXPECT_EQ(readAll(images + u"png.png"_s), smallPng());

    const Article three = articleTitled(u"三"_s);
    EXPECT_EQ(three.imageStatus, ImageStatus::None);
    // The note's date is when it was published; the library saved it now.
    EXPECT_EQ(three.publishedAt, std::optional(u"2021-03-04"_s));
    EXPECT_EQ(three.savedAt, clock_.now());
    EXPECT_TRUE(one.publishedAt) << "a note without a date is dated by its file";
    EXPECT_EQ(three.source.name(), ArticleSource::fromUrl(u"https://example.com/binned"_s).name());

    const QList<CollectionOverview> made = collections();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].collection.name, u"我的库"_s);
    EXPECT_EQ(result.collectionId, made[0].collection.id);
    // The skipped note is not added to the collection, so it counts two and not three.
    EXPECT_EQ(made[0].articleCount, 2);
}

TEST_F(BatchImportEngineTest, APictureTooLargeToImportIsNamedWithTheReason)
{
    // 3 GB without taking the disk: a sparse file.
    writeVault(vault_ + u"/big/huge.png"_s, {});
    QFile huge(vault_ + u"/big/huge.png"_s);
    // 3 << 30 is 3,221,225,472, which does not fit in a 32-bit int, hence the qint64. Reading such
    // a file before checking its size would need that much memory.
    ASSERT_TRUE(huge.resize(qint64(3) << 30));
    writeVault(vault_ + u"/big/small.png"_s, "small");
    writeVault(vault_ + u"/note.md"_s, "# 大图\n![](big/huge.png) ![](big/small.png)\n");

    const BatchImportResult result =
        runTask(engine()->execute(std::nullopt, recordProgress(), plan(), {}), std::chrono::seconds(60));
    // A picture that is too large costs only itself: the note is imported and the small picture
    // beside it is stored.
    EXPECT_EQ(result.succeeded, 1);
    ASSERT_EQ(result.entries.size(), 1);
    EXPECT_EQ(result.entries[0].leftOutImages,
              (QList<LeftOutImage>{{u"big/huge.png"_s, u"图片超过 30 MB 上限，未导入"_s}}));
    const Article article = articleTitled(u"大图"_s);
    EXPECT_EQ(article.imageStatus, ImageStatus::Partial);
    EXPECT_TRUE(bodyOf(article).contains(u"![](big/huge.png)"_s)) << "its link stays as written";
    EXPECT_EQ(readAll(QFileInfo(*article.contentPath).path() + u"/images/small.png"_s), "small");
}

TEST_F(BatchImportEngineTest, RewritesEachKindOfReference)
{
    struct Case {
        QString body;
        QString expected;
    };
    // A wiki link loses its width and becomes a plain link, and a single-quoted SRC becomes src
    // with double quotes while the other attributes stay. In the last case the first replacement
    // adds 7 characters, and the second link still has to be replaced at its right place.
    const QList<Case> cases = {
        {u"a ![[pic.png|200]] b"_s, u"a ![](images/pic.png) b"_s},
        {u"<img width=\"10\" SRC='a/b.png' alt=\"x\">"_s,
         u"<img width=\"10\" src=\"images/b.png\" alt=\"x\">"_s},
        {u"![x](a/b.png \"t\")"_s, u"![x](images/b.png \"t\")"_s},
        {u"![one](a.png) mid ![two](b.png)"_s, u"![one](images/a.png) mid ![two](images/b.png)"_s},
    };
    for (const Case& c : cases) {
        const ParsedMarkdownFile parsed = parseMarkdownFile(c.body, u"n.md"_s);
        QList<std::pair<ImportImageRef, QString>> replacements;
        for (const ImportImageRef& ref : parsed.imageRefs)
            replacements.append({ref, u"images/"_s + importBaseName(ref.target)});
        // The references were found in parsed.body, so that is the text they have to be applied
        // to, not the raw case text.
        EXPECT_EQ(BatchImportEngine::rewriteImportContent(parsed.body, replacements), c.expected)
            << c.body.toStdString();
    }
    // Without replacements the text comes back unchanged.
    EXPECT_EQ(BatchImportEngine::rewriteImportContent(u"![](a.png)"_s, {}), u"![](a.png)"_s);
}

TEST_F(BatchImportEngineTest, DownloadedNamesGainExtensionsWithoutTakingAnyOtherName)
{
    EXPECT_EQ(BatchImportEngine::uniqueStoredImageName(u"photo.jpg"_s, {}), u"photo.jpg"_s);
    // Names are compared without regard to case, as some file systems do. Photo.JPG clashes with
    // photo.jpg, and _2 is taken as well, so it becomes _3 and keeps its own capitals.
    EXPECT_EQ(BatchImportEngine::uniqueStoredImageName(u"Photo.JPG"_s, {u"photo.jpg"_s, u"photo_2.jpg"_s}),
              u"Photo_3.JPG"_s);

    // "img" answered as PNG, a later "img.png", and a JPEG planned as "shot" beside a copied shot.jpg.
    writeVault(vault_ + u"/shot.jpg"_s, "folder-shot");
    writeVault(vault_ + u"/a.md"_s,
               "![](https://h.example/img) ![](https://h.example/img.png) ![](https://h.example/shot) "
               "![](shot.jpg)");
    // Answers each link with its own address as the bytes, so a stored file shows which link it
    // came from.
    ImportImageDownload fake = [](PlannedImage image) -> QCoro::Task<ImportedImageBytes> {
        const QString target = image.ref.target;
        // The space and the capitals in the extension are there to be cleaned up: the file is
        // expected to end in .jpg.
        co_return ImportedImageBytes{.bytes = target.toUtf8(),
                                     .extension = target.endsWith(u"shot"_s) ? u" JPG"_s : u"png"_s};
    };
    const BatchImportResult result = runTask(engine(fake)->execute(std::nullopt, {}, plan(), {}));
    ASSERT_EQ(result.succeeded, 1);
    const Article article = articleTitled(u"a"_s);
    // The link named img gains .png and becomes img.png, so the link really called img.png moves
    // on to img_2.png. The downloaded shot would become shot.jpg, but that name belongs to the
    // copied file, although it comes last in the text, so it becomes shot_2.jpg.
    EXPECT_EQ(bodyOf(article), u"![](images/img.png) ![](images/img_2.png) ![](images/shot_2.jpg) "
                               u"![](images/shot.jpg)"_s);
    const QString images = QFileInfo(*article.contentPath).path() + u"/images/"_s;
    EXPECT_EQ(readAll(images + u"shot.jpg"_s), "folder-shot");
    EXPECT_EQ(readAll(images + u"shot_2.jpg"_s), "https://h.example/shot");
    EXPECT_EQ(readAll(images + u"img_2.png"_s), "https://h.example/img.png");
    // Every picture was stored, so the status is local and not partial.
    EXPECT_EQ(article.imageStatus, ImageStatus::Local);
}

TEST_F(BatchImportEngineTest, DefaultDownloaderOverLoopback)
{
    ImageHost host;
    // Calls the downloader on its own, without a vault or a plan, so only the target and the
    // action are filled in.
    const auto download = [&](const QString& path) {
        PlannedImage image;
        image.ref.target = host.url(path);
        image.action = PlannedImageAction::download;
        return runTask(
            BatchImportEngine::defaultDownload(
                network_, image, {.timeout = std::chrono::milliseconds(500), .maxBytes = 30 << 20}),
            std::chrono::seconds(30));
    };
    const ImportedImageBytes png = download(u"/png"_s);
    ASSERT_TRUE(png.bytes);
    EXPECT_EQ(*png.bytes, smallPng());
    EXPECT_EQ(png.extension, u"png"_s);
    // No page, an empty body, an answer after the timeout and a body over the limit all end the
    // same way: no bytes, no extension and no exception.
    for (const QString& failing : {u"/nothing"_s, u"/empty"_s, u"/slow"_s, u"/huge"_s}) {
        const ImportedImageBytes none = download(failing);
        EXPECT_FALSE(none.bytes) << failing.toStdString();
        EXPECT_TRUE(none.extension.isEmpty()) << failing.toStdString();
    }
}

TEST_F(BatchImportEngineTest, AStopDuringTheThirdOfTenFinishesItAndCountsTheRest)
{
    for (int k = 0; k < 10; ++k)
        writeVault(vault_ + u"/%1.md"_s.arg(k), u"# 篇%1\ntext"_s.arg(k).toUtf8());
    bool stop = false;
    BatchImportProgress progress = [&](int done, int total, const QString& title) {
        progress_.append({done, total, title});
        // Set while the third note is being reported. That note is still finished, and the stop is
        // obeyed before the fourth, which leaves 10 - 3 = 7 cancelled.
        stop = done == 3;
    };
    const BatchImportResult result =
        runTask(engine()->execute(std::nullopt, progress, plan(), [&] { return stop; }));
    EXPECT_EQ(result.succeeded, 3);
    EXPECT_EQ(result.cancelled, 7);
    // The cancelled notes are only counted; they get no entries.
    EXPECT_EQ(result.entries.size(), 3);
    // The closing call reports the 3 notes reached out of 10 and does not jump to the full total.
    EXPECT_EQ(progress_.last(), (ProgressCall{3, 10, u"导入完成"_s}));
    EXPECT_EQ(await(repository_.list()).size(), 3);

    // A run with nothing planned.
    progress_.clear();
    // An empty plan still gives the closing call, with 0 of 0, and makes no collection although a
    // name was given.
    const BatchImportResult empty =
        runTask(engine()->execute(u"合集"_s, recordProgress(), BatchScanResult{}, {}));
    EXPECT_EQ(progress_, (QList<ProgressCall>{{0, 0, u"导入完成"_s}}));
    EXPECT_EQ(empty.succeeded + empty.skipped + empty.failed + empty.cancelled, 0);
    EXPECT_TRUE(collections().isEmpty());
}

TEST_F(BatchImportEngineTest, CollectionRules)
{
    writeVault(vault_ + u"/a.md"_s, "# a\ntext");
    writeVault(vault_ + u"/b.md"_s, "# b\ntext");
    // A name of spaces counts as no name, so the notes are imported without a collection.
    const BatchImportResult blank = runTask(engine()->execute(u"   "_s, {}, plan(), {}));
    EXPECT_EQ(blank.succeeded, 2);
    EXPECT_FALSE(blank.collectionId);
    EXPECT_TRUE(collections().isEmpty());

    // From here on SQLite refuses every new collection, while inserts into other tables still
    // work.
    execSql(
        u"CREATE TRIGGER no_collections BEFORE INSERT ON collections BEGIN SELECT RAISE(ABORT, 'refused'); END"_s);
    // Edited since, so new notes and not the ones imported above.
    writeVault(vault_ + u"/a.md"_s, "# a\nmore text");
    writeVault(vault_ + u"/b.md"_s, "# b\nmore text");
    const BatchImportResult failing = runTask(engine()->execute(u"合集"_s, {}, plan(), {}));
    EXPECT_EQ(failing.succeeded, 2);
    // A collection that cannot be made does not stop the import: both notes are saved, and the
    // result only marks the collection as lost.
    EXPECT_TRUE(failing.collectionDegraded);
    EXPECT_FALSE(failing.collectionId);
    // Two notes from the first run and the two edited ones from the second.
    EXPECT_EQ(await(repository_.list()).size(), 4);
}

TEST_F(BatchImportEngineTest, ARetryJoinsTheSameCollection)
{
    writeVault(vault_ + u"/a.md"_s, "# a\ntext");
    writeVault(vault_ + u"/b.md"_s, "# b\ntext");
    // The plan is made while b.md still exists, so the failure comes in the run and not in the
    // scan.
    const BatchScanResult scan = plan();
    // b.md is gone by the time it is imported.
    ASSERT_TRUE(QFile::remove(vault_ + u"/b.md"_s));
    const auto importer = engine();
    const BatchImportResult first = runTask(importer->execute(u"合集"_s, {}, scan, {}));
    ASSERT_EQ(first.succeeded, 1);
    ASSERT_EQ(first.failed, 1);
    EXPECT_EQ(first.failures().first().message, u"导入失败，请重试"_s);
    ASSERT_TRUE(first.collectionId);

    writeVault(vault_ + u"/b.md"_s, "# b\ntext");
    // Given the first result, the retry takes up only its failed note, hence one entry. The
    // collection id in that result wins over the new name, so no second collection appears.
    const BatchImportResult retried = runTask(importer->retryFailed(u"另一个"_s, {}, first, {}));
    EXPECT_EQ(retried.succeeded, 1);
    EXPECT_EQ(retried.entries.size(), 1);
    EXPECT_EQ(retried.collectionId, first.collectionId);
    const QList<CollectionOverview> made = collections();
    ASSERT_EQ(made.size(), 1);
    EXPECT_EQ(made[0].articleCount, 2);
}

TEST_F(BatchImportEngineTest, AFileEditedAfterTheScan)
{
    writeVault(vault_ + u"/img.png"_s, "pixels");
    writeVault(vault_ + u"/moved.md"_s, "# moved\n![](img.png)");
    writeVault(vault_ + u"/changed.md"_s, "# changed\n![](img.png)");
    writeVault(vault_ + u"/latin.md"_s, "# latin\ntext");
    // Everything written after this point differs from what the plan was built on.
    const BatchScanResult scan = plan();
    // Text before the image: the link moves. Another image: the plan no longer fits. Not UTF-8.
    writeVault(vault_ + u"/moved.md"_s, "# moved\nA new first paragraph.\n\n![](img.png)");
    writeVault(vault_ + u"/changed.md"_s, "# changed\n![](other.png)");
    // The byte E9 is an accented letter in Latin-1, but on its own it is not valid UTF-8.
    writeVault(vault_ + u"/latin.md"_s, "# latin\ncaf\xE9");
    const BatchImportResult result = runTask(engine()->execute(std::nullopt, {}, scan, {}));
    EXPECT_EQ(result.succeeded, 1);
    // The link now stands further down than when it was scanned, so its old position cannot be
    // used. The heading became the title and is no longer in the body.
    EXPECT_EQ(bodyOf(articleTitled(u"moved"_s)).trimmed(),
              u"A new first paragraph.\n\n![](images/img.png)"_s);
    QHash<QString, QString> messages;
    for (const BatchImportEntryResult& entry : result.failures())
        messages.insert(entry.planned.item.name, entry.message.value_or(QString()));
    EXPECT_EQ(messages.value(u"changed.md"_s), u"文件在扫描后有改动，请重新扫描"_s);
    EXPECT_EQ(messages.value(u"latin.md"_s), u"文件格式不支持"_s);
}

TEST_F(BatchImportEngineTest, ARunThatFailsMidwayKeepsWhatItSaved)
{
    // One full commit and five notes more, so the failure below falls into a second commit that is
    // not yet full.
    const int count = BatchImportEngine::kArticlesPerCommit + 5;
    // The numbers are padded to three digits, so the order by name is also the order by number.
    for (int k = 0; k < count; ++k)
        writeVault(vault_ + u"/%1.md"_s.arg(k, 3, 10, QChar(u'0')), u"# 篇%1\ntext"_s.arg(k).toUtf8());
    const int failAt = BatchImportEngine::kArticlesPerCommit + 3;
    BatchImportProgress progress = [&](int done, int, const QString&) {
        // Thrown at the third note of the second commit.
        if (done == failAt)
            throw std::runtime_error("the window went away");
    };
    const auto importer = engine();
    const BatchImportResult result = runTask(importer->execute(std::nullopt, progress, plan(), {}));
    EXPECT_EQ(result.succeeded, BatchImportEngine::kArticlesPerCommit);
    // The two notes handled before the throw had not been committed, so they are lost with it: 2
    // before, the one itself and 2 after make 5. All five get entries, so that they can be tried
    // again.
    EXPECT_EQ(result.failed, 5);
    EXPECT_EQ(result.entries.size(), count);
    EXPECT_EQ(await(repository_.list()).size(), BatchImportEngine::kArticlesPerCommit);

    // The retry needs nothing but the earlier result, and it brings the library up to the full
    // count without saving a note twice.
    const BatchImportResult retried = runTask(importer->retryFailed(std::nullopt, {}, result, {}));
    EXPECT_EQ(retried.succeeded, 5);
    EXPECT_EQ(await(repository_.list()).size(), count);
}

TEST_F(BatchImportEngineTest, ARunAfterAnInterruptedOneSweepsItsFoldersAndSavesNoNoteTwice)
{
    writeVault(vault_ + u"/a.md"_s, "# 甲\n没有链接的笔记");
    writeVault(vault_ + u"/sub/b.md"_s, "# 乙\n也没有链接");
    writeVault(vault_ + u"/c.md"_s, "---\nurl: https://example.com/c\n---\n# 丙\n有链接");
    // What a run killed between writing its files and committing their rows leaves.
    const QString orphan = dataDir_ + u"/articles/orphan-1"_s;
    // The empty marker file is what tells an unfinished import's folder from any other; other-1
    // below has none and must stay.
    writeVault(orphan + u"/.importing"_s, {});
    writeVault(orphan + u"/content.md"_s, "# 甲\n没有链接的笔记");
    // A folder of a save on another road is never the sweep's.
    writeVault(dataDir_ + u"/articles/other-1/content.md"_s, "正文");

    const BatchImportResult first = runTask(engine()->execute(std::nullopt, {}, plan(), {}));
    EXPECT_EQ((std::tuple{first.succeeded, first.skipped, first.failed}), (std::tuple{3, 0, 0}));
    EXPECT_FALSE(QFileInfo::exists(orphan));
    EXPECT_TRUE(QFileInfo::exists(dataDir_ + u"/articles/other-1/content.md"_s));
    // The marker has to be gone from each folder whose article was saved, or a later run could
    // take it for an unfinished one.
    for (const Article& article : await(repository_.list()))
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(*article.contentPath).path() + u"/.importing"_s));

    // The same folder again: every note is known, by its place and its text.
    writeVault(vault_ + u"/d.md"_s, "# 丁\n新写的");
    // A new engine with a new plan, so what it knows about earlier notes comes from the disk and
    // the library and not from memory.
    const BatchImportResult again = runTask(engine()->execute(std::nullopt, {}, plan(), {}));
    EXPECT_EQ((std::tuple{again.succeeded, again.skipped, again.failed}), (std::tuple{1, 3, 0}));
    QStringList messages;
    for (const BatchImportEntryResult& entry : again.entries)
        messages.append(entry.planned.item.name + u": "_s + entry.message.value_or(u"-"_s));
    // The notes without a URL are recognised as imported before, c.md by its link, and only the
    // new d.md is saved.
    EXPECT_EQ(messages,
              (QStringList{u"a.md: 已导入过"_s, u"b.md: 已导入过"_s, u"c.md: 链接已在库中"_s, u"d.md: -"_s}));
    EXPECT_EQ(await(repository_.list()).size(), 4);

    // A note edited since, or whose article was deleted, is a new one.
    writeVault(vault_ + u"/a.md"_s, "# 甲\n改过的笔记");
    await(repository_.deleteArticle(articleTitled(u"乙"_s).id));
    const BatchImportResult edited = runTask(engine()->execute(std::nullopt, {}, plan(), {}));
    // The edited a.md and the b.md whose article was deleted are saved again; c.md and d.md are
    // unchanged and skipped.
    EXPECT_EQ((std::tuple{edited.succeeded, edited.skipped}), (std::tuple{2, 2}));
}

TEST_F(BatchImportEngineTest, TheParserFuzzCorpusWritesOnlyIntoNewArticleFolders)
{
    const QDir corpus(QStringLiteral(LUMORA_BATCH_IMPORT_CORPUS));
    const QStringList seeds = corpus.entryList(QDir::Files);
    ASSERT_FALSE(seeds.isEmpty());
    // Each seed gets the ending .md so that the planner takes it for a note, whatever its own name
    // is.
    for (const QString& seed : seeds)
        writeVault(vault_ + u"/"_s + seed + u".md"_s, readAll(corpus.filePath(seed)));
    // Links that climb out of the vault, use backslashes or start at the root, and a download
    // whose address has no extension.
    writeVault(vault_ + u"/hostile.md"_s, "![](../../../../etc/passwd) ![[..\\..\\x.png]] <img "
                                          "src=\"/etc/x.png\"> ![](https://h.example/noext)");
    // Gives the links that end in x.png a picture they can find by name, so that they can reach
    // the copying step too.
    writeVault(vault_ + u"/x.png"_s, "x");
    ImportImageDownload fake = [](PlannedImage) -> QCoro::Task<ImportedImageBytes> {
        // An extension that is itself a path; joined to the file name it would lead out of the
        // images folder.
        co_return ImportedImageBytes{.bytes = QByteArray("img"), .extension = u"../../evil"_s};
    };
    const BatchImportResult result =
        runTask(engine(fake)->execute(u"c"_s, {}, plan(), {}), std::chrono::seconds(120));
    QSet<QString> ids;
    for (const Article& article : await(repository_.list()))
        ids.insert(article.id);
    // Each note counted as imported has an article of its own in the library.
    EXPECT_EQ(result.succeeded, ids.size());
    // A downloader's extension that is no plain extension is left off the name.
    const Article hostile = articleTitled(u"hostile"_s);
    EXPECT_EQ(readAll(QFileInfo(*hostile.contentPath).path() + u"/images/noext"_s), "img");
    // Walks the whole data folder: each file has to lie under articles in the folder of an article
    // that exists, so neither a stray file nor a leftover folder goes unnoticed.
    for (const QString& file : filesUnder(dataDir_)) {
        if (file == u".imported-notes.jsonl"_s)
            continue; // the record of notes imported, the import's own
        const QStringList parts = file.split(u'/');
        // Also guards the two index reads below, which need at least that many parts.
        ASSERT_GE(parts.size(), 3) << file.toStdString();
        EXPECT_EQ(parts[0], u"articles"_s) << file.toStdString();
        EXPECT_TRUE(ids.contains(parts[1])) << file.toStdString();
    }
}
