// The restore from a backup file against real SQLite files and folders in the test's home: the
// exports read back, the readers' rules, the collision rule, hostile archives built with Python's
// zipfile, and failures that must leave the local article as it was.

#include "app/core/platform/app_storage_paths.h"
#include "app/features/export/backup_restore/backup_reader.h"
#include "app/features/export/backup_restore/import_rows.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/features/export/export_service.h"
#include "app/features/library/article_search_index.h"
#include "app/features/library/collections/collection_cover_codec.h"
#include "tests/app/features/export/source_library.h"
#include "tests/app/features/library/repository_fixture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <ctime>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Tests of the whole path take a backup, exported by a second library or built by hand as JSON or
// an archive, and pass it to analyze, which reads it and settles an action per article. The
// resulting preview goes to execute, which writes rows, bodies and images into the fixture's
// library. Outcomes are then read back through SQL, the files on disk and a count of change
// announcements. Smaller tests call the readers, the collision rule and the front matter stripping
// directly on tables of values. Both libraries share the fixture's clock, so no difference in the
// time source can separate them.
const bool kImportTestZoneSet = [] {
    // Runs while globals are initialised, before a test body can convert a time. It pins local
    // time to UTC+8 on whatever machine runs the tests, so the zoneless updatedAt
    // 2026-01-15T10:00:00.000 in article() is the same instant as its savedAt, 02:00 UTC.
    qputenv("TZ", "Asia/Shanghai");
    tzset();
    return true;
}();

// A file that cannot be opened gives an empty array, just like an empty file. Comparing the result
// with non-empty bytes therefore also proves that the file exists, while comparing it with an
// empty array would not.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// ASSERT_TRUE needs a function that returns void and leaves only this helper when it fails; the
// calling test carries on with the failure recorded.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // Sections 0 to -2 are everything before the last slash, so /home/fixtures/a.json makes
    // /home/fixtures. Callers can thus write into an article folder that does not exist yet.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Every file under `root`, relative to it, links included.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    // Hidden takes in dot files and files below dot folders, so leftovers of a staging folder
    // would show. Empty folders do not appear in the result and have to be checked by their own
    // path.
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(root).relativeFilePath(it.next()));
    // The iterator promises no order, and callers compare whole lists from before and after a
    // restore.
    files.sort();
    return files;
}

// The smallest article the tests treat as fully readable. Tests change or erase one field of it,
// so that a different outcome can be put down to that field. Its revision is 1, which loses to a
// live local row with a higher one.
Json article(const QString& id, const QString& title = u"标题"_s)
{
    return Json{{"id", id.toStdString()},
                {"title", title.toStdString()},
                {"source", "generic"},
                {"savedAt", "2026-01-15T02:00:00.000Z"},
                {"revision", 1},
                {"updatedAt", "2026-01-15T10:00:00.000"},
                {"content", "# 正文\n"},
                {"highlights", Json::array()},
                {"articleNotes", Json::array()}};
}

Json document(Json articles)
{
    return Json{{"version", 2}, {"app", "name.tovani.content"}, {"articles", std::move(articles)}};
}

// The ids of the thought and the thread derive from the highlight's: hl-a gives hl-a-note and
// hl-a-ait. Distinct highlight ids thus keep the children distinct too, and the one instant passed
// in dates all of them.
Highlight markedHighlight(const QString& id, const QDateTime& at)
{
    return {
        .id = id,
        .quote = u"被划出的一句"_s,
        .startPos = {1, 2},
        .endPos = {1, 8},
        .percentage = 0.25,
        .createdAt = at,
        .notes = {HighlightNote{.id = id + u"-note"_s, .content = u"想法"_s, .createdAt = at}},
        .aiThreads = {AiThread{.id = id + u"-ait"_s,
                               .createdAt = at,
                               .model = u"model-a"_s,
                               .messages = {AiMessage{.role = AiRole::User, .content = u"问"_s, .at = at}}}}};
}

// Adds to the repository fixture the service under test, which writes to the fixture's own
// library, and helpers to make a source library, write backups and read the outcome. The inherited
// database, preferences, clock and data folder are the restore's destination.
class ImportServiceTest : public RepositoryTest {
protected:
    ImportServiceTest()
    {
        // Counts how often the store tells its listeners of a change, which lets a test check that
        // a restore of many articles announces itself once and not per article.
        listener_ = repository_.store().addChangeListener([this] { ++announcements_; });
    }

    // The second library has its own database and folder below the test's home, so nothing reaches
    // the destination except through an exported file. It uses the same clock as the destination.
    std::unique_ptr<SourceLibrary> sourceLibrary()
    {
        const QString folder = home_.makeFolder(u"source"_s);
        return std::make_unique<SourceLibrary>(makeDatabase(folder + u"/content.sqlite"_s), folder, clock_);
    }

    // Two articles with images, highlights (with a thought and an AI thread) and a note; bodies that
    // end without and with a line feed.
    void fill(SourceLibrary& source)
    {
        const QDateTime at = clock_.now();
        // Returns the id the repository gave the saved article; the annotations added below need
        // it to attach to the right one.
        const auto save = [&](const QString& title, const QString& markdown,
                              QMap<QString, QByteArray> images) {
            ImportedArticle imported{.title = title,
                                     .url = {},
                                     .author = {},
                                     .source = ArticleSource::Wechat,
                                     .savedAt = at,
                                     .imageStatus = ImageStatus::None,
                                     .markdown = markdown,
                                     .images = std::move(images)};
            return await(source.repository.saveImported(std::move(imported))).id;
        };
        const QString first = save(u"第一篇"_s, u"# 一\n\n正文没有结尾换行"_s, {{u"图.png"_s, "png-bytes"}});
        const QString second = save(u"第二篇"_s, u"正文\n\n结尾有换行\n"_s, {});
        await(source.annotationStore.addHighlight(first, markedHighlight(u"hl-a"_s, at)));
        await(source.annotationStore.addArticleNote(second, u"札记"_s, u"anote-b"_s, at));
        await(source.repository.updateReadProgress(second, 1, 0.5));
    }

    // The backup document's articles of a library, without what differs by installation.
    static Json comparableArticles(const QList<ArticleExportBundle>& bundles)
    {
        // Going through the export's own map makes the comparison cover what an export writes,
        // without a list of fields to maintain here. The export time is fixed at the epoch, and
        // taking just the articles drops the rest of the document.
        Json articles =
            ExportService::buildFullJsonMap(bundles, {}, QDateTime::fromMSecsSinceEpoch(0))["articles"];
        for (Json& object : articles)
            object.erase("coverImage");
        return articles;
    }

    // A later call with the same name overwrites the earlier file, so a test that needs several
    // backups side by side must name them.
    QString writeBackup(const Json& doc, const QString& name = u"backup.json"_s)
    {
        const QString path = home_.path() + u"/"_s + name;
        writeFile(path, QByteArray::fromStdString(doc.dump()));
        return path;
    }

    // Runs the script named by the LUMORA_BACKUP_FIXTURES macro, which writes its archives into
    // the folder given as its argument. This must come before a path from fixture() is used. The
    // checks are EXPECT because ASSERT cannot be used in a function that returns a value.
    QStringList buildFixtures()
    {
        const QString folder = home_.makeFolder(u"fixtures"_s);
        QProcess python;
        python.start(u"python3"_s, {QStringLiteral(LUMORA_BACKUP_FIXTURES), folder});
        EXPECT_TRUE(python.waitForFinished(60'000));
        EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
        return QDir(folder).entryList(QDir::Files);
    }
    QString fixture(const QString& name) const { return home_.path() + u"/fixtures/"_s + name; }

    // Analyses the file and at once carries out what the preview decided. Tests that need to look
    // at the actions or warnings in between call the two steps themselves.
    ImportResult restore(const QString& path, std::vector<std::pair<double, QString>>* reports = nullptr)
    {
        ImportPreview preview = await(service_.analyze(path));
        ExportProgress progress;
        if (reports)
            progress = [reports](double fraction, const QString& status) {
                reports->emplace_back(fraction, status);
            };
        return await(service_.execute(std::move(preview), progress));
    }

    // Values come back as optional text whatever the column's type, so expected numbers are
    // written as text, such as 6 as u"6"_s. Rows keep the order of the query, so one that returns
    // several rows needs an ORDER BY to be comparable.
    std::vector<std::vector<std::optional<QString>>> rowsOf(const QString& sql)
    {
        std::vector<std::vector<std::optional<QString>>> result;
        for (const SqlRow& row : await(database_->query(sql))) {
            std::vector<std::optional<QString>> values;
            for (const QString& name : row.names())
                values.push_back(row.optionalText(name));
            result.push_back(std::move(values));
        }
        return result;
    }

    // Joins the id as it is, without checking it, so it is meant for plain ids.
    QString folderOf(const QString& id) const { return dataDir_ + u"/articles/"_s + id; }

    ImportService service_{repository_, *database_, preferences_, clock_};
    // Starts at zero before the constructor adds the listener and runs through the whole test. A
    // test whose own preparation may announce changes sets it back to zero before the restore.
    int announcements_ = 0;
    LibraryStore::ListenerId listener_ = 0;
};

TEST_F(ImportServiceTest, ArchiveExportedByOneLibraryRestoresWholeIntoAnEmptyOne)
{
    auto source = sourceLibrary();
    fill(*source);
    const QString zip = await(source->exports.exportFullArchiveZip());
    // Real exports seed the restore's fuzzer (tests/fuzz/corpus/backup_restore).
    if (const QString seeds = qEnvironmentVariable("LUMORA_FUZZ_SEED_DIR"); !seeds.isEmpty()) {
        // QFile::copy does not overwrite, so a seed already in that folder stays as it is and must
        // be removed first to be renewed.
        QFile::copy(zip, seeds + u"/export.zip"_s);
        QFile::copy(await(source->exports.exportStructuredJsonFile()), seeds + u"/export.json"_s);
    }

    const ImportPreview preview = await(service_.analyze(zip));
    EXPECT_TRUE(preview.isZip);
    EXPECT_EQ(preview.formatLabel, u"v2"_s);
    EXPECT_EQ(preview.payloads.size(), 2);
    EXPECT_EQ(preview.willAdd(), 2);
    EXPECT_EQ(preview.totalHighlights(), 1);
    EXPECT_EQ(preview.totalAiThreads(), 1);
    // The two are the thought on highlight hl-a and the article note anote-b.
    EXPECT_EQ(preview.totalNotes, 2);
    EXPECT_EQ(preview.totalImages, 1);
    EXPECT_TRUE(preview.warnings.isEmpty());

    std::vector<std::pair<double, QString>> reports;
    ExportProgress progress = [&reports](double fraction, const QString& status) {
        reports.emplace_back(fraction, status);
    };
    const ImportResult result = await(service_.execute(preview, progress));
    // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas inside std::tuple{...} would otherwise split the macro's arguments.
    EXPECT_EQ((std::tuple{result.added, result.replaced, result.skipped, result.failed}),
              (std::tuple{2, 0, 0, 0}));
    EXPECT_FALSE(result.hasError());
    EXPECT_EQ(announcements_, 1);
    // Stops the test here on a wrong count, since the next lines index into the list. Two articles
    // give two steps and a closing report, and the first step stands at 1/2 = 0.5.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].first, 0.5);
    // The check ends before the title, so it holds whichever of the two articles is restored
    // first.
    EXPECT_TRUE(reports[0].second.startsWith(u"正在恢复《"_s));
    EXPECT_EQ(reports.back(), std::make_pair(1.0, u"导入完成"_s));

    // Everything the export writes comes back the same: rows, bodies to the byte, images.
    const QList<ArticleExportBundle> restored =
        await(ExportService(repository_, *database_, preferences_, clock_).loadAllBundles(true));
    const QList<ArticleExportBundle> original = await(source->exports.loadAllBundles(true));
    // Equality of JSON arrays depends on order, so this also requires both libraries to list the
    // articles in the same order.
    EXPECT_EQ(comparableArticles(restored), comparableArticles(original));
    // Only one of the two articles has an image and the list order is not assumed: if the front
    // one has none, it must be the back one.
    const QString withImage =
        original.front().imageFiles.isEmpty() ? original.back().article.id : original.front().article.id;
    EXPECT_EQ(fileBytes(folderOf(withImage) + u"/images/图.png"_s), QByteArray("png-bytes"));
    // A finished restore leaves no staging folder behind, not even an empty one, which filesUnder
    // would not show.
    EXPECT_FALSE(QFileInfo::exists(dataDir_ + u"/.restore-staging"_s));

    // Once more: nothing grows on a second round trip, and the same archive now skips all.
    const ImportPreview again = await(service_.analyze(zip));
    // The local rows now carry the backup's own revisions and times, and a tie in both is settled
    // as skip.
    EXPECT_EQ(again.willSkip(), 2);
    const QString zipAgain =
        await(ExportService(repository_, *database_, preferences_, clock_).exportFullArchiveZip());
    // Reads the second export and compares a body with the first library's, byte for byte. A line
    // feed gained or lost by writing and stripping the front matter would show here.
    auto third = std::make_unique<ImportService>(repository_, *database_, preferences_, clock_);
    EXPECT_EQ(await(third->analyze(zipAgain)).payloads.front().content, original.front().content->toUtf8());
}

TEST_F(ImportServiceTest, JsonBackupReplacesTheBodyAndKeepsLocalImages)
{
    // The index holds this library's files, as the indexer claims them at start-up.
    await(database_->run([dir = dataDir_](DbSession& session) {
        ArticleSearchIndex::claimDataDir(session, dir);
        return 0;
    }));
    auto source = sourceLibrary();
    fill(*source);
    const QString json = await(source->exports.exportStructuredJsonFile());
    ASSERT_EQ(restore(json).added, 2);

    const QList<Article> articles = await(repository_.list());
    const QString id = articles.front().id;
    // The JSON backup has no entry for this file, so its survival shows that replacing an article
    // does not clear the images folder.
    writeFile(folderOf(id) + u"/images/local.png"_s, "local");
    Json doc = Json::parse(fileBytes(json).toStdString());
    for (Json& object : doc["articles"]) {
        if (object["id"] == id.toStdString()) {
            // One revision above the local row makes this article a replace. The other keeps its
            // revision and time and is skipped, which gives the pair 1 and 1 below.
            object["revision"] = object["revision"].get<qint64>() + 1;
            object["content"] = "新的正文";
        }
    }
    const ImportPreview preview = await(service_.analyze(writeBackup(doc)));
    EXPECT_FALSE(preview.isZip);
    EXPECT_EQ((std::pair{preview.willReplace(), preview.willSkip()}),
              (std::pair{qsizetype(1), qsizetype(1)}));
    const ImportResult result = await(service_.execute(preview));
    EXPECT_EQ((std::tuple{result.added, result.replaced, result.skipped, result.failed}),
              (std::tuple{0, 1, 1, 0}));
    EXPECT_EQ(fileBytes(folderOf(id) + u"/content.md"_s), QByteArray("新的正文"));
    EXPECT_EQ(fileBytes(folderOf(id) + u"/images/local.png"_s), QByteArray("local"));
    // The search index took the restored text in the restore's own transaction.
    const auto indexed = [this](const QString& needle) {
        return await(database_->run([needle, dir = dataDir_](DbSession& session) {
            const std::optional<QList<SearchCandidate>> found =
                ArticleSearchIndex::candidates(session, needle, dir);
            QStringList ids;
            // value() throws when the index gives no candidate list at all. Such an outcome
            // therefore fails the test and cannot pass for a search without hits.
            for (const SearchCandidate& candidate : found.value())
                ids.append(candidate.id);
            return ids;
        }));
    };
    EXPECT_EQ(indexed(u"新的正文"_s), QStringList{id});
    // This text is in none of the articles. Finding nothing shows that the index filters, so the
    // hit above is not just a list of everything.
    EXPECT_TRUE(indexed(u"蝴蝶效应"_s).isEmpty());
}

// The extension decides first and without regard to case: a.ZIP is an archive although it holds
// {}, and a.json is none although it starts with PK\3\4. With another extension or none, the first
// four bytes must be exactly that signature, so the two bytes PK alone and an empty file are no
// archive.
TEST_F(ImportServiceTest, RecognisesArchivesByNameThenByTheirFirstBytes)
{
    const struct {
        QString name;
        QByteArray bytes;
        bool zip;
    } cases[] = {
        {u"a.ZIP"_s, "{}", true},         {u"a.json"_s, "PK\3\4", false},
        {u"a.bak"_s, "PK\3\4rest", true}, {u"b.bak"_s, "{\"articles\":[]}", false},
        {u"c.bak"_s, "PK", false},        {u"d"_s, "", false},
    };
    for (const auto& c : cases) {
        const QString path = home_.path() + u"/"_s + c.name;
        writeFile(path, c.bytes);
        EXPECT_EQ(backup_reader::looksLikeZip(path), c.zip) << c.name.toStdString();
    }
}

TEST_F(ImportServiceTest, FilesThatAreNoBackupFailWithTheirMessage)
{
    const QString noMetadata = home_.path() + u"/no_metadata.zip"_s;
    {
        QProcess python;
        // The archive has a metadata.json only inside a folder, which must not count as the one
        // expected at the root.
        python.start(u"python3"_s, {u"-c"_s,
                                    u"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                    "z.writestr('a/metadata.json','{}'); "
                                    "z.writestr('README.md','x'); z.close()"_s,
                                    noMetadata});
        // The same QProcess starts the second script, and it cannot start again while the first is
        // still running.
        ASSERT_TRUE(python.waitForFinished(30'000));
        const QString listMetadata = home_.path() + u"/list_metadata.zip"_s;
        python.start(u"python3"_s, {u"-c"_s,
                                    u"import zipfile,sys; z=zipfile.ZipFile(sys.argv[1],'w'); "
                                    "z.writestr('metadata.json','[1]'); z.close()"_s,
                                    listMetadata});
        ASSERT_TRUE(python.waitForFinished(30'000));
    }
    const QString brokenJson = home_.path() + u"/broken.json"_s;
    // Valid JSON up to the point where it breaks off, so it fails in the parser and not in the
    // later check for articles.
    writeFile(brokenJson, "{\"articles\": [");
    const struct {
        QString path;
        QString message;
    } cases[] = {
        {noMetadata, u"ZIP 内缺少 metadata.json，不是Lumora的归档包"_s},
        {home_.path() + u"/list_metadata.zip"_s, u"metadata.json 结构异常"_s},
        {brokenJson, u"JSON 解析失败，文件可能已损坏"_s},
        {writeBackup(Json::array(), u"list.json"_s), u"不是Lumora的备份文件（缺少 articles 数据）"_s},
        {writeBackup(Json{{"articles", nullptr}}, u"null.json"_s),
         u"不是Lumora的备份文件（缺少 articles 数据）"_s},
        {writeBackup(Json{{"version", 3}, {"articles", Json::array()}}, u"v3.json"_s),
         u"备份格式 v3 比当前 App 支持的更新，请先升级 App"_s},
    };
    for (const auto& c : cases) {
        const QString& expected = c.message;
        try {
            // A return without an exception falls through to ADD_FAILURE. An exception of another
            // type leaves the loop and fails the test as well, so the type is checked along with
            // the text.
            await(service_.analyze(c.path));
            ADD_FAILURE() << "no failure for " << c.path.toStdString();
        } catch (const ImportUnsupportedFormat& error) {
            EXPECT_EQ(error.message(), expected);
            EXPECT_EQ(error.toString(), u"ImportUnsupportedFormat("_s + expected + u')');
        }
    }
    // A document without a version counts as v1, and an empty article list is valid, unlike the
    // missing or null one above.
    const ImportPreview v1 =
        await(service_.analyze(writeBackup(Json{{"articles", Json::array()}}, u"v1.json"_s)));
    EXPECT_EQ(v1.formatLabel, u"v1"_s);
}

TEST_F(ImportServiceTest, TheCollisionRuleKeepsWhatIsNewerHere)
{
    // Without a local row the action is add. Between live copies the higher revision wins even
    // with the older time; on a tie the later time wins, equal times skip, and an empty local time
    // loses. In the last row 10:00+08:00 is 02:00Z, earlier than the backup's 03:00Z, so it is a
    // replace, although comparing the texts would put T10 after T03.
    const struct {
        std::optional<import_rows::LocalSyncMeta> local;
        qint64 revision;
        QString updatedAt;
        ImportAction action;
        // The default lets the rows above leave it out; only the case of an article removed in the
        // backup sets it.
        bool backupRemoved = false;
    } cases[] = {
        {std::nullopt, 1, u"x"_s, ImportAction::add},
        {import_rows::LocalSyncMeta{5, u"2026-01-01"_s}, 4, u"2027-01-01"_s, ImportAction::skip},
        {import_rows::LocalSyncMeta{4, u"2027-01-01"_s}, 5, u"2026-01-01"_s, ImportAction::replace},
        {import_rows::LocalSyncMeta{4, u"2026-01-01"_s}, 4, u"2026-01-01"_s, ImportAction::skip},
        {import_rows::LocalSyncMeta{4, u""_s}, 4, u"2026-01-01"_s, ImportAction::replace},
        {import_rows::LocalSyncMeta{4, u"2026-01-02"_s}, 4, u"2026-01-01"_s, ImportAction::skip},
        // Binned or purged here: the backup's live copy comes back whatever the revisions say.
        {import_rows::LocalSyncMeta{9, u"2027-01-01"_s, true}, 4, u"2026-01-01"_s, ImportAction::replace},
        // Removed in the backup, live here: a restore never removes.
        {import_rows::LocalSyncMeta{1, u"2026-01-01"_s}, 9, u"2027-01-01"_s, ImportAction::skip, true},
        // One revision: the later instant, whatever zone each text is written in.
        {import_rows::LocalSyncMeta{4, u"2026-01-01T10:00:00+08:00"_s}, 4, u"2026-01-01T03:00:00Z"_s,
         ImportAction::replace},
    };
    for (const auto& c : cases) {
        ArticleRow backup;
        backup.revision = c.revision;
        backup.updatedAt = c.updatedAt;
        backup.isRemoved = c.backupRemoved;
        // Comparing the texts makes a failure print the names of the actions in place of bare enum
        // values.
        EXPECT_EQ(importActionText(import_rows::decide(backup, c.local)), importActionText(c.action))
            << c.revision << " " << c.updatedAt.toStdString();
    }

    // Against the database: a live row newer than the backup's, and a binned and a purged row whose
    // removal raised their revisions past the backup's.
    insert(liveRow(u"live"_s));
    ArticleRow binned = binnedRow(u"binned"_s);
    binned.revision = 7;
    insert(binned);
    ArticleRow tombstone = tombstoneRow(u"purged"_s);
    tombstone.revision = 8;
    insert(tombstone);
    Json articles = Json::array();
    for (const char* id : {"live", "binned", "purged", "new"}) {
        Json object = article(QString::fromLatin1(id));
        // Below the 7 of the binned row and the 8 of the tombstone, so by revision alone both
        // would be skipped. That they are replaced shows the removal outranking the revision.
        object["revision"] = 2;
        articles.push_back(object);
    }
    const ImportPreview preview = await(service_.analyze(writeBackup(document(articles))));
    QStringList actions;
    for (const ArticleImportPayload& payload : preview.payloads)
        actions.append(importActionText(payload.action));
    // The payloads keep the order of the document's articles, so the actions line up with live,
    // binned, purged and new.
    EXPECT_EQ(actions, (QStringList{u"ImportAction.skip"_s, u"ImportAction.replace"_s,
                                    u"ImportAction.replace"_s, u"ImportAction.add"_s}));
    await(service_.execute(preview));
    const std::optional<ArticleRow> purged = stored(u"purged"_s);
    ASSERT_TRUE(purged);
    EXPECT_FALSE(purged->isRemoved);
    // The tombstone had 8 and the backup 2; the restored row gets 8 + 1 = 9, not the backup's own
    // number.
    EXPECT_EQ(purged->revision, 9) << "above the tombstone's, so a sync does not remove it again";
    EXPECT_EQ(purged->syncStatus, u"pending"_s);
    EXPECT_EQ(purged->contentPath, folderOf(u"purged"_s) + u"/content.md"_s);

    // A purged row names the body it had; a backup without a body does not bring it back.
    ArticleRow bare = tombstoneRow(u"purged-bare"_s);
    bare.revision = 8;
    bare.contentPath = folderOf(u"purged-bare"_s) + u"/content.md"_s;
    insert(bare);
    // Erasing the key makes an article with no body at all, which differs from one with an empty
    // text. The restored row must then drop the old path, or it would name a file this backup did
    // not supply.
    Json withoutBody = article(u"purged-bare"_s);
    withoutBody.erase("content");
    const ImportResult result = restore(writeBackup(document(Json::array({withoutBody})), u"bare.json"_s));
    EXPECT_EQ(result.replaced, 1);
    ASSERT_TRUE(stored(u"purged-bare"_s));
    EXPECT_FALSE(stored(u"purged-bare"_s)->isRemoved);
    EXPECT_EQ(stored(u"purged-bare"_s)->contentPath, std::nullopt);
}

TEST_F(ImportServiceTest, AnArticleThatCannotBeWrittenLeavesItsRowsAndFilesAsTheyWere)
{
    // "victim" is local, with a highlight, a body and an image; the backup's newer copy carries a
    // highlight id that another local article owns, so its insert fails after the delete.
    insert(liveRow(u"owner"_s));
    insert(liveRow(u"victim"_s));
    await(annotationStore_.addHighlight(u"owner"_s, markedHighlight(u"hl-taken"_s, clock_.now())));
    await(annotationStore_.addHighlight(u"victim"_s, markedHighlight(u"hl-victim"_s, clock_.now())));
    writeFile(folderOf(u"victim"_s) + u"/content.md"_s, "本机正文");
    writeFile(folderOf(u"victim"_s) + u"/images/a.png"_s, "local-a");
    const auto victimRows = [this] {
        return rowsOf(u"SELECT a.id, a.revision, a.title, h.id, n.id FROM articles a "
                      "LEFT JOIN highlights h ON h.article_id = a.id "
                      "LEFT JOIN highlight_notes n ON n.highlight_id = h.id WHERE a.id = 'victim'"_s);
    };
    const auto before = victimRows();
    const QStringList filesBefore = filesUnder(dataDir_);
    // The highlights added above may have announced changes already; from here on the count
    // belongs to the restore.
    announcements_ = 0;

    Json victim = article(u"victim"_s, u"受害者"_s);
    // High enough to win the collision rule. Otherwise the article would be skipped and the
    // failing insert never reached.
    victim["revision"] = 9;
    victim["content"] = "备份正文";
    victim["highlights"] = Json::array({Json{{"id", "hl-taken"}, {"quote", "q"}}});
    Json skipped = article(u"owner"_s);
    skipped["revision"] = 1;
    Json articles = Json::array({article(u"n1"_s), skipped, victim, article(u"n2"_s)});
    // Enough articles that several share one commit: the victim's neighbours must still land.
    constexpr int kFillers = 300;
    for (int k = 0; k < kFillers; ++k)
        articles.push_back(article(u"n-filler-"_s + QString::number(k)));
    const ImportResult result = restore(writeBackup(document(articles)));

    // Added are n1, n2 and the 300 fillers, 302 in all; owner is skipped and victim fails. A
    // failed replacement counts as failed and not as replaced.
    EXPECT_EQ((std::tuple{result.added, result.replaced, result.skipped, result.failed}),
              (std::tuple{2 + kFillers, 0, 1, 1}));
    EXPECT_EQ(rowsOf(u"SELECT id FROM articles WHERE id IN ('n1', 'n2') ORDER BY id"_s).size(), 2u);
    ASSERT_EQ(result.errors.size(), 1);
    // The title in the message is the one from the backup, so the user can find the article in the
    // file being restored.
    EXPECT_TRUE(result.errors.front().startsWith(u"《受害者》恢复失败："_s))
        << result.errors.front().toStdString();
    EXPECT_EQ(victimRows(), before);
    EXPECT_EQ(fileBytes(folderOf(u"victim"_s) + u"/content.md"_s), QByteArray("本机正文"));
    QStringList filesAfter = filesUnder(dataDir_);
    // The new articles all have ids starting with n, so this takes out exactly their files. What
    // is left must equal the list from before, which rules out a stray staging or half-written
    // file.
    filesAfter.removeIf([](const QString& file) { return file.startsWith(u"articles/n"_s); });
    EXPECT_EQ(filesAfter, filesBefore);
    // Even with the articles spread over several commits and one of them failing, listeners hear
    // of the restore once.
    EXPECT_EQ(announcements_, 1);
}

TEST_F(ImportServiceTest, ReadsEachValueAsTheBackupFormatSays)
{
    // The time that parsing falls back on. It is passed in, so the fallback can be compared
    // exactly.
    const qint64 now = clock_.nowMs();
    const auto read = [now](Json object) {
        return backup_reader::parseArticle(object, nullptr, now);
    };
    // Sets one key of an otherwise readable article, replacing the value or adding the key.
    const auto withField = [](const char* key, Json value) {
        Json object = article(u"a"_s);
        object[key] = std::move(value);
        return object;
    };
    // Starred: true or a number whose integer part is 1.
    const std::pair<Json, qint64> starred[] = {{true, 1},   {1, 1}, {1.5, 1},
                                               {"true", 0}, {2, 0}, {nullptr, 0}};
    for (const auto& [value, expected] : starred)
        EXPECT_EQ(read(withField("starred", value)).row.starred, expected) << value.dump();
    EXPECT_EQ(read(withField("source", "rss")).row.source, u"generic"_s);
    EXPECT_EQ(read(withField("source", "wechat")).row.source, u"wechat"_s);
    EXPECT_EQ(read(withField("title", nullptr)).row.title, u"无标题"_s);
    // A time that cannot be read falls back to now and does not reject the article. A number is
    // taken as milliseconds with its fraction cut off, so 1234.9 becomes 1234.
    EXPECT_EQ(read(withField("savedAt", "not a time")).row.savedAt, now);
    EXPECT_EQ(read(withField("savedAt", 1234.9)).row.savedAt, 1234);
    EXPECT_EQ(read(withField("status", 1.9)).row.status, 1);

    Json bare = article(u"a"_s);
    bare.erase("savedAt");
    // The first and third entries are records without an id or a time; the 7 is no object and is
    // dropped without failing the article. That leaves two highlights, and the one note belongs to
    // the second of them.
    bare["highlights"] = Json::array({Json::object(), 7, Json{{"notes", Json::array({Json::object()})}}});
    const ArticleImportPayload payload = read(bare);
    ASSERT_EQ(payload.highlights.size(), 2);
    EXPECT_TRUE(payload.highlights[0].id.startsWith(u"hl-"_s));
    EXPECT_NE(payload.highlights[0].id, payload.highlights[1].id) << "two alike get two ids";
    // The note has to carry the generated id of its highlight, or the link between the two rows
    // would be lost.
    EXPECT_EQ(payload.highlightNotes.front().highlightId, payload.highlights[1].id);
    EXPECT_TRUE(payload.highlightNotes.front().id.startsWith(u"note-"_s));
    EXPECT_EQ(payload.highlights[0].createdAt, now);
    EXPECT_EQ(payload.highlights[0].color, u"red"_s);

    // Unreadable: each with the reason after the warning's prefix.
    const std::pair<Json, QString> unreadable[] = {
        {withField("id", nullptr), u"缺少 id"_s},
        {withField("id", ""), u"缺少 id"_s},
        {withField("id", 42), u"字段 id 应为文本"_s},
        {withField("id", "../x"), u"id 含有不允许的字符"_s},
        {withField("id", "a/b"), u"id 含有不允许的字符"_s},
        {withField("title", 5), u"字段 title 应为文本"_s},
        {withField("revision", 1e300), u"字段 revision 应为不超出范围的数字"_s},
        {withField("readProgress", "half"), u"字段 readProgress 应为数字"_s},
        {withField("highlights", "none"), u"字段 highlights 应为列表"_s},
        {withField("highlights",
                   Json::array({Json{{"aiThreads", Json::array({Json{{"createdAt", "2026-01-01"}}})}}})),
         u"字段 createdAt 应为数字"_s},
    };
    for (const auto& [object, reason] : unreadable) {
        try {
            read(object);
            ADD_FAILURE() << "read: " << object.dump();
        } catch (const backup_reader::ReadFailure& failure) {
            EXPECT_EQ(failure.text(), reason) << object.dump();
        }
    }

    // In a file: the broken article is a warning, the others are read.
    const Json articles = Json::array({withField("revision", 1e300), article(u"b"_s), withField("id", "..")});
    const ImportPreview preview = await(service_.analyze(writeBackup(document(articles))));
    EXPECT_EQ(preview.payloads.size(), 1);
    EXPECT_EQ(preview.warnings, (QStringList{u"跳过一条无法解析的数据：字段 revision 应为不超出范围的数字"_s,
                                             u"跳过一条无法解析的数据：id 含有不允许的字符"_s}));
}

TEST_F(ImportServiceTest, AnOlderBackupWithoutRecordIdsRestoresWholeAndOnlyOnce)
{
    // Highlights, thoughts, threads and notes as older versions wrote them: no ids, and here no
    // times either, in two articles.
    const auto withRecords = [](const QString& id) {
        Json object = article(id);
        object["highlights"] = Json::array(
            {Json{{"quote", "第一句"},
                  {"notes", Json::array({Json{{"content", "想法"}}, Json{{"content", "想法"}}})}},
             Json{{"quote", "第二句"}, {"aiThreads", Json::array({Json{{"messagesJson", "[]"}}})}},
             Json{{"quote", "第二句"}}});
        object["articleNotes"] = Json::array({Json{{"content", "札记"}}, Json{{"content", "另一条"}}});
        return object;
    };
    const QString backup = writeBackup(document(Json::array({withRecords(u"a"_s), withRecords(u"b"_s)})));
    const ImportResult first = restore(backup);
    EXPECT_EQ((std::pair{first.added, first.failed}), (std::pair{2, 0}))
        << first.errors.join(u'\n').toStdString();
    const auto counts = [this] {
        return rowsOf(u"SELECT (SELECT count(*) FROM highlights), (SELECT count(*) FROM highlight_notes), "
                      "(SELECT count(*) FROM highlight_ai_threads), (SELECT count(*) FROM article_notes)"_s);
    };
    // Each article has 3 highlights, 2 thoughts, 1 thread and 2 notes; two articles make 6, 4, 2
    // and 4.
    EXPECT_EQ(counts(), (std::vector<std::vector<std::optional<QString>>>{{u"6"_s, u"4"_s, u"2"_s, u"4"_s}}));

    // The same backup again: the same ids, nothing twice.
    const ImportPreview again = await(service_.analyze(backup));
    EXPECT_EQ(again.willSkip(), 2);
    EXPECT_EQ(counts(), (std::vector<std::vector<std::optional<QString>>>{{u"6"_s, u"4"_s, u"2"_s, u"4"_s}}));
}

TEST_F(ImportServiceTest, APictureWithANameTooLongForTheDiskIsStoredUnderAShortOne)
{
    buildFixtures();
    const ImportResult result = restore(fixture(u"long_image_name.zip"_s));
    EXPECT_EQ((std::pair{result.added, result.failed}), (std::pair{1, 0}))
        << result.errors.join(u'\n').toStdString();
    const QStringList images =
        QDir(folderOf(u"pictured"_s) + u"/images"_s).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(images.size(), 2);
    // Where the shortened name sorts is not known, so it is found as the one of the two that is
    // not ok.png.
    const QString& stored = images.front().endsWith(u"ok.png"_s) ? images.back() : images.front();
    EXPECT_TRUE(stored.endsWith(u".png"_s));
    // The limit of 255 for a file name on common Linux file systems counts bytes, not characters.
    // A Chinese character takes three in UTF-8, so the size is measured after the conversion.
    EXPECT_LE(stored.toUtf8().size(), 255);
    EXPECT_EQ(fileBytes(folderOf(u"pictured"_s) + u"/images/"_s + stored), QByteArray("long-png"));
    EXPECT_EQ(fileBytes(folderOf(u"pictured"_s) + u"/content.md"_s),
              (u"![](images/"_s + stored + u")\n![](images/ok.png)"_s).toUtf8())
        << "the body names the picture as it is stored";

    // Binned, then brought back by the same backup: the same name, no second copy.
    await(repository_.deleteArticle(u"pictured"_s));
    const ImportResult again = restore(fixture(u"long_image_name.zip"_s));
    EXPECT_EQ((std::pair{again.replaced, again.failed}), (std::pair{1, 0}));
    // An unchanged list means that the shortened name comes out the same for the same picture. A
    // name made afresh would leave the first file beside a second one.
    EXPECT_EQ(QDir(folderOf(u"pictured"_s) + u"/images"_s).entryList(QDir::Files, QDir::Name), images);
}

// Front matter goes only if it opens the text, is closed and has the title the export writes; a
// block with just an author, an unclosed one and one further down all stay as text. Blank lines
// after a stripped block go with it, however many: the second case has three.
TEST_F(ImportServiceTest, ContentFrontMatterIsStrippedOnlyWhenItIsTheExports)
{
    const std::pair<QString, QString> cases[] = {
        {u"---\ntitle: \"a\"\n---\n\n正文\n"_s, u"正文\n"_s},
        {u"---\ntitle: \"a\"\n---\n\n\n\n正文"_s, u"正文"_s},
        {u"---\nauthor: x\n---\n\n正文"_s, u"---\nauthor: x\n---\n\n正文"_s},
        {u"---\ntitle: a"_s, u"---\ntitle: a"_s},
        {u"正文\n---\ntitle:"_s, u"正文\n---\ntitle:"_s},
    };
    for (const auto& [text, body] : cases)
        EXPECT_EQ(ImportService::stripContentFrontmatter(text), body) << text.toStdString();
    // archiveBody also drops the line feed at the end, but only together with front matter: the
    // same ending stays in a body that has none.
    EXPECT_EQ(backup_reader::archiveBody(u"---\ntitle: \"a\"\n---\n\n正文\n"_s), u"正文"_s);
    EXPECT_EQ(backup_reader::archiveBody(u"正文\n"_s), u"正文\n"_s);
}

TEST_F(ImportServiceTest, CollectionsComeBackWithTheirMembersAndCover)
{
    insert(liveRow(u"here"_s));
    Json doc = document(Json::array());
    // The number 42 becomes the text id 42. Its member "here" is listed twice and keeps the first
    // time, 5; "elsewhere" has no time and gets 0, and it stays a member although no such article
    // is in the library; ../x is left out. The second collection has members as plain ids. The
    // third lacks an id and the fourth has a time that is no number, so both become warnings.
    doc["collections"] = Json::array({
        Json{{"id", 42},
             {"name", "书单"},
             {"createdAt", 1000},
             {"articles",
              Json::array({Json{{"articleId", "here"}, {"addedAt", 5}}, Json{{"articleId", "elsewhere"}},
                           Json{{"articleId", "here"}, {"addedAt", 9}}, Json{{"articleId", "../x"}}})},
             {"coverMode", "/old/home/Lumora/articles/here/images/c.png"}},
        Json{{"id", "gone"},
             {"isRemoved", true},
             {"articleIds", Json::array({"here"})},
             {"coverMode", "__none__"}},
        Json{{"name", "无 id"}},
        Json{{"id", "bad"}, {"articles", Json::array({Json{{"articleId", "here"}, {"addedAt", "soon"}}})}},
    });
    // Set beforehand so that the check at the end can see it being cleared; without it the
    // preference would be missing anyway.
    preferences_.setString(CollectionCoverCodec::prefKey(u"gone"_s), u"__none__"_s);
    const ImportPreview preview = await(service_.analyze(writeBackup(doc)));
    EXPECT_EQ(preview.collections.size(), 2);
    EXPECT_EQ(preview.warnings, (QStringList{u"跳过一条无法解析的合集：合集缺少 id"_s,
                                             u"跳过一条无法解析的合集：字段 addedAt 应为数字"_s}));
    const ImportResult result = await(service_.execute(preview));
    // The two warnings from reading are carried into the result's errors, so they still reach
    // whoever sees only the result.
    EXPECT_EQ(result.errors.size(), 2);
    EXPECT_EQ(announcements_, 1);

    // A removed collection is stored as a row with is_removed 1 and not left out. One without a
    // name gets a default name.
    EXPECT_EQ(
        rowsOf(u"SELECT id, name, is_removed, sync_status FROM collections ORDER BY id"_s),
        (std::vector<std::vector<std::optional<QString>>>{
            {u"42"_s, u"书单"_s, u"0"_s, u"pending"_s}, {u"gone"_s, u"未命名合集"_s, u"1"_s, u"pending"_s}}));
    EXPECT_EQ(
        rowsOf(u"SELECT collection_id, article_id, added_at FROM article_collections ORDER BY article_id"_s),
        (std::vector<std::vector<std::optional<QString>>>{{u"42"_s, u"elsewhere"_s, u"0"_s},
                                                          {u"42"_s, u"here"_s, u"5"_s}}));
    // The cover was an absolute path below another home. What is kept is the part after the
    // articles folder, which is valid wherever this library lies.
    EXPECT_EQ(preferences_.getString(CollectionCoverCodec::prefKey(u"42"_s)), u"here/images/c.png"_s);
    EXPECT_FALSE(preferences_.getString(CollectionCoverCodec::prefKey(u"gone"_s)));
}

TEST_F(ImportServiceTest, HostileArchivesWriteNothingOutsideTheirArticleFolders)
{
    buildFixtures();
    // Taken after the fixtures are built, so that they do not count as files left by the restores.
    const QStringList homeBefore = filesUnder(home_.path());
    // A second service on the same library with both limits at 1 << 20, which is 1,048,576 bytes.
    // Entries can then pass the limits without the test handling very large data.
    ImportService capped(repository_, *database_, preferences_, clock_,
                         ImportLimits{.maxTextEntryBytes = 1 << 20, .maxImageBytes = 1 << 20});
    // Returns the preview together with the result, because warnings and readable payloads are
    // found in the first and the counts in the second.
    const auto restoreCapped = [&](const QString& name) {
        ImportPreview preview = await(capped.analyze(fixture(name)));
        return std::pair{preview, await(capped.execute(preview))};
    };

    const auto [ids, idsResult] = restoreCapped(u"hostile_ids.zip"_s);
    EXPECT_EQ(idsResult.added, 1);
    EXPECT_EQ(ids.warnings.size(), 3);
    EXPECT_EQ(fileBytes(folderOf(u"good"_s) + u"/content.md"_s), QByteArray("good body"));

    const auto [entries, entriesResult] = restoreCapped(u"hostile_entries.zip"_s);
    EXPECT_EQ(entriesResult.failed, 0);
    // The archive's other entries must not have become files in this folder, while the article
    // itself is restored with its one proper image.
    EXPECT_EQ(QDir(folderOf(u"entries"_s) + u"/images"_s).entryList(QDir::Files), QStringList{u"ok.png"_s});

    const auto [duplicates, duplicatesResult] = restoreCapped(u"duplicate_ids.zip"_s);
    // Two articles with one id are handled in turn: the first is added, the second replaces it,
    // and so the later title is the one stored.
    EXPECT_EQ((std::pair{duplicatesResult.added, duplicatesResult.replaced}), (std::pair{1, 1}));
    EXPECT_EQ(stored(u"twice"_s)->title, u"第二"_s);

    const auto [huge, hugeResult] = restoreCapped(u"huge_numbers.json"_s);
    EXPECT_EQ(huge.payloads.size(), 1);
    EXPECT_EQ(hugeResult.errors.size(), 1);

    // An image past its cap fails its article only; none of its files or rows stay.
    const auto [images, imagesResult] = restoreCapped(u"image_bomb.zip"_s);
    EXPECT_EQ((std::pair{imagesResult.failed, imagesResult.added}), (std::pair{1, 1}));
    // The folder itself must be gone as well; filesUnder in the walk below would not notice an
    // empty one.
    EXPECT_FALSE(QFileInfo::exists(folderOf(u"bombed"_s)));
    EXPECT_FALSE(stored(u"bombed"_s));

    for (const QString& name : {u"bomb.zip"_s, u"truncated.zip"_s}) {
        try {
            // These two archives must already fail while being analysed, with an error that
            // carries a text for the user.
            await(capped.analyze(fixture(name)));
            ADD_FAILURE() << "analysed " << name.toStdString();
        } catch (const UserFacingError& error) {
            EXPECT_FALSE(error.message().isEmpty()) << name.toStdString();
        }
    }

    // The walk: every file the restores left in the home is in a safe article folder.
    QStringList outside;
    for (const QString& file : filesUnder(home_.path())) {
        // Passes over what was there before, the database with the side files SQLite names after
        // it, the settings and the logs.
        if (homeBefore.contains(file) || file.startsWith(u"content.sqlite"_s) ||
            file.startsWith(u"config/"_s) || file.contains(u"/logs/"_s))
            continue;
        // Section 2 is the third part of the path: data/articles/good/content.md gives good, which
        // is then checked as an article id.
        if (!file.startsWith(u"data/articles/"_s) ||
            !AppStoragePaths::isSafeArticleId(file.section(u'/', 2, 2)))
            outside.append(file);
    }
    EXPECT_TRUE(outside.isEmpty()) << outside.join(u", "_s).toStdString();
    // The walk covers only files below the home, so a path outside it and a folder that might be
    // empty are each checked by name.
    EXPECT_FALSE(QFileInfo::exists(u"/tmp/absolute_evil"_s));
    EXPECT_FALSE(QFileInfo::exists(dataDir_ + u"/articles/x"_s));
}

} // namespace
