// A whole library through its own backups and back, compared record by record and file by file
// (bodies to the byte: blank lines that begin one, an empty one, one that is no UTF-8): into
// an empty library, and into the same library after deleting, purging and editing; work made after
// the backup, which its restore keeps; a page saved on another machine under another id; a restore
// whose files cannot be moved in; and a restore killed (SIGKILL) in a process of its own, put
// right at the next start.

#include "app/core/database/reading_sessions_dao.h"
#include "app/core/platform/app_storage_paths.h"
#include "app/features/export/backup_restore/import_rows.h"
#include "app/features/export/backup_restore/staged_article_files.h"
#include "app/features/library/collections/collection_cover_codec.h"
#include "tests/app/features/export/source_library.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/qt_printers.h"
#include "tests/support/wait_for.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <ctime>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const bool kRoundTripZoneSet = [] {
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    return true;
}();

using Records = std::vector<std::vector<std::optional<QString>>>;

QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Every file under the articles folder, by path relative to it, with its bytes.
std::map<QString, QByteArray> articleFiles(const QString& dataDir)
{
    std::map<QString, QByteArray> files;
    const QString root = dataDir + u"/articles"_s;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        files.emplace(QDir(root).relativeFilePath(path), bytesOf(path));
    }
    return files;
}

// What a backup must bring back, record by record: the rows as stored (paths relative to the data
// directory; sync bookkeeping left out, a restore marks everything for upload), the cover choices
// and every file of every article.
struct LibraryRecords {
    Records articles;
    Records highlights;
    Records thoughts;
    Records aiThreads;
    Records articleNotes;
    Records collections;
    Records members;
    Records sessions;
    std::map<QString, std::optional<QString>> covers;
    std::map<QString, QByteArray> files;

    bool operator==(const LibraryRecords&) const = default;
};

class BackupRoundTripTest : public RepositoryTest {
protected:
    std::unique_ptr<SourceLibrary> library(const QString& name)
    {
        const QString folder = home_.makeFolder(name);
        return std::make_unique<SourceLibrary>(makeDatabase(folder + u"/content.sqlite"_s), folder, clock_);
    }

    Records rows(SourceLibrary& library, const QString& sql)
    {
        Records result;
        for (const SqlRow& row : await(library.database->query(sql))) {
            std::vector<std::optional<QString>> values;
            for (const QString& name : row.names()) {
                std::optional<QString> value = row.optionalText(name);
                if (value)
                    value->replace(library.dataDir, u"<data>"_s);
                values.push_back(std::move(value));
            }
            result.push_back(std::move(values));
        }
        return result;
    }

    LibraryRecords records(SourceLibrary& library)
    {
        LibraryRecords all;
        all.articles =
            rows(library, u"SELECT id, url, title, author, source, published_at, content_path, excerpt, "
                          "cover_image, status, read_progress, starred, saved_at, last_read_at, "
                          "image_status, revision, updated_at, is_removed FROM articles "
                          "WHERE is_removed = 0 ORDER BY id"_s);
        all.highlights = rows(library, u"SELECT * FROM highlights ORDER BY id"_s);
        all.thoughts = rows(library, u"SELECT * FROM highlight_notes ORDER BY id"_s);
        all.aiThreads = rows(library, u"SELECT * FROM highlight_ai_threads ORDER BY id"_s);
        all.articleNotes = rows(library, u"SELECT * FROM article_notes ORDER BY id"_s);
        all.collections = rows(library, u"SELECT id, name, description, created_at, updated_at, is_removed "
                                        "FROM collections ORDER BY id"_s);
        all.members =
            rows(library, u"SELECT * FROM article_collections ORDER BY collection_id, article_id"_s);
        all.sessions =
            rows(library, u"SELECT article_id, started_at, ended_at, duration_ms FROM reading_sessions "
                          "ORDER BY article_id, started_at"_s);
        // Stored absolute where the user chose it, portable where a restore wrote it: the same image.
        for (const auto& collection : all.collections)
            all.covers[*collection[0]] = CollectionCoverCodec::toPortable(
                library.preferences.getString(CollectionCoverCodec::prefKey(*collection[0])));
        all.files = articleFiles(library.dataDir);
        return all;
    }

    // Every kind of thing a library holds, each with a hard case: a body that begins with blank
    // lines and holds a translation, an empty body, images and a cover, annotations of every kind,
    // a collection with a cover, and reading sessions.
    void fill(SourceLibrary& source)
    {
        const QDateTime at = clock_.now();
        const auto save = [&](const QString& title, const QString& url, const QString& markdown,
                              QMap<QString, QByteArray> images) {
            return await(source.repository.saveImported({.title = title,
                                                         .url = url,
                                                         .author = u"作者"_s,
                                                         .source = ArticleSource::Wechat,
                                                         .savedAt = at,
                                                         .imageStatus = ImageStatus::Local,
                                                         .markdown = markdown,
                                                         .images = std::move(images),
                                                         .publishedAt = u"2025-12-01"_s}))
                .id;
        };
        rich_ = save(u"富"_s, u"https://example.com/rich"_s, u"\n\n# 标题\n\n正文，结尾没有换行"_s,
                     {{u"a.png"_s, "png-a"}, {u"b.jpg"_s, "jpg-b"}});
        empty_ = save(u"空正文"_s, u"https://example.com/empty"_s, QString(), {});
        plain_ = save(u"普通"_s, u"https://example.com/plain"_s, u"正文\n"_s, {});
        await(source.annotationStore.addHighlight(
            rich_,
            Highlight{.id = u"hl-rich"_s,
                      .quote = u"被划出的一句"_s,
                      .prefix = u"前"_s,
                      .suffix = u"后"_s,
                      .startPos = {1, 2},
                      .endPos = {1, 8},
                      .percentage = 0.25,
                      .createdAt = at,
                      .notes = {HighlightNote{.id = u"note-rich"_s, .content = u"想法"_s, .createdAt = at}},
                      .aiThreads = {AiThread{
                          .id = u"ait-rich"_s,
                          .createdAt = at,
                          .model = u"model-a"_s,
                          .messages = {AiMessage{.role = AiRole::User, .content = u"问"_s, .at = at}}}}}));
        await(source.annotationStore.addArticleNote(rich_, u"札记"_s, u"anote-rich"_s, at));
        await(source.repository.updateReadProgress(rich_, 1, 0.5));
        await(source.repository.toggleStar(plain_));
        // Bytes that are no UTF-8 come back as they were.
        writeBytes(source.dataDir + u"/articles/"_s + plain_ + u"/content.md"_s,
                   "\xff\xfe not UTF-8 \xe4\xb8\n");
        const QString folder = source.dataDir + u"/articles/"_s + rich_;
        writeBytes(folder + u"/content.zh.md"_s, "中文译文\n");
        writeBytes(folder + u"/translations.meta.json"_s,
                   R"({"v":1,"language":"en","preferredMode":"zh","srcHash":"42","model":"m","promptVer":1,)"
                   R"("translatedTitle":"富","blocks":{"b1":"译"}})");

        const Collection shelf = await(source.collections.createCollection(u"书单"_s, u"说明"_s));
        collection_ = shelf.id;
        await(source.collections.addToCollection(rich_, collection_));
        await(source.collections.addToCollection(empty_, collection_));
        await(source.collections.setCollectionCoverPreference(collection_, folder + u"/images/a.png"_s));

        ReadingSessionsDao& sessions = source.database->readingSessionsDao();
        const qint64 ms = clock_.nowMs();
        await(sessions.record({rich_, ms - 600'000, ms - 300'000, 300'000}));
        await(sessions.record({rich_, ms - 200'000, ms - 100'000, 100'000}));
        await(sessions.record({plain_, ms - 90'000, ms - 30'000, 60'000}));
    }

    void insertInto(SourceLibrary& library, const ArticleRow& row)
    {
        await(library.database->insert(library.database->articles(), row));
    }

    ImportResult restore(SourceLibrary& target, const QString& file)
    {
        ImportPreview preview = await(target.imports.analyze(file));
        EXPECT_TRUE(preview.warnings.isEmpty()) << preview.warnings.join(u'\n').toStdString();
        return await(target.imports.execute(std::move(preview)));
    }

    QString rich_;
    QString empty_;
    QString plain_;
    QString collection_;
};

TEST_F(BackupRoundTripTest, ArchiveAndJsonBringEverythingBackIntoAnEmptyLibrary)
{
    auto source = library(u"source"_s);
    fill(*source);
    const LibraryRecords original = records(*source);
    ASSERT_EQ(original.files.count(rich_ + u"/content.zh.md"_s), 1u);
    ASSERT_EQ(original.files.at(empty_ + u"/content.md"_s), QByteArray());
    ASSERT_FALSE(original.files.at(plain_ + u"/content.md"_s).isValidUtf8());
    ASSERT_EQ(original.sessions.size(), 3u);

    auto fromZip = library(u"from-zip"_s);
    const ImportResult zipped = restore(*fromZip, await(source->exports.exportFullArchiveZip()));
    EXPECT_EQ((std::pair{zipped.added, zipped.failed}), (std::pair{3, 0}));
    EXPECT_EQ(records(*fromZip), original);

    // The JSON backup carries no images; everything else is the same.
    auto fromJson = library(u"from-json"_s);
    const ImportResult json = restore(*fromJson, await(source->exports.exportStructuredJsonFile()));
    EXPECT_EQ((std::pair{json.added, json.failed}), (std::pair{3, 0}));
    LibraryRecords withoutImages = original;
    std::erase_if(withoutImages.files, [](const auto& file) { return file.first.contains(u"/images/"_s); });
    EXPECT_EQ(records(*fromJson), withoutImages);

    // Into a library that holds it all already: nothing added twice.
    const ImportResult again = restore(*fromZip, await(source->exports.exportFullArchiveZip()));
    EXPECT_EQ((std::pair{again.skipped, again.failed}), (std::pair{3, 0}));
    EXPECT_EQ(records(*fromZip), original);
}

TEST_F(BackupRoundTripTest, TheSameLibraryGetsBackWhatWasDeletedAndPurgedAndKeepsItsEdits)
{
    auto source = library(u"source"_s);
    fill(*source);
    const QString zip = await(source->exports.exportFullArchiveZip());
    const LibraryRecords original = records(*source);

    await(source->recycleBin.purge(rich_));
    await(source->repository.deleteArticle(plain_));
    await(source->repository.updateContent(empty_, u"后来写的正文"_s));
    ASSERT_FALSE(QFileInfo::exists(source->dataDir + u"/articles/"_s + rich_));
    const LibraryRecords edited = records(*source);
    const Records removedRevisions =
        rows(*source, u"SELECT id, revision FROM articles WHERE is_removed = 1 ORDER BY id"_s);
    ASSERT_EQ(removedRevisions.size(), 2u);

    const ImportResult result = restore(*source, zip);
    EXPECT_EQ((std::tuple{result.added, result.replaced, result.skipped, result.failed}),
              (std::tuple{0, 2, 1, 0}))
        << result.errors.join(u'\n').toStdString();

    // Back as they were, but for the revisions: above the removals', so a sync keeps them.
    LibraryRecords restored = records(*source);
    LibraryRecords expected = original;
    const auto withoutRevision = [](Records articles) {
        for (auto& row : articles)
            row[15] = std::nullopt;
        return articles;
    };
    // The edited article keeps its edit: its row, its body.
    for (auto& row : expected.articles) {
        if (row[0] == empty_)
            row = *std::find_if(edited.articles.begin(), edited.articles.end(),
                                [this](const auto& r) { return r[0] == empty_; });
    }
    expected.files[empty_ + u"/content.md"_s] = edited.files.at(empty_ + u"/content.md"_s);
    for (const auto& removed : removedRevisions) {
        const auto row = std::find_if(restored.articles.begin(), restored.articles.end(),
                                      [&](const auto& r) { return r[0] == removed[0]; });
        ASSERT_NE(row, restored.articles.end()) << removed[0]->toStdString();
        EXPECT_GT((*row)[15]->toLongLong(), removed[1]->toLongLong()) << removed[0]->toStdString();
    }
    restored.articles = withoutRevision(restored.articles);
    expected.articles = withoutRevision(expected.articles);
    // The purge changed the collection here: its row stays, the member comes back, and the change
    // is stamped with the time of the restore.
    for (Records* collections : {&restored.collections, &expected.collections}) {
        ASSERT_EQ(collections->size(), 1u);
        collections->front()[4] = std::nullopt;
    }
    EXPECT_EQ(restored, expected);
    EXPECT_EQ(restored.sessions.size(), 3u) << "sessions already here are not added twice";
}

TEST_F(BackupRoundTripTest, WorkMadeAfterTheBackupStaysWhenItIsRestored)
{
    auto source = library(u"source"_s);
    fill(*source);
    Json backup = Json::parse(bytesOf(await(source->exports.exportStructuredJsonFile())).toStdString());

    // After the backup: an article annotated further and then binned; a highlight on an article
    // whose copy in the backup was changed later elsewhere (a higher revision); a collection renamed
    // and given a member.
    const QDateTime later = clock_.now().addSecs(3600);
    await(source->annotationStore.addHighlight(
        rich_, Highlight{.id = u"hl-later"_s,
                         .quote = u"后来划的"_s,
                         .createdAt = later,
                         .notes = {HighlightNote{
                             .id = u"note-later"_s, .content = u"后来的想法"_s, .createdAt = later}}}));
    await(source->annotationStore.addArticleNote(rich_, u"后来的札记"_s, u"anote-later"_s, later));
    await(source->repository.deleteArticle(rich_));
    await(source->annotationStore.addHighlight(
        plain_, Highlight{.id = u"hl-plain-later"_s, .quote = u"这里新划的"_s, .createdAt = later}));
    await(source->collections.renameCollection(collection_, u"改过名的书单"_s, u"说明"_s));
    await(source->collections.addToCollection(plain_, collection_));
    const Records plainBefore =
        rows(*source,
             u"SELECT content_path, content_version, starred FROM articles WHERE id = '"_s + plain_ + u"'"_s);
    for (Json& object : backup["articles"]) {
        if (object["id"] == plain_.toStdString()) {
            object["revision"] = object["revision"].get<qint64>() + 10;
            object["title"] = "别处改过的标题";
        }
    }
    const QString file = source->dataDir + u"/../older.json"_s;
    writeBytes(file, QByteArray::fromStdString(backup.dump()));

    const ImportResult result = restore(*source, file);
    EXPECT_EQ((std::tuple{result.added, result.replaced, result.skipped, result.failed}),
              (std::tuple{0, 2, 1, 0}))
        << result.errors.join(u'\n').toStdString();

    // The binned article is back with what was added to it since; the newer row of the backup took
    // its fields and left this device's body and text facts.
    EXPECT_EQ(
        rows(*source, u"SELECT id, title FROM articles WHERE is_removed = 0 AND id = '"_s + plain_ + u"'"_s),
        (Records{{plain_, u"别处改过的标题"_s}}));
    const Records plainAfter =
        rows(*source,
             u"SELECT content_path, content_version, starred FROM articles WHERE id = '"_s + plain_ + u"'"_s);
    EXPECT_EQ(plainAfter[0][0], plainBefore[0][0]);
    EXPECT_EQ(plainAfter[0][2], plainBefore[0][2]);
    EXPECT_EQ(plainAfter[0][1]->toLongLong(), plainBefore[0][1]->toLongLong() + 1)
        << "the backup's body is a new version of the text here, for the sync to carry";
    EXPECT_EQ(rows(*source, u"SELECT count(*) FROM articles WHERE is_removed = 0"_s), (Records{{u"3"_s}}));
    EXPECT_EQ(rows(*source, u"SELECT id, article_id, is_removed FROM highlights ORDER BY id"_s),
              (Records{{u"hl-later"_s, rich_, u"0"_s},
                       {u"hl-plain-later"_s, plain_, u"0"_s},
                       {u"hl-rich"_s, rich_, u"0"_s}}));
    EXPECT_EQ(rows(*source, u"SELECT id, is_removed FROM highlight_notes ORDER BY id"_s),
              (Records{{u"note-later"_s, u"0"_s}, {u"note-rich"_s, u"0"_s}}));
    EXPECT_EQ(rows(*source, u"SELECT id, is_removed FROM article_notes ORDER BY id"_s),
              (Records{{u"anote-later"_s, u"0"_s}, {u"anote-rich"_s, u"0"_s}}));
    EXPECT_EQ(rows(*source, u"SELECT name FROM collections"_s), (Records{{u"改过名的书单"_s}}));
    Records members{{empty_}, {plain_}, {rich_}};
    std::sort(members.begin(), members.end());
    EXPECT_EQ(rows(*source, u"SELECT article_id FROM article_collections ORDER BY article_id"_s), members);

    // The same backup again: nothing left to bring, nothing twice.
    const LibraryRecords merged = records(*source);
    const ImportPreview again = await(source->imports.analyze(file));
    EXPECT_EQ(again.willSkip(), 3);
    await(source->imports.execute(again));
    EXPECT_EQ(records(*source), merged);
}

TEST_F(BackupRoundTripTest, APageSavedOnAnotherMachineIsFoldedWithItsCopyFromTheBackup)
{
    auto source = library(u"source"_s);
    fill(*source);
    const QString zip = await(source->exports.exportFullArchiveZip());

    // The same page saved on each machine, with its own highlight and thought: saved later here
    // (the backup's copy is kept), or earlier (this machine's is kept).
    const struct {
        QString name;
        QDateTime savedAt;
        bool backupKept;
    } cases[] = {{u"later"_s, clock_.now().addSecs(3600), true},
                 {u"earlier"_s, clock_.now().addYears(-1), false}};
    for (const auto& c : cases) {
        // Ids are times of saving: this machine's article gets one of its own.
        clock_.advance(std::chrono::hours(1));
        auto target = library(c.name);
        const QString mine = await(target->repository.saveImported({.title = u"本机存的同一页"_s,
                                                                    .url = u"https://example.com/rich"_s,
                                                                    .author = {},
                                                                    .source = ArticleSource::Wechat,
                                                                    .savedAt = c.savedAt,
                                                                    .imageStatus = ImageStatus::None,
                                                                    .markdown = u"本机正文\n"_s,
                                                                    .images = {}}))
                                 .id;
        await(target->annotationStore.addHighlight(
            mine, Highlight{.id = u"hl-mine"_s,
                            .quote = u"本机划的"_s,
                            .createdAt = c.savedAt,
                            .notes = {HighlightNote{
                                .id = u"note-mine"_s, .content = u"本机的想法"_s, .createdAt = c.savedAt}}}));

        const ImportPreview preview = await(target->imports.analyze(zip));
        EXPECT_EQ(preview.willJoinSameLink(), 1) << c.name.toStdString();
        const ImportResult result = await(target->imports.execute(preview));
        EXPECT_EQ((std::pair{result.added, result.failed}), (std::pair{3, 0}))
            << result.errors.join(u'\n').toStdString();

        const QString kept = c.backupKept ? rich_ : mine;
        const QString folded = c.backupKept ? mine : rich_;
        EXPECT_EQ(
            rows(*target,
                 u"SELECT id FROM articles WHERE is_removed = 0 AND url = 'https://example.com/rich'"_s),
            (Records{{kept}}))
            << c.name.toStdString();
        // Both machines' highlights and thoughts are on the kept article: one of them as the copy
        // a sync makes when it folds two articles of one link.
        const auto liveOnKept = [&] {
            return rows(
                *target,
                u"SELECT h.id AS highlight, n.id AS thought FROM highlights h LEFT JOIN highlight_notes n ON "
                "n.highlight_id = h.id AND n.is_removed = 0 WHERE h.is_removed = 0 AND "
                "h.article_id = '"_s +
                    kept + u"' ORDER BY h.id"_s);
        };
        Records expected =
            c.backupKept
                ? Records{{u"hl-mine~"_s + kept, u"note-mine~"_s + kept}, {u"hl-rich"_s, u"note-rich"_s}}
                : Records{{u"hl-mine"_s, u"note-mine"_s}, {u"hl-rich~"_s + kept, u"note-rich~"_s + kept}};
        EXPECT_EQ(liveOnKept(), expected) << c.name.toStdString();
        EXPECT_EQ(rows(*target, u"SELECT is_removed FROM articles WHERE id = '"_s + folded + u"'"_s),
                  (Records{{u"1"_s}}));
        if (c.backupKept) {
            EXPECT_EQ(bytesOf(target->dataDir + u"/articles/"_s + kept + u"/images/a.png"_s), "png-a");
        }

        // Restored once more: still one live article of the page, and nothing twice.
        await(target->imports.execute(await(target->imports.analyze(zip))));
        EXPECT_EQ(
            rows(*target,
                 u"SELECT id FROM articles WHERE is_removed = 0 AND url = 'https://example.com/rich'"_s),
            (Records{{kept}}));
        EXPECT_EQ(liveOnKept(), expected) << c.name.toStdString();
    }
}

class BackupFaultTest : public BackupRoundTripTest {
protected:
    QString fixture(const QString& name, const QStringList& extra = {})
    {
        const QString folder = home_.makeFolder(u"fixtures"_s);
        QProcess python;
        python.start(u"python3"_s, QStringList{QStringLiteral(LUMORA_BACKUP_FIXTURES), folder} + extra);
        EXPECT_TRUE(python.waitForFinished(120'000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return folder + u'/' + name;
    }

    std::unique_ptr<SourceLibrary> here_ = library(u"here"_s);
    const QString& data_ = here_->dataDir;
};

TEST_F(BackupFaultTest, AnArticleWhoseFilesCannotMoveInFailsAndLeavesItsLocalCopyWhole)
{
    insertInto(*here_, liveRow(u"moved"_s));
    const QString folder = data_ + u"/articles/moved"_s;
    writeBytes(folder + u"/content.md"_s, "local body");
    // A file where the images folder belongs: the body moves in, the image cannot.
    writeBytes(folder + u"/images"_s, "not a folder");
    const Records before = rows(*here_, u"SELECT * FROM articles"_s);

    const ImportResult result = restore(*here_, fixture(u"one_image.zip"_s));
    EXPECT_EQ((std::pair{result.failed, result.replaced}), (std::pair{1, 0}));
    EXPECT_EQ(result.errors, QStringList{u"《搬不进》恢复失败：文件写入失败，请检查磁盘空间"_s});
    EXPECT_EQ(rows(*here_, u"SELECT * FROM articles"_s), before);
    EXPECT_EQ(bytesOf(folder + u"/content.md"_s), "local body");
    EXPECT_EQ(bytesOf(folder + u"/images"_s), "not a folder");
    EXPECT_FALSE(QFileInfo::exists(data_ + u"/.restore-staging"_s));
}

TEST_F(BackupFaultTest, AtStartAnUnfinishedRestoreIsPutRight)
{
    // Two restores cut short after their files were moved in: one whose rows were committed, one
    // whose were not.
    insertInto(*here_, liveRow(u"kept"_s));
    insertInto(*here_, liveRow(u"undone"_s));
    writeBytes(data_ + u"/articles/undone/content.md"_s, "old body");
    writeBytes(data_ + u"/articles/undone/images/old.png"_s, "old png");
    const auto cutShort = [&](const QString& id) {
        ArticleImportPayload payload;
        payload.row = liveRow(id);
        payload.row.revision = 9;
        payload.row.updatedAt = u"2026-01-15T10:00:00.000"_s;
        payload.content = QByteArray("new body");
        payload.translationZh = u"译文"_s;
        StagedArticleFiles staged = StagedArticleFiles::stage(data_, {.articleId = id,
                                                                      .content = payload.content,
                                                                      .translationZh = payload.translationZh,
                                                                      .revision = payload.row.revision,
                                                                      .updatedAt = payload.row.updatedAt});
        staged.swapIn();
        return payload;
    };
    const ArticleImportPayload committed = cutShort(u"kept"_s);
    await(here_->database->transaction([&](DbSession& session) {
        import_rows::restoreArticle(session, committed, data_ + u"/articles/kept/content.md"_s,
                                    u"2026-01-15T02:00:00Z"_s);
    }));
    cutShort(u"undone"_s);
    ASSERT_EQ(bytesOf(data_ + u"/articles/undone/content.md"_s), "new body");
    // What an earlier version left: its rows committed, its files still staged.
    ArticleRow bodiless = liveRow(u"bodiless"_s);
    bodiless.contentPath = data_ + u"/articles/bodiless/content.md"_s;
    insertInto(*here_, bodiless);
    writeBytes(data_ + u"/.restore-staging/bodiless-Ab12Cd/content.md"_s, "staged body");
    writeBytes(data_ + u"/.restore-staging/bodiless-Ab12Cd/images/p.png"_s, "staged png");
    writeBytes(data_ + u"/.restore-staging/undone-Zz99Yy/content.md"_s, "never committed");

    await(here_->imports.recoverInterruptedRestore());
    EXPECT_FALSE(QFileInfo::exists(data_ + u"/.restore-staging"_s));
    EXPECT_EQ(bytesOf(data_ + u"/articles/kept/content.md"_s), "new body");
    EXPECT_EQ(bytesOf(data_ + u"/articles/kept/content.zh.md"_s), "译文");
    EXPECT_EQ(articleFiles(data_).count(u"undone/content.zh.md"_s), 0u) << "the new file went";
    EXPECT_EQ(bytesOf(data_ + u"/articles/undone/content.md"_s), "old body");
    EXPECT_EQ(bytesOf(data_ + u"/articles/undone/images/old.png"_s), "old png");
    EXPECT_EQ(bytesOf(data_ + u"/articles/bodiless/content.md"_s), "staged body");
    EXPECT_EQ(bytesOf(data_ + u"/articles/bodiless/images/p.png"_s), "staged png");
}

// Committed rows whose body is not where the row says; empty while the file cannot be read.
QStringList rowsWithoutTheirBody(const QString& databaseFile)
{
    // A reader of the write-ahead log: it sees what was committed, and the restore being watched
    // never waits for this look.
    sqlite3* db = nullptr;
    QStringList missing;
    if (sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT content_path FROM articles WHERE content_path IS NOT NULL", -1,
                               &statement, nullptr) == SQLITE_OK) {
            while (sqlite3_step(statement) == SQLITE_ROW) {
                const QString path =
                    QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
                if (!QFileInfo::exists(path))
                    missing.append(path);
            }
        }
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return missing;
}

int committedRows(const QString& databaseFile)
{
    sqlite3* db = nullptr;
    int count = 0;
    if (sqlite3_open_v2(QFile::encodeName(databaseFile).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM articles", -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

TEST_F(BackupFaultTest, ARestoreKilledMidwayLeavesNoRowWithoutItsBodyAndRunsAgainWhole)
{
    const QString zip = fixture(u"many.zip"_s, {u"many"_s});
    const QString folder = home_.makeFolder(u"killed"_s);
    const QString databaseFile = folder + u"/content.sqlite"_s;

    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LUMORA_RESTORE_FOLDER"_s, folder);
    environment.insert(u"LUMORA_RESTORE_FILE"_s, zip);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=RestoreProcess.*"_s});
    ASSERT_TRUE(process.waitForStarted());
    // Killed as soon as a committed row is seen without its body, or a third of the way in.
    QStringList missingWhenKilled;
    EXPECT_TRUE(waitFor(
        [&] {
            missingWhenKilled = rowsWithoutTheirBody(databaseFile);
            return !missingWhenKilled.isEmpty() || committedRows(databaseFile) >= 500 ||
                   process.state() == QProcess::NotRunning;
        },
        std::chrono::seconds(120), "the restore to be a third of the way in"));
    ASSERT_EQ(process.state(), QProcess::Running) << "the restore ended by itself";
    process.kill();
    ASSERT_TRUE(process.waitForFinished());

    // Opened as the next start opens it; then put right, and the same restore again brings
    // everything, once.
    SourceLibrary killed(makeDatabase(databaseFile), folder, clock_);
    for (const auto& row :
         rows(killed, u"SELECT content_path FROM articles WHERE content_path IS NOT NULL"_s)) {
        const QString path = QString(*row[0]).replace(u"<data>"_s, killed.dataDir);
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
    EXPECT_TRUE(missingWhenKilled.isEmpty())
        << "seen while it ran: " << missingWhenKilled.join(u", "_s).toStdString();
    await(killed.imports.recoverInterruptedRestore());
    EXPECT_FALSE(QFileInfo::exists(killed.dataDir + u"/.restore-staging"_s));
    ImportPreview preview = await(killed.imports.analyze(zip));
    const qsizetype done = preview.willSkip();
    EXPECT_GT(done, 0);
    const ImportResult result =
        runTask(killed.imports.execute(std::move(preview)), std::chrono::seconds(300));
    EXPECT_EQ((std::pair{result.added + result.skipped, result.failed}), (std::pair{1500, 0}));
    const std::map<QString, QByteArray> files = articleFiles(killed.dataDir);
    EXPECT_EQ(files.size(), 1500u * 4);
    for (int k : {0, 499, 1499}) {
        const QString id = u"m%1"_s.arg(k, 4, 10, QChar(u'0'));
        EXPECT_EQ(files.at(id + u"/content.md"_s), "body of " + id.toUtf8());
        EXPECT_EQ(files.at(id + u"/images/b.png"_s), (id + u"b.png"_s).toUtf8().repeated(64));
    }
}

} // namespace

// The killed process of the test above: restores the file it is given into its folder.
TEST(RestoreProcess, RestoresUntilKilled)
{
    const QString folder = qEnvironmentVariable("LUMORA_RESTORE_FOLDER");
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the restore process of a kill test";
    FakeClock clock;
    SourceLibrary library(
        std::make_unique<AppDatabase>(DatabaseConnection::atPath(folder + u"/content.sqlite"_s), clock),
        folder, clock);
    ImportPreview preview = runTask(library.imports.analyze(qEnvironmentVariable("LUMORA_RESTORE_FILE")));
    runTask(library.imports.execute(std::move(preview)), std::chrono::seconds(600));
}
