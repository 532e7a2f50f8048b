/*
 * Reads the library from the database and turns it into export files, an in-memory snapshot, note
 * texts and size statistics. Library reads go through loadLibraryRows, which returns rows without
 * the articles' files; those are attached later from the data directory, in a background worker,
 * by the exports that need them. Workers own copies of their inputs, including the time, and do
 * not touch the service. The coroutines do use its members after they resume, so the service must
 * outlive each running task.
 */
#include "app/features/export/export_service.h"

#include "account/src/async/background_work.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/core/database/app_database.h"
#include "app/features/export/auto_backup/snapshot_codec.h"
#include "app/features/export/library_export/backup_document.h"
#include "app/features/export/library_export/export_file.h"
#include "app/features/export/library_export/export_formats.h"
#include "app/features/export/library_export/export_texts.h"
#include "app/features/export/library_export/library_archive.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/library_snapshot.h"

#include <QFileInfo>
#include <memory>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

// What the thread pool hands back is copied once on the way (QFuture::result): large texts and
// documents travel behind a shared pointer, so the UI thread never copies them.

namespace {

QString stampedName(const QString& prefix, const QDateTime& at, const QString& suffix)
{
    return prefix + export_formats::formatDateCompact(at) + suffix;
}

// The path goes in as UTF-8, which is what nlohmann's JSON strings require.
void logWritten(const QString& event, const QString& path)
{
    UnifiedLog::behavior(event, {.output = Json{{"path", path.toStdString()}}});
}

// The snapshot's articles as bundles without their files, AI query traces only when asked for.
QList<ArticleExportBundle> bundlesOf(LibrarySnapshot snapshot, bool includeAiQueryTraces)
{
    QList<ArticleExportBundle> bundles;
    bundles.reserve(snapshot.articles.size());
    for (Article& article : snapshot.articles) {
        // The article is moved into the bundle first, so from here on its id must be read from
        // bundle.article and not from the moved-from article.
        ArticleExportBundle bundle{.article = std::move(article)};
        // take() removes the list from the snapshot, which this function owns, and so avoids
        // copying it. An article without entries gets an empty list.
        bundle.highlights = snapshot.annotations.highlights.take(bundle.article.id);
        if (!includeAiQueryTraces)
            bundle.highlights.removeIf([](const Highlight& highlight) { return highlight.isAiQueryTrace(); });
        bundle.articleNotes = snapshot.annotations.notes.take(bundle.article.id);
        bundles.append(std::move(bundle));
    }
    return bundles;
}

} // namespace

QString ExportAssetStats::formatDiskSize(qint64 bytes)
{
    constexpr qint64 kMegabyte = 1'048'576;
    if (bytes < 1)
        return u"0 KB"_s;
    if (bytes >= kMegabyte)
        return QString::number(double(bytes) / double(kMegabyte), 'f', 2) + u" MB"_s;
    return QString::number(double(bytes) / 1024.0, 'f', 1) + u" KB"_s;
}

ExportService::ExportService(ArticleRepository& repository, AppDatabase& database, Preferences& preferences,
                             Clock& clock)
    : repository_(repository)
    , database_(database)
    , preferences_(preferences)
    , clock_(clock)
{}

// Reads the extras apart from the articles. The exports that need both take them from
// loadLibraryRows instead, so that the two belong to the same moment.
QCoro::Task<LibraryExtras> ExportService::loadExtras()
{
    QCoro::Task<LibraryExtras> loading = loadLibraryExtras(database_, preferences_);
    LibraryExtras extras = co_await std::move(loading);
    co_return extras;
}

QCoro::Task<QString> ExportService::dataDirectory()
{
    // The first call fetches the resolver and the second runs it, so the directory is asked for
    // anew by each export rather than kept here.
    QCoro::Task<QString> resolving = repository_.dataDirResolver()();
    QString dataDir = co_await std::move(resolving);
    co_return dataDir;
}

// The common first step of the exports. The first flag decides whether highlights that are AI
// query traces stay in; the second adds the extras, which the JSON document, the archive and the
// snapshot need and the reading list, notes and statistics do not.
QCoro::Task<ExportService::LibraryRows> ExportService::loadLibraryRows(bool includeAiQueryTraces,
                                                                       bool withExtras)
{
    struct Read {
        QList<ArticleExportBundle> bundles{};
        LibraryExtraRows extras{};
    };
    // Lets the transaction's lambda capture just the clock and two flags instead of the whole
    // service.
    const Clock* clock = &clock_;
    // One transaction: a write that lands while the export reads cannot split the document into
    // halves of different moments.
    QCoro::Task<Read> reading =
        database_.transaction([clock, includeAiQueryTraces, withExtras](DbSession& session) {
            Read read{.bundles = bundlesOf(readLibrarySnapshot(session, *clock), includeAiQueryTraces)};
            if (withExtras)
                read.extras = readLibraryExtraRows(session);
            return read;
        });
    Read read = co_await std::move(reading);
    // Preferences are not in the database, so they are combined with the rows only after the
    // transaction has ended; its guarantee of a single moment does not cover them. Without extras
    // a default value stands in and the preferences are not consulted.
    LibraryExtras extras = withExtras ? libraryExtras(read.extras, preferences_) : LibraryExtras();
    co_return LibraryRows{.bundles = std::move(read.bundles), .extras = std::move(extras)};
}

// Returns every article with its files attached, so the whole library is in memory at once. The
// file exports below avoid that by attaching files one article at a time.
QCoro::Task<QList<ArticleExportBundle>> ExportService::loadAllBundles(bool includeAiQueryTraces)
{
    QCoro::Task<LibraryRows> loading = loadLibraryRows(includeAiQueryTraces, false);
    LibraryRows rows = co_await std::move(loading);
    const QString dataDir = co_await dataDirectory();
    // mutable is what lets the bundles be moved: in a plain lambda the captures are const, and
    // each move would silently become a copy.
    auto readFiles = [bundles = std::move(rows.bundles), dataDir]() mutable {
        for (ArticleExportBundle& bundle : bundles)
            bundle = ArticleExportFiles::attachedTo(std::move(bundle), dataDir);
        // The explicit move is needed because a captured variable, unlike a local one, is not
        // moved automatically on return.
        return std::move(bundles);
    };
    QList<ArticleExportBundle> loaded = co_await runInBackground(std::move(readFiles));
    co_return loaded;
}

// Builds the complete document in memory; the JSON file and the snapshot write theirs piece by
// piece through backup_document::write.
Json ExportService::buildFullJsonMap(const QList<ArticleExportBundle>& bundles, const LibraryExtras& extras,
                                     const QDateTime& exportedAt)
{
    return backup_document::build(bundles, extras, exportedAt);
}

QCoro::Task<QByteArray> ExportService::buildSnapshot(qint64 maxInflatedBytes)
{
    QCoro::Task<LibraryRows> loading = loadLibraryRows(true, true);
    LibraryRows rows = co_await std::move(loading);
    const QString dataDir = co_await dataDirectory();
    // The time is taken here, while the lambda is being created, so the worker does not use the
    // clock.
    auto build = [bundles = std::move(rows.bundles), extras = std::move(rows.extras), dataDir,
                  now = clock_.now(), maxInflatedBytes] {
        snapshot_codec::Deflater deflater(maxInflatedBytes);
        // Each piece of text goes straight into the deflater, so the uncompressed document is not
        // collected here first. finish() may be called only after write() has delivered the last
        // piece.
        backup_document::write(
            [&deflater](std::string_view text) { deflater.add(text); }, bundles.size(),
            [&](qsizetype index) { return ArticleExportFiles::attachedTo(bundles[index], dataDir); }, extras,
            now, -1);
        return deflater.finish();
    };
    QByteArray snapshot = co_await runInBackground(std::move(build));
    co_return snapshot;
}

QCoro::Task<QString> ExportService::exportStructuredJsonFile(ExportProgress progress)
{
    using namespace export_progress;
    const ProgressRelay relay(std::move(progress));
    relay.report(kLoading, loadingText());
    QCoro::Task<LibraryRows> loading = loadLibraryRows(true, true);
    LibraryRows rows = co_await std::move(loading);
    const QString dataDir = co_await dataDirectory();
    // One moment serves both the file name and the document, so the stamp in the name agrees with
    // the export time inside.
    const QDateTime builtAt = clock_.now();
    const QString name = stampedName(u"lumora_backup_"_s, builtAt, u".json"_s);
    // The worker gets its own reporting callback from the relay, and it may be empty, hence the
    // checks before the direct calls.
    auto write = [bundles = std::move(rows.bundles), extras = std::move(rows.extras), dataDir, builtAt, name,
                  report = relay.forWorker()] {
        const qsizetype count = bundles.size();
        const backup_document::ArticleBuilt onArticle = [&report, count](qsizetype number,
                                                                         const Article& article) {
            reportArticle(report, number, count, article.title);
        };
        const QString path = export_file::pathInTempFolder(name);
        if (report)
            report(kDocument, documentText());
        export_file::writePrivate(path, [&](const export_file::Sink& sink) {
            // The captured bundles are const here, so the files are attached to a temporary for
            // the requested index and the list itself stays light.
            backup_document::write(
                sink, count,
                [&](qsizetype index) { return ArticleExportFiles::attachedTo(bundles[index], dataDir); },
                extras, builtAt, 2, onArticle);
            // Reported once the whole document has passed through the sink, but before
            // writePrivate has returned.
            if (report)
                report(kWriting, writingText());
        });
        return path;
    };
    const QString path = co_await runInBackground(std::move(write));
    // Reached only after the worker has handed back its path, so neither completion nor the log
    // entry is issued for a file that was not finished.
    relay.report(1.0, doneText());
    logWritten(u"export_json"_s, path);
    co_return path;
}

QCoro::Task<QString> ExportService::exportFullArchiveZip(ExportProgress progress)
{
    using namespace export_progress;
    const ProgressRelay relay(std::move(progress));
    relay.report(kLoading, loadingText());
    QCoro::Task<LibraryRows> loading = loadLibraryRows(true, true);
    LibraryRows rows = co_await std::move(loading);
    const QString dataDir = co_await dataDirectory();
    const QDateTime packedAt = clock_.now();
    const QString name = stampedName(u"lumora_archive_"_s, packedAt, u".zip"_s);
    auto pack = [bundles = std::move(rows.bundles), extras = std::move(rows.extras), dataDir, packedAt, name,
                 report = relay.forWorker()]() mutable {
        // Unlike the JSON export, the bundles go over without their files; the archive writer
        // receives the data directory to find them itself.
        const QString path = export_file::pathInTempFolder(name);
        library_archive::write(path, bundles, dataDir, extras, packedAt, report);
        // The size is read while still on the worker, which keeps this file access off the calling
        // thread; it is used only for the log entry.
        return std::make_pair(path, QFileInfo(path).size());
    };
    const auto [path, size] = co_await runInBackground(std::move(pack));
    relay.report(1.0, doneText());
    UnifiedLog::behavior(u"export_full_zip"_s,
                         {.output = Json{{"path", path.toStdString()}, {"size", size}}});
    co_return path;
}

QCoro::Task<QString> ExportService::exportArticlesCsvFile()
{
    // Both flags are off: the reading list leaves out AI query traces and has no place for the
    // extras.
    QCoro::Task<LibraryRows> loading = loadLibraryRows(false, false);
    LibraryRows rows = co_await std::move(loading);
    const QString dataDir = co_await dataDirectory();
    const QString name = stampedName(u"lumora_reading_list_"_s, clock_.now(), u".csv"_s);
    // Line by line: each article's files are read for its line only, never the library's at once.
    auto write = [bundles = std::move(rows.bundles), dataDir, name] {
        const QString path = export_file::pathInTempFolder(name);
        export_file::writePrivate(path, [&](const export_file::Sink& sink) {
            export_texts::writeReadingListCsv(sink, bundles.size(), [&](qsizetype index) {
                return ArticleExportFiles::attachedTo(bundles[index], dataDir);
            });
        });
        return path;
    };
    const QString path = co_await runInBackground(std::move(write));
    logWritten(u"export_csv"_s, path);
    co_return path;
}

QCoro::Task<QList<ArticleExportBundle>> ExportService::loadNotesBundles()
{
    QCoro::Task<LibraryRows> loading = loadLibraryRows(false, false);
    LibraryRows rows = co_await std::move(loading);
    // A member of a local is not moved automatically by co_return, so without the explicit move
    // the whole list would be copied.
    co_return std::move(rows.bundles);
}

// Returns the text in memory and works on the calling thread; exportNotesMarkdownFile writes its
// text from a worker instead.
QString ExportService::buildNotesMarkdown(const QList<ArticleExportBundle>& bundles) const
{
    return export_texts::notesMarkdown(bundles, clock_.now());
}

QCoro::Task<QString> ExportService::exportNotesMarkdownFile()
{
    // The notes need no article's files: only the rows are read, and the text is written article
    // by article.
    QList<ArticleExportBundle> bundles = co_await loadNotesBundles();
    // Read before the worker starts and used for both the file name and the text.
    const QDateTime now = clock_.now();
    const QString name = stampedName(u"lumora_notes_"_s, now, u".md"_s);
    auto write = [bundles = std::move(bundles), now, name] {
        const QString path = export_file::pathInTempFolder(name);
        export_file::writePrivate(path, [&](const export_file::Sink& sink) {
            export_texts::writeNotesMarkdown(sink, bundles, now);
        });
        return path;
    };
    const QString path = co_await runInBackground(std::move(write));
    logWritten(u"export_notes_markdown"_s, path);
    co_return path;
}

QCoro::Task<ExportAssetStats> ExportService::getAssetStats()
{
    // With traces left out, the highlight count below covers only the highlights that are not AI
    // query traces.
    QCoro::Task<LibraryRows> loading = loadLibraryRows(false, false);
    LibraryRows rows = co_await std::move(loading);
    ExportAssetStats stats;
    stats.articleCount = rows.bundles.size();
    QList<Article> articles;
    articles.reserve(rows.bundles.size());
    for (ArticleExportBundle& bundle : rows.bundles) {
        stats.highlightCount += bundle.highlights.size();
        stats.thoughtCount += bundle.countedThoughts();
        stats.articleNoteCount += bundle.articleNotes.size();
        // Moved out last, after the counts have read the bundle. Measuring needs only the
        // articles, so highlights and notes are not carried to the worker.
        articles.append(std::move(bundle.article));
    }
    const QString dataDir = co_await dataDirectory();
    // Adding up sizes touches the disk for each article, so it runs in the background; an empty
    // library gives 0 bytes.
    auto measure = [articles = std::move(articles), dataDir] {
        qint64 bytes = 0;
        for (const Article& article : articles)
            bytes += ArticleExportFiles::diskBytes(dataDir, article);
        return bytes;
    };
    stats.diskBytes = co_await runInBackground(std::move(measure));
    co_return stats;
}
