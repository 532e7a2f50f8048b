// The library's exports read back by the programs people open them with: unzip, zipinfo, jq,
// Python's zipfile and csv, and PyYAML; the texts compared with golden files.

#include "account/src/utils/app_temp_directory.h"
#include "account/src/utils/user_facing_error.h"
#include "app/features/export/auto_backup/snapshot_codec.h"
#include "app/features/export/export_service.h"
#include "app/features/export/library_export/backup_document.h"
#include "app/features/export/library_export/export_formats.h"
#include "app/features/export/library_export/library_archive.h"
#include "app/features/export/library_export/zip_file_writer.h"
#include "app/features/library/percent_figures.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/golden.h"
#include "tests/support/resident_memory.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// Times in the files are local fields and UTC: one zone for every run.
const bool kExportTestZoneSet = [] {
    // Runs while the program's globals are initialised, before any test converts a time. The zone
    // is UTC+8 without daylight saving, so 10:00 in a file name is 02:00 in the UTC fields.
    qputenv("TZ", "Asia/Shanghai");
    // Makes the C library read TZ again, in case it has already cached another zone.
    tzset();
    return true;
}();

// An exit code of -1 marks a run that did not end normally, so comparing with 0 covers crashes
// too.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// The arguments go to the program as a list and no shell sees them, so the quotes and pipes in jq
// filters and the non-ASCII entry names need no escaping. The wait ends after two minutes.
ToolRun runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(120'000);
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Runs the Python helper script, whose path is set by the build; the command picks what it reads:
// zipflags, frontmatter or csv. Output that is not JSON makes the parse throw, which fails the
// test. The ordered JSON type keeps keys as they were written.
Json readerJson(const QString& command, const QString& path)
{
    const QString script = QStringLiteral(LUMORA_EXPORT_READERS);
    const ToolRun run = runTool(u"python3"_s, {script, command, path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return Json::parse(run.out.toStdString());
}

// With -p, unzip writes only the entry's bytes to its output, so they can be compared exactly.
QByteArray entryBytes(const QString& zip, const QString& entry)
{
    const ToolRun run = runTool(u"unzip"_s, {u"-p"_s, zip, entry});
    EXPECT_EQ(run.exitCode, 0) << entry.toStdString() << run.err.toStdString();
    return run.out;
}

// With -r, strings come without their JSON quotes, while other values print as JSON. Trimming
// drops the line break that jq adds.
QString jq(const QString& filter, const QString& path)
{
    const ToolRun run = runTool(u"jq"_s, {u"-r"_s, filter, path});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    return QString::fromUtf8(run.out).trimmed();
}

// The mask keeps the nine permission bits and drops the file type, so the result compares directly
// with 0600.
unsigned unixMode(const QString& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    return info.st_mode & 0777u;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

HighlightNote thought(const QString& id, const QString& content, const QDateTime& at)
{
    return {.id = id, .content = content, .createdAt = at};
}

AiThread thread(const QString& id, const QDateTime& at)
{
    return {.id = id,
            .createdAt = at,
            .model = u"model-a"_s,
            .messages = {AiMessage{.role = AiRole::Assistant, .content = u"解释"_s, .at = at}}};
}

// The text around the quote, the positions and the percentage are fixed, because the golden files
// contain them. Tests vary only what decides whether and where a highlight is exported: its
// origin, thoughts and AI threads.
Highlight highlight(const QString& id, const QString& quote, HighlightOrigin origin, const QDateTime& at,
                    QList<HighlightNote> notes = {}, QList<AiThread> threads = {})
{
    return {.id = id,
            .quote = quote,
            .prefix = u"前文"_s,
            .suffix = u"后文"_s,
            .startPos = {1, 2},
            .endPos = {1, 8},
            .percentage = 0.4567,
            .createdAt = at,
            .notes = std::move(notes),
            .origin = origin,
            .aiThreads = std::move(threads)};
}

// Has a backslash, quotes, a line break and brackets, which YAML, CSV and Markdown each treat in
// their own way.
const QString kTrickyTitle = u"C:\\new \"x\"\n[第二行] 标题"_s;
// Starts with an equals sign, which a spreadsheet would take for a formula, and has a comma and a
// line break, which need CSV quoting.
const QString kCsvTitle = u"=HYPERLINK(\"x\"),逗号\n换行"_s;

using ProgressReports = std::vector<std::pair<double, QString>>;

// The callback holds a reference to the list, so the list must outlive the export.
ExportProgress recordInto(ProgressReports& reports)
{
    return [&reports](double fraction, const QString& status) {
        reports.emplace_back(fraction, status);
    };
}

// From loading to done, never backwards, through every article with the first one named.
void expectSteadyProgress(const ProgressReports& reports, qsizetype articles)
{
    // Stops here on an empty list, since front and back below need an element.
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.front(), std::make_pair(0.05, u"正在装配文章与划线数据…"_s));
    EXPECT_EQ(reports.back(), std::make_pair(1.0, u"打包完成！"_s));
    // Equal neighbours are allowed, as several statuses may share one fraction.
    for (size_t i = 1; i < reports.size(); ++i)
        EXPECT_GE(reports[i].first, reports[i - 1].first) << reports[i].second.toStdString();
    const auto said = [&reports](const QString& status) {
        return std::any_of(reports.begin(), reports.end(), [&](const auto& r) { return r.second == status; });
    };
    EXPECT_TRUE(said(u"生成全量元数据 JSON…"_s));
    // The count is filled in before the title, so a percent sign in a title would not be read as a
    // placeholder. The article with the tricky title comes first because it has the latest save
    // time.
    EXPECT_TRUE(said(u"打包第 1/%1 篇：《%2》"_s.arg(articles).arg(kTrickyTitle)));
    EXPECT_TRUE(said(u"打包第 %1/%1 篇：《欢迎使用 Lumora：从存下第一篇文章开始》"_s.arg(articles)));
}

// Puts the export service on top of the repository fixture and fills the library with one article
// for each hard case. The ids that buildLibrary stores let tests find entries and folders. Tests
// that need an empty library or one of their own leave out buildLibrary.
class LibraryExportTest : public RepositoryTest {
protected:
    // The hours ahead decide an article's place in every export, since the library lists the
    // latest save first. The body is the same for each article, so differences in the output come
    // from the other fields.
    QString save(const QString& title, int hoursAhead, QMap<QString, QByteArray> images = {},
                 const QString& author = {}, const QString& url = {})
    {
        ImportedArticle imported{.title = title,
                                 .url = url,
                                 .author = author,
                                 .source = ArticleSource::Wechat,
                                 .savedAt = clock_.now().addSecs(hoursAhead * 3600),
                                 .markdown = u"# 正文\n\n第一段，含中文与 \"引号\"。\n"_s,
                                 .images = std::move(images)};
        return await(repository_.saveImported(std::move(imported))).id;
    }

    // Gives the article's folder on disk, so tests can add, remove or measure files without going
    // through the repository.
    QString folderOf(const QString& id) const { return dataDir_ + u"/articles/"_s + id; }

    // The guide plus articles that each carry one hard case.
    void buildLibrary()
    {
        // The guide brings highlights, thoughts and a note of its own. With the four articles
        // below, the library holds five.
        await(repository_.seedIfNeeded(&preferences_));
        const QDateTime at = clock_.now();
        tricky_ = save(kTrickyTitle, 4, {{u"图一.png"_s, "png-one"}, {u"b.jpg"_s, "jpg-two"}},
                       u"作者 \"甲\" \\ 乙"_s, u"https://example.com/a?q=1"_s);
        // Just below the end on purpose: the exports must show 99%, not a rounded 100%.
        await(repository_.updateReadProgress(tricky_, 1, 0.999));
        await(annotationStore_.addHighlight(
            tricky_, highlight(u"hl-t1"_s, u"被划出的\n一句话"_s, HighlightOrigin::Manual, at,
                               {thought(u"note-t1"_s, u"想法，一"_s, at)}, {thread(u"ait-t1"_s, at)})));
        // A highlight that only records a question to the AI. The JSON backup keeps it; the CSV,
        // the notes and the statistics leave it out.
        await(annotationStore_.addHighlight(
            tricky_, highlight(u"hl-t2"_s, u"问过的一句"_s, HighlightOrigin::Query, at)));
        await(annotationStore_.addArticleNote(tricky_, u"札记，含 \"引号\""_s, u"anote-t1"_s, at));

        // Has nothing but such a trace, so the archive must not give this article a notes.md.
        traceOnly_ = save(u"只有 AI 痕迹"_s, 3);
        await(annotationStore_.addHighlight(
            traceOnly_,
            highlight(u"hl-q1"_s, u"问一句"_s, HighlightOrigin::Query, at, {}, {thread(u"ait-q1"_s, at)})));

        // The text is removed behind the repository's back while c.png stays on disk. The article
        // stays in the list, but the exports must then count no images for it either.
        missing_ = save(u"正文丢失"_s, 2, {{u"c.png"_s, "png-three"}});
        EXPECT_TRUE(QFile::remove(folderOf(missing_) + u"/content.md"_s));

        // Title and author both start with a character that a spreadsheet would read as a formula.
        csv_ = save(kCsvTitle, 1, {}, u"-作者, 甲"_s);

        // What the backup carries besides the articles: a translation, a collection and sessions.
        QFile zh(folderOf(tricky_) + u"/content.zh.md"_s);
        ASSERT_TRUE(zh.open(QIODevice::WriteOnly));
        zh.write("中文译文\n");
        // Closing writes out the buffered text, so the exports find the translation complete.
        zh.close();
        const Collection shelf = await(collections_.createCollection(u"书单"_s, u"说明"_s));
        await(collections_.addToCollection(tricky_, shelf.id));
        await(collections_.addToCollection(csv_, shelf.id));
        // The cover is set as an absolute path. The backup must show it relative to the articles
        // folder, starting with the article's id.
        await(collections_.setCollectionCoverPreference(shelf.id, folderOf(tricky_) + u"/images/b.jpg"_s));
        const qint64 ms = clock_.nowMs();
        // One reading session that began a minute before the fixed clock time and lasted 60000 ms.
        await(database_->readingSessionsDao().record({tricky_, ms - 60'000, ms, 60'000}));
    }

    // Waits for `exporting` after handing a highlight with a thought to the database behind its
    // read: the export was started first, so its read reached the database ahead of the write.
    template <typename T>
    T whileAHighlightIsWritten(QCoro::Task<T> exporting)
    {
        // Counted up first, so each call writes a new highlight and note id, starting at 1.
        ++written_;
        QCoro::Task<Highlight> writing = annotationStore_.addHighlight(
            csv_,
            highlight(u"hl-during-%1"_s.arg(written_), u"导出时划的一句"_s, HighlightOrigin::Manual,
                      clock_.now(), {thought(u"note-during-%1"_s.arg(written_), u"想法"_s, clock_.now())}));
        // The export is awaited before the write, and the write is still finished before
        // returning, so the next export in the test sees the highlight.
        T result = await(std::move(exporting));
        await(std::move(writing));
        return result;
    }

    // The fields of the JSON document that differ between runs: the home's path.
    QByteArray withoutHome(QByteArray bytes) const { return bytes.replace(home_.path().toUtf8(), "<home>"); }

    // Shares the fixture's clock, so setting clock_ also moves the dates in names and documents.
    ExportService service_{repository_, *database_, preferences_, clock_};
    QString tricky_;
    QString traceOnly_;
    QString missing_;
    QString csv_;
    // How many highlights whileAHighlightIsWritten has added, which is also the number in the last
    // one's id.
    int written_ = 0;
};

TEST_F(LibraryExportTest, ArchiveReadsBackWithUnzipZipinfoZipfileAndYaml)
{
    buildLibrary();
    std::vector<std::pair<double, QString>> reports;
    const QString zip = await(service_.exportFullArchiveZip(
        [&reports](double fraction, const QString& status) { reports.emplace_back(fraction, status); }));
    // The fixed clock stands at 02:00 UTC, which is 10:00 in the zone set above.
    EXPECT_EQ(QFileInfo(zip).fileName(), u"lumora_archive_20260115_100000.zip"_s);
    EXPECT_EQ(unixMode(zip), 0600);

    // With -t, unzip unpacks each entry and compares its checksum without writing any files.
    const ToolRun test = runTool(u"unzip"_s, {u"-t"_s, zip});
    EXPECT_EQ(test.exitCode, 0) << test.out.toStdString();

    // Order, mode and no folder entries, as zipinfo lists them.
    const ToolRun listing = runTool(u"zipinfo"_s, {u"-1"_s, zip});
    const QStringList names = QString::fromUtf8(listing.out).split(u'\n', Qt::SkipEmptyParts);
    const QList<Article> library = await(repository_.list());
    // The expected order is the two files for the whole library, then the articles, latest save
    // first. Within an article, content.md comes before notes.md and then the images by name, so
    // b.jpg precedes 图一.png. The guide has the oldest save time and goes last.
    QStringList expected = {u"README.md"_s, u"metadata.json"_s};
    const auto entry = library_archive::articleEntry;
    expected << entry(tricky_, u"content.md"_s) << entry(tricky_, u"notes.md"_s)
             << entry(tricky_, u"images/b.jpg"_s) << entry(tricky_, u"images/图一.png"_s)
             << entry(traceOnly_, u"content.md"_s) << entry(csv_, u"content.md"_s);
    for (const Article& article : library) {
        if (article.source == ArticleSource::Seed)
            expected << entry(article.id, u"content.md"_s) << entry(article.id, u"notes.md"_s);
    }
    EXPECT_EQ(names, expected)
        << "the missing article has neither content.md nor images; the trace-only one no notes.md";
    const ToolRun modes = runTool(u"zipinfo"_s, {zip});
    for (const QString& line : QString::fromUtf8(modes.out).split(u'\n', Qt::SkipEmptyParts)) {
        // The plain listing frames the entries with a title, a size line and a totals line, which
        // carry no mode.
        if (line.startsWith(u"Archive:"_s) || line.contains(u" files, "_s) ||
            line.startsWith(u"Zip file size"_s))
            continue;
        // The entries are ordinary files with mode 0644, while the archive that holds them is
        // 0600.
        EXPECT_TRUE(line.startsWith(u"-rw-r--r--"_s)) << line.toStdString();
    }

    // Each item pairs an entry name with a flag, which must be set exactly for the names that are
    // not plain ASCII.
    const Json flags = readerJson(u"zipflags"_s, zip);
    for (const auto& item : flags) {
        const QString name = QString::fromStdString(item[0].get<std::string>());
        // The two lengths agree only for ASCII: 图一.png has 6 UTF-16 units but 10 UTF-8 bytes.
        const bool ascii = name.toUtf8().size() == name.size();
        EXPECT_EQ(item[1].get<bool>(), !ascii) << name.toStdString();
    }

    // Front matter through PyYAML, body through the restore's strip.
    const Json frontMatter = readerJson(u"frontmatter"_s, zip);
    const Json& trickyMatter = frontMatter.at(entry(tricky_, u"content.md"_s).toStdString());
    // The line break in the title becomes a space, so the value stays on one line; the backslash
    // and the quotes survive escaping and parsing.
    EXPECT_EQ(trickyMatter["yaml"]["title"], "C:\\new \"x\" [第二行] 标题");
    EXPECT_EQ(trickyMatter["yaml"]["author"], "作者 \"甲\" \\ 乙");
    EXPECT_EQ(trickyMatter["yaml"]["url"], "https://example.com/a?q=1");
    EXPECT_EQ(trickyMatter["yaml"]["source"], "wechat");
    EXPECT_EQ(trickyMatter["yaml"]["progress"], "99%");
    // The body has one line break more at its end than the saved Markdown.
    EXPECT_EQ(trickyMatter["body"], "# 正文\n\n第一段，含中文与 \"引号\"。\n\n");
    // The three are the tricky, the trace-only and the CSV article. The one without content.md has
    // no front matter, and the seeded guide is added by the count.
    EXPECT_EQ(frontMatter.size(),
              size_t(3 + std::count_if(library.begin(), library.end(),
                                       [](const Article& a) { return a.source == ArticleSource::Seed; })));

    EXPECT_TRUE(matchesGolden(u"export/archive_README.md"_s, entryBytes(zip, u"README.md"_s)));
    EXPECT_TRUE(
        matchesGolden(u"export/archive_content.md"_s, entryBytes(zip, entry(tricky_, u"content.md"_s))));
    EXPECT_TRUE(matchesGolden(u"export/archive_notes.md"_s, entryBytes(zip, entry(tricky_, u"notes.md"_s))));
    // Image bytes go into the archive unchanged.
    EXPECT_EQ(entryBytes(zip, entry(tricky_, u"images/图一.png"_s)), "png-one");
    // The very document of the JSON backup, built at the same time.
    EXPECT_TRUE(matchesGolden(u"export/backup.json"_s, withoutHome(entryBytes(zip, u"metadata.json"_s))));

    expectSteadyProgress(reports, library.size());
    EXPECT_TRUE(std::any_of(reports.begin(), reports.end(),
                            [](const auto& r) { return r.second == u"正在压缩生成 ZIP 归档包…"_s; }));

    // One export leaves one behavior record, and the size in it is that of the finished file.
    EXPECT_EQ(behaviors("export_full_zip").size(), 1u);
    EXPECT_EQ(behaviors("export_full_zip")[0]["output"]["size"], QFileInfo(zip).size());
}

TEST_F(LibraryExportTest, JsonBackupKeepsKeyOrderTracesAndNullsAsJqReadsThem)
{
    buildLibrary();
    ProgressReports reports;
    const QString path = await(service_.exportStructuredJsonFile(recordInto(reports)));
    EXPECT_EQ(QFileInfo(path).fileName(), u"lumora_backup_20260115_100000.json"_s);
    expectSteadyProgress(reports, 5);
    EXPECT_EQ(unixMode(path), 0600);
    // Both sides are made absolute, so the check does not depend on how the folder's path is
    // written.
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(AppTempDirectory::path()).absoluteFilePath());

    EXPECT_EQ(jq(u".version == 2"_s, path), u"true"_s);
    // keys_unsorted gives the keys in document order; jq's keys would sort them and hide a changed
    // order.
    EXPECT_EQ(jq(u"keys_unsorted | join(\",\")"_s, path),
              u"version,app,appName,exportedAt,articlesCount,articles,collections,readingSessions"_s);
    EXPECT_EQ(
        jq(u".articles[0] | keys_unsorted | join(\",\")"_s, path),
        u"id,title,author,source,url,publishedAt,savedAt,readProgress,starred,excerpt,coverImage,status,"
        "lastReadAt,imageStatus,revision,updatedAt,isRemoved,content,hasLocalContent,localImagesCount,"
        "highlights,articleNotes,translation,contentBase64"_s);
    // Only the translated text was put on disk, so its metadata is null.
    EXPECT_EQ(jq(u".articles[0].translation | tostring"_s, path),
              u"{\"contentZh\":\"中文译文\\n\",\"meta\":null}"_s);
    // An article without a translation still has the key, with null as its value.
    EXPECT_EQ(jq(u".articles[1].translation"_s, path), u"null"_s);
    // Two articles were added to the collection, and the cover shows without the path of the data
    // folder.
    EXPECT_EQ(jq(u".collections[0] | [.name, (.articles | length), .coverMode] | tostring"_s, path),
              u"[\"书单\",2,\""_s + tricky_ + u"/images/b.jpg\"]"_s);
    EXPECT_EQ(jq(u".readingSessions | length"_s, path), u"1"_s);
    EXPECT_EQ(
        jq(u".articles[0].highlights[0] | keys_unsorted | join(\",\")"_s, path),
        u"id,quote,prefix,suffix,startBlock,startOffset,endBlock,endOffset,type,color,origin,anchorLang,"
        "percentage,createdAt,updatedAt,notes,aiThreads"_s);
    EXPECT_EQ(jq(u".articles[0].highlights[0].notes[0] | keys_unsorted | join(\",\")"_s, path),
              u"id,content,createdAt,updatedAt"_s);
    EXPECT_EQ(jq(u".articles[] | select(.title == \"只有 AI 痕迹\") | .highlights | length"_s, path), u"1"_s)
        << "an AI query trace stays in the backup";
    // The text is null rather than empty, and the count is 0 although c.png is still on disk.
    EXPECT_EQ(
        jq(u".articles[] | select(.title == \"正文丢失\") | [.content, .hasLocalContent, .localImagesCount] "
           "| tostring"_s,
           path),
        u"[null,false,0]"_s);

    const QByteArray bytes = readAll(path);
    EXPECT_FALSE(bytes.contains("\\u")) << "non-ASCII text is written as it is";
    EXPECT_TRUE(bytes.contains("\"readProgress\": 0.0")) << "a real even when it is 0";
    EXPECT_TRUE(matchesGolden(u"export/backup.json"_s, withoutHome(bytes)));
    EXPECT_EQ(behaviors("export_json").size(), 1u);

    // The snapshot is the same document, dated when it is built.
    clock_.set(clock_.now().addSecs(60));
    // The clock has moved by a minute, so only the date may differ. It is checked by itself and
    // then copied into the written document, which lets the comparison cover everything else.
    const Json snapshot = Json::parse(snapshot_codec::decode(await(service_.buildSnapshot())).toStdString());
    Json written = Json::parse(bytes.toStdString());
    EXPECT_EQ(snapshot["exportedAt"], "2026-01-15T02:01:00.000Z");
    written["exportedAt"] = snapshot["exportedAt"];
    EXPECT_EQ(snapshot, written);
}

// A highlight written while an export reads the library lands wholly after that read: the
// document never holds the article list of one moment and the annotations of a later one.
TEST_F(LibraryExportTest, AWriteWhileTheExportReadsIsNotHalfInTheDocument)
{
    buildLibrary();
    // The fixed clock gives both exports the same date, so they can be compared byte for byte.
    const QByteArray json = readAll(await(service_.exportStructuredJsonFile()));
    EXPECT_EQ(readAll(whileAHighlightIsWritten(service_.exportStructuredJsonFile())).toStdString(),
              json.toStdString());

    const QString metadata = u"metadata.json"_s;
    // Taken anew, since the highlight written during the JSON export is in the library by now. The
    // snapshot below gets a fresh base for the same reason.
    const QByteArray archived = entryBytes(await(service_.exportFullArchiveZip()), metadata);
    EXPECT_EQ(entryBytes(whileAHighlightIsWritten(service_.exportFullArchiveZip()), metadata).toStdString(),
              archived.toStdString());

    const QByteArray snapshot = snapshot_codec::decode(await(service_.buildSnapshot()));
    EXPECT_EQ(snapshot_codec::decode(whileAHighlightIsWritten(service_.buildSnapshot())).toStdString(),
              snapshot.toStdString());

    // Shows that the three highlights did arrive; without this, writes that were lost would pass
    // the comparisons above.
    const QByteArray after = readAll(await(service_.exportStructuredJsonFile()));
    for (int i = 1; i <= written_; ++i) {
        EXPECT_TRUE(after.contains(u"\"hl-during-%1\""_s.arg(i).toUtf8())) << i;
        EXPECT_TRUE(after.contains(u"\"note-during-%1\""_s.arg(i).toUtf8())) << i;
    }
}

TEST_F(LibraryExportTest, TheDocumentWrittenArticleByArticleIsTheOneBuiltWhole)
{
    buildLibrary();
    const QList<ArticleExportBundle> bundles = await(service_.loadAllBundles(true));
    LibraryExtras extras = await(service_.loadExtras());
    // The first collection is renamed next, so there must be one.
    ASSERT_FALSE(extras.collections.isEmpty());
    // A name that reads like the writer's stand-in for the articles stays a name.
    extras.collections[0].row.name = u"\x01articles\x01"_s;
    // The empty list covers an articles array that has nothing to separate or indent.
    for (const QList<ArticleExportBundle>& list : {bundles, QList<ArticleExportBundle>{}}) {
        const Json built = backup_document::build(list, extras, clock_.now());
        // An indent of -1 gives the compact form on a single line, 2 the spread-out one.
        for (const int indent : {2, -1}) {
            std::string streamed;
            // The writer asks for one article at a time by its index and passes on text in pieces,
            // so a caller need not hold the whole library or the whole document.
            backup_document::write([&streamed](std::string_view text) { streamed += text; }, list.size(),
                                   [&list](qsizetype index) { return list[index]; }, extras, clock_.now(),
                                   indent);
            // Both sides keep non-ASCII text as it is, and invalid UTF-8 is replaced instead of
            // throwing.
            EXPECT_EQ(streamed, built.dump(indent, ' ', false, Json::error_handler_t::replace))
                << list.size() << " articles, indent " << indent;
        }
    }
}

TEST_F(LibraryExportTest, CsvNotesAndStatisticsLeaveTracesOut)
{
    buildLibrary();
    const QString csvPath = await(service_.exportArticlesCsvFile());
    EXPECT_EQ(QFileInfo(csvPath).fileName(), u"lumora_reading_list_20260115_100000.csv"_s);
    const Json rows = readerJson(u"csv"_s, csvPath);
    const QList<Article> library = await(repository_.list());
    // One row more than there are articles, for the header. It must hold before the rows below are
    // read by index.
    ASSERT_EQ(rows.size(), size_t(library.size() + 1));
    for (const auto& row : rows)
        EXPECT_EQ(row.size(), 12u) << row.dump();
    EXPECT_EQ(rows[0][0], "ID");
    // Row 0 is the header; rows 1 to 4 are the tricky, trace-only, textless and CSV articles, from
    // the latest save to the oldest.
    EXPECT_EQ(rows[1][1], kTrickyTitle.toStdString()) << "commas, quotes and line breaks round-trip";
    EXPECT_EQ(rows[1][6], "99%");
    EXPECT_EQ(rows[1][7], "1") << "the AI query trace is not counted";
    EXPECT_EQ(rows[2][7], "0");
    EXPECT_EQ(rows[3][10], "0") << "no images counted without content";
    EXPECT_EQ(rows[3][11], "否");
    // An apostrophe in front makes a spreadsheet take the value as text.
    EXPECT_EQ(rows[4][1], "'" + kCsvTitle.toStdString()) << "a formula is defused";
    EXPECT_EQ(rows[4][2], "'-作者, 甲");
    EXPECT_TRUE(matchesGolden(u"export/reading_list.csv"_s, readAll(csvPath)));

    const QString notesPath = await(service_.exportNotesMarkdownFile());
    EXPECT_EQ(QFileInfo(notesPath).fileName(), u"lumora_notes_20260115_100000.md"_s);
    const QByteArray notes = readAll(notesPath);
    // The trace-only article is left out with its title, not just with its highlight.
    EXPECT_FALSE(notes.contains("只有 AI 痕迹"));
    EXPECT_FALSE(notes.contains("问过的一句"));
    EXPECT_TRUE(matchesGolden(u"export/notes.md"_s, notes));
    EXPECT_EQ(behaviors("export_csv").size(), 1u);
    EXPECT_EQ(behaviors("export_notes_markdown").size(), 1u);

    // The guide's 7 highlights with 4 thoughts, and the tricky article's one highlight, thought and
    // note; the traces count nowhere. Bytes: every content file and its images, as on disk.
    const ExportAssetStats stats = await(service_.getAssetStats());
    qint64 bytes = 0;
    for (const Article& article : library) {
        const QString content = folderOf(article.id) + u"/content.md"_s;
        // Skips the article without text altogether, so its leftover c.png does not count.
        if (!QFileInfo::exists(content))
            continue;
        // Only content.md and the images are summed; the translation written by buildLibrary is no
        // part of the total.
        bytes += QFileInfo(content).size();
        for (const QFileInfo& image : QDir(folderOf(article.id) + u"/images"_s).entryInfoList(QDir::Files))
            bytes += image.size();
    }
    EXPECT_EQ(stats, (ExportAssetStats{.articleCount = 5,
                                       .highlightCount = 8,
                                       .thoughtCount = 5,
                                       .articleNoteCount = 2,
                                       .diskBytes = bytes}));
    // Rules out that the sizes agreed only because both were 0.
    EXPECT_GT(bytes, 0);
}

TEST_F(LibraryExportTest, NotesShowHostileQuotesAsTextInEveryLine)
{
    const QDateTime at = clock_.now();
    // Title and author try to open a new line with a heading and a list item, and the URL has
    // characters that mean something in HTML.
    const QString id = save(u"标题\n# 不是标题 <b>粗</b>"_s, 1, {}, u"作者\n- 不是列表"_s,
                            u"https://example.com/p?a=1&b=<x>"_s);
    // Each line of the quote would be live if copied as it is: a heading, lists, raw HTML, script
    // and data links in different spelling, a link definition and a rule. One ordinary web link is
    // there to check that it survives.
    const QString quote = u"第一行\n# 不是标题\n- 不是列表\n1. 也不是\n\n<script>alert(1)</script>\n"
                          "<iframe src=\"https://evil.example\"></iframe>\n"
                          "[点我](javascript:alert(1)) [图](  JAVASCRIPT:x) ![x](data:text/html,1) "
                          "[好](https://example.com/ok)\n[ref]: javascript:alert(2)\n---"_s;
    await(annotationStore_.addHighlight(
        id, highlight(u"hl-h1"_s, quote, HighlightOrigin::Manual, at,
                      {thought(u"note-h1"_s, u"想法\n## 不是标题 [x](vbscript:y)"_s, at)})));
    await(annotationStore_.addArticleNote(id, u"札记 <img src=x onerror=alert(1)>\n> 不是引用"_s,
                                          u"anote-h1"_s, at));

    const QByteArray notes = readAll(await(service_.exportNotesMarkdownFile()));
    EXPECT_TRUE(matchesGolden(u"export/notes_hostile.md"_s, notes));
    // The patterns for headings, lists, definitions and quotes begin with a line break, since that
    // markup works only at the start of a line.
    for (const char* live :
         {"<script", "<iframe", "<img", "](javascript", "](  JAVASCRIPT", "](data:", "](vbscript", "\n# 不是",
          "\n## 不是", "\n- 不是", "\n1. ", "\n[ref]:", "\n> 不是引用"})
        EXPECT_FALSE(notes.contains(live)) << live;
    EXPECT_TRUE(notes.contains("[好](https://example.com/ok)")) << "a web link stays a link";

    // The archive's notes.md of the article says the same.
    const QString zip = await(service_.exportFullArchiveZip());
    // The blank line in the quote is kept as a lone quote mark, as otherwise the quotation would
    // end there and the rest would stand outside it.
    const QByteArray archived = entryBytes(zip, u"articles/article_"_s + id + u"/notes.md"_s);
    EXPECT_TRUE(
        archived.contains("> 第一行\n> \\# 不是标题\n> \\- 不是列表\n> 1\\. 也不是\n>\n> &lt;script&gt;"))
        << archived.toStdString();
    EXPECT_FALSE(archived.contains("<script"));
}

TEST_F(LibraryExportTest, CsvAndNotesTakeNoMoreMemoryForFourTimesTheArticles)
{
    // Bodies of 512 KB: held together, four times the articles would take four times their memory.
    int added = 0;
    // The counter runs on across calls, so titles, URLs and save times never repeat: the first
    // call uses 0 to 23, the second 24 to 95.
    const auto addArticles = [&](int count) {
        QList<ImportedArticle> batch;
        for (int i = 0; i < count; ++i, ++added) {
            ImportedArticle article;
            article.title = u"长文 %1"_s.arg(added);
            article.url = u"https://example.com/long/%1"_s.arg(added);
            article.savedAt = clock_.now().addSecs(added);
            // The sentence has 13 characters of 3 bytes, so 39 bytes. 524288 / 39 gives 13443
            // repeats, or 524277 bytes, just under 512 KB.
            article.markdown = u"这一段正文用来把文章撑大。"_s.repeated(512 * 1024 / 39);
            batch.append(std::move(article));
        }
        // The ASSERT leaves only the lambda; the count of rows at the end shows whether every
        // article was saved.
        for (const ImportedSaveOutcome& outcome : await(repository_.saveImportedBatch(batch)))
            ASSERT_FALSE(outcome.failure);
    };
    // Measures each export by itself. A value is absent where the system cannot reset the peak,
    // and the test is then skipped.
    const auto growthOfBoth = [this] {
        std::optional<qint64> csv = residentGrowthDuring([this] { await(service_.exportArticlesCsvFile()); });
        std::optional<qint64> notes =
            residentGrowthDuring([this] { await(service_.exportNotesMarkdownFile()); });
        return std::pair{csv, notes};
    };

    addArticles(24);
    const auto [csvSmall, notesSmall] = growthOfBoth();
    if (!csvSmall || !notesSmall)
        GTEST_SKIP() << "the resident peak cannot be reset on this system";
    // 24 and 72 make 96 articles, four times the first measurement.
    addArticles(72);
    const auto [csvLarge, notesLarge] = growthOfBoth();
    ASSERT_TRUE(csvLarge && notesLarge);
    // 72 more bodies are 36 MB on disk and twice that as text: a few MB of rows may come on top.
    constexpr qint64 kRowsAllowance = qint64(12) << 20;
    // The allowance is 12 MB, well below the 36 MB of added bodies, so an export that held all of
    // them would go over it.
    EXPECT_LT(*csvLarge, *csvSmall + kRowsAllowance) << *csvSmall << " then " << *csvLarge;
    EXPECT_LT(*notesLarge, *notesSmall + kRowsAllowance) << *notesSmall << " then " << *notesLarge;
    const Json rows = readerJson(u"csv"_s, await(service_.exportArticlesCsvFile()));
    EXPECT_EQ(rows.size(), size_t(await(repository_.list()).size() + 1)) << "every article has its line";
    EXPECT_EQ(added, 96);
}

TEST_F(LibraryExportTest, EmptyLibraryGivesCountsZeroAndHeaderOnlyFiles)
{
    const QString zip = await(service_.exportFullArchiveZip());
    EXPECT_EQ(runTool(u"unzip"_s, {u"-t"_s, zip}).exitCode, 0);
    const QString readme = QString::fromUtf8(entryBytes(zip, u"README.md"_s));
    EXPECT_TRUE(readme.contains(u"- 文章总数：0 篇\n"_s));
    // The readme ends right after the index heading, with no line for an article.
    EXPECT_TRUE(readme.endsWith(u"## 文章归档索引\n\n"_s));
    EXPECT_EQ(Json::parse(entryBytes(zip, u"metadata.json"_s).toStdString())["articlesCount"], 0);

    const QString json = await(service_.exportStructuredJsonFile());
    EXPECT_EQ(jq(u"[.articlesCount, (.articles | length)] | tostring"_s, json), u"[0,0]"_s);

    const QByteArray csv = readAll(await(service_.exportArticlesCsvFile()));
    // The file opens with the UTF-8 byte order mark, by which spreadsheet programs recognise the
    // encoding.
    EXPECT_EQ(
        csv,
        "\xEF\xBB\xBF" +
            u"ID,标题,作者,来源平台,原文链接,收藏时间,阅读进度,划线条数,想法条数,全篇札记数,本地图片数,有无正文\n"_s
                .toUtf8());

    // Builds the text straight from an empty list, without writing a file.
    const QString notes = service_.buildNotesMarkdown({});
    EXPECT_TRUE(notes.contains(u"articles_count: 0\nhighlights_count: 0\nthoughts_count: 0\n"_s));
    EXPECT_TRUE(notes.endsWith(u"> 收录文章：0 篇 · 划线：0 条 · 思考：0 条\n\n---\n\n"_s));
    EXPECT_EQ(await(service_.getAssetStats()), ExportAssetStats{});
}

TEST_F(LibraryExportTest, ImageGoneBeforePackingIsSkipped)
{
    buildLibrary();
    // The bundles hold the paths of the images, not their bytes, so a file can disappear between
    // loading and packing.
    QList<ArticleExportBundle> bundles = await(service_.loadAllBundles(true));
    ASSERT_EQ(bundles[0].article.id, tricky_);
    ASSERT_EQ(bundles[0].imageFiles.size(), 2);
    // The first path is b.jpg, as images are sorted by name. The archive must leave it out, keep
    // the second image and still pass the test by unzip.
    ASSERT_TRUE(QFile::remove(bundles[0].imageFiles[0]));
    const QString zip = home_.path() + u"/packed.zip"_s;
    library_archive::write(zip, bundles, dataDir_, {}, clock_.now(), {});
    const QString names = QString::fromUtf8(runTool(u"zipinfo"_s, {u"-1"_s, zip}).out);
    EXPECT_FALSE(names.contains(u"images/b.jpg"_s));
    EXPECT_TRUE(names.contains(u"images/图一.png"_s));
    EXPECT_EQ(runTool(u"unzip"_s, {u"-t"_s, zip}).exitCode, 0);
}

TEST_F(LibraryExportTest, AnArchiveThatFailsLeavesNoFile)
{
    const QString image = home_.path() + u"/gone.png"_s;
    QFile file(image);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("png");
    file.close();
    const QString zip = home_.path() + u"/failed.zip"_s;
    {
        // The block ends the writer's life before the check below, so its destructor has run as
        // well.
        ZipFileWriter writer(zip);
        writer.addFile(u"images/gone.png"_s, image, clock_.now(), ZipFileWriter::Packing::Stored);
        ASSERT_TRUE(QFile::remove(image));
        // The image was still there when it was added and is gone by now, so the error has to come
        // out of close.
        EXPECT_THROW(writer.close(), UserFacingError);
    }
    EXPECT_FALSE(QFileInfo::exists(zip)) << "not even an empty file to share";
}

TEST_F(LibraryExportTest, UnwritableTempFolderFailsInChinese)
{
    buildLibrary();
    // A file where the private temp folder should be.
    const QString folder = AppTempDirectory::path();
    // The folder goes first because a file cannot take its name while it exists. With a plain file
    // in its place, the folder can be neither used nor created.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    // Caught by hand to compare the message; FAIL reports an export that went through.
    try {
        await(service_.exportArticlesCsvFile());
        FAIL() << "the export reported success";
    } catch (const UserFacingError& error) {
        EXPECT_EQ(error.message(), u"无法使用临时文件夹，导出未完成，请重试"_s);
    }
}

TEST(ExportFormats, PercentDiskSizeTimesAndEscapes)
{
    struct PercentCase {
        double progress;
        qint64 percent;
    };
    // Progress is cut, not rounded, so 0.999 gives 99. A plain cut is not enough, though: 0.29 *
    // 100 is 28.999... in binary floating point and 0.57 * 100 is 56.99..., yet 29 and 57 are
    // expected.
    for (const PercentCase c :
         {PercentCase{0.0, 0}, {0.999, 99}, {0.29, 29}, {0.57, 57}, {1.0, 100}, {0.5, 50}})
        EXPECT_EQ(truncatedPercent(c.progress), c.percent) << c.progress;

    struct SizeCase {
        qint64 bytes;
        const char* text;
    };
    // Zero has a text of its own without decimals. Below 1048576 bytes the unit is KB with one
    // decimal, so 1048575 rounds up to 1024.0 KB instead of changing to MB. From there on it is MB
    // with two decimals: 5500000 / 1048576 is 5.245, shown as 5.25.
    for (const SizeCase c : {SizeCase{0, "0 KB"},
                             {1, "0.0 KB"},
                             {1023, "1.0 KB"},
                             {1'048'575, "1024.0 KB"},
                             {1'048'576, "1.00 MB"},
                             {5'500'000, "5.25 MB"}})
        EXPECT_EQ(ExportAssetStats::formatDiskSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;

    // The first two formats use local time and the ISO one UTC, eight hours earlier. The first
    // drops the seconds, and only the ISO form keeps the milliseconds.
    const QDateTime time(QDate(2024, 5, 1), QTime(8, 3, 5, 7));
    EXPECT_EQ(export_formats::formatDateTime(time), u"2024-05-01 08:03"_s);
    EXPECT_EQ(export_formats::formatDateCompact(time), u"20240501_080305"_s);
    EXPECT_EQ(export_formats::formatIso(time), u"2024-05-01T00:03:05.007Z"_s);

    struct EscapeCase {
        QString value;
        QString written;
    };
    // The apostrophe goes in before the quoting, so -1,2 becomes '-1,2 and is then quoted for its
    // comma. A leading tab gets only the apostrophe, a carriage return both, and an empty value
    // stays empty.
    for (const EscapeCase& c : {EscapeCase{u"plain"_s, u"plain"_s},
                                {u"a,b"_s, u"\"a,b\""_s},
                                {u"say \"hi\""_s, u"\"say \"\"hi\"\"\""_s},
                                {u"two\nlines"_s, u"\"two\nlines\""_s},
                                {u"=1+1"_s, u"'=1+1"_s},
                                {u"+1"_s, u"'+1"_s},
                                {u"-1,2"_s, u"\"'-1,2\""_s},
                                {u"@x"_s, u"'@x"_s},
                                {u"\tx"_s, u"'\tx"_s},
                                {u"\rx"_s, u"\"'\rx\""_s},
                                {u""_s, u""_s}})
        EXPECT_EQ(export_formats::escapeCsv(c.value), c.written) << c.value.toStdString();
    // Each line break character turns into one space, so \r\n leaves two. The result has no quotes
    // around it; the caller supplies them.
    EXPECT_EQ(export_formats::escapeYamlQuoted(u"C:\\new \"x\"\r\ny"_s), u"C:\\\\new \\\"x\\\"  y"_s);
}

} // namespace
