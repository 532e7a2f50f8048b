// The library's two big exports over 10,000 articles, each with about 20 KB of Markdown, two
// images of about 20 KB and three highlights (one with a thought, one an AI query trace): the ZIP
// archive and the JSON backup, each measured from the call on the UI thread to the written file,
// and the restore of that archive into an empty library (analysis and writing) to its result,
// with the longest stretch in which the UI thread's event loop gave a 5 ms timer no turn (in wall
// time, and in the processor time the UI thread spent in it, which a loaded machine does not
// lengthen) and the process's peak resident memory.

#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/core/database/tables/annotation_tables.h"
#include "app/core/database/tables/articles_table.h"
#include "app/core/database/tables/highlights_table.h"
#include "app/features/export/auto_backup/backup_service.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/features/export/export_service.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "tests/support/event_loop_gaps.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticles = 10'000;
constexpr qsizetype kMarkdownBytes = 20'000;
constexpr qsizetype kImageBytes = 20'000;

ExportService* service = nullptr;
// An empty library of its own that the archive is restored into.
ImportService* restorer = nullptr;
BackupService* backups = nullptr;
QString backupFolder;

// Linux gives ru_maxrss in kilobytes, hence the single division. The value is a peak over the life
// of the process and never falls, so each benchmark's figure also includes the filling and the
// benchmarks run before it.
double peakResidentMb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

// Builds the same text for the same index on every run, because the seed depends on the index
// alone; the multiplication wraps around in 32 bits, which is well defined for unsigned numbers.
// It opens with one image link and ends with the other, matching the two files fillLibrary writes.
QString markdownFor(int index)
{
    static const QStringList sentences = {
        u"本地优先的软件让数据留在自己的机器上，离线时也能读。"_s,
        u"慢慢读一篇长文，划出值得反复回味的句子，再写下自己的想法。"_s,
        u"Local-first software keeps your data on your own machine and works offline. "_s,
        u"Reading slowly, marking passages, and writing notes is how ideas stick. "_s,
    };
    QRandomGenerator random(quint32(index) * 2654435761u + 7);
    QString text = u"# 第 %1 篇\n\n![](images/a.png)\n\n"_s.arg(index);
    // Sizes are taken in UTF-8, as the file is written: a Chinese character is one QChar but three
    // bytes. The loop may overshoot the target by up to one paragraph, and the closing image link
    // adds 18 bytes more.
    qsizetype bytes = text.toUtf8().size();
    while (bytes < kMarkdownBytes) {
        QString paragraph;
        for (int s = 0; s < 4; ++s)
            paragraph += sentences[random.bounded(sentences.size())];
        paragraph += u"\n\n"_s;
        bytes += paragraph.toUtf8().size();
        text += paragraph;
    }
    return text + u"![](images/b.jpg)\n"_s;
}

QByteArray imageBytes(int index, char salt)
{
    // Noise, as compressed image data is.
    QRandomGenerator random(quint32(index) * 31u + quint32(salt));
    QByteArray bytes(kImageBytes, Qt::Uninitialized);
    for (char& byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}

// Ends the process on a failed or short write, since a library with damaged files would make every
// later figure meaningless.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

// Writes the files first and keeps only the rows in memory, then inserts articles, highlights and
// notes in one transaction.
void fillLibrary(AppDatabase& db, const QString& dataDir)
{
    std::vector<ArticlesCompanion> rows;
    rows.reserve(kArticles);
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < kArticles; ++i) {
        const QString id = QString::number(1'700'000'000'000LL + i);
        const QString folder = dataDir + u"/articles/"_s + id;
        QDir().mkpath(folder + u"/images"_s);
        writeFile(folder + u"/content.md"_s, markdownFor(i).toUtf8());
        writeFile(folder + u"/images/a.png"_s, imageBytes(i, 'a'));
        writeFile(folder + u"/images/b.jpg"_s, imageBytes(i, 'b'));
        // Articles are saved one minute apart going back from now, so the last one lies almost
        // seven days in the past.
        rows.push_back(ArticlesCompanion::insert(id, u"一篇值得细读的文章，第 %1 篇"_s.arg(i), u"generic"_s,
                                                 now - qint64(i) * 60'000,
                                                 {.url = u"https://example.com/posts/%1"_s.arg(i),
                                                  .author = u"作者"_s,
                                                  .contentPath = folder + u"/content.md"_s,
                                                  .readProgress = (i % 100) / 100.0,
                                                  .updatedAt = u"2026-01-15T10:00:00.000"_s}));
    }
    // rows can be captured by reference because waitFor does not return before the transaction has
    // ended.
    QCoro::waitFor(db.transaction([&rows, now](DbSession& s) {
        for (const ArticlesCompanion& row : rows)
            s.insert(articlesTable(), row);
        for (int i = 0; i < kArticles; ++i) {
            const QString articleId = QString::number(1'700'000'000'000LL + i);
            // The three highlights differ: 0 gets a note, 1 is plain and 2 has the origin "query".
            // Adding h keeps their times apart within the article, whose neighbours are 1000 ms
            // away.
            for (int h = 0; h < 3; ++h) {
                const QString highlightId = u"hl-%1-%2"_s.arg(i).arg(h);
                s.insert(highlightsTable(),
                         HighlightsCompanion::insert(
                             highlightId, articleId, u"被划出的一句话，值得再读一遍"_s,
                             now - qint64(i) * 1000 + h,
                             {.startBlock = h, .origin = h == 2 ? u"query"_s : u"manual"_s}));
                if (h == 0) {
                    s.insert(highlightNotesTable(),
                             HighlightNotesCompanion::insert(u"note-%1"_s.arg(i), highlightId, u"我的想法"_s,
                                                             now));
                }
            }
        }
    }));
}

// Runs `work` on the event loop while a 5 ms beat measures the longest stall of the UI thread.
// The status reported last before the UI thread's longest busy stretch: where it happened.
QString lastStatus;
// Ends up in the benchmark's label, to show which step to look at when ui_busy_ms rises.
QString busiestAt;

// work must return a task that yields the path of a file. That file is measured and then deleted,
// so a caller must not need it afterwards. The timed loop also includes reading the size and
// removing the file.
template <typename Work>
void measured(benchmark::State& state, Work work)
{
    qint64 longestGapMs = 0;
    qint64 longestBusyMs = 0;
    qint64 bytes = 0;
    for (auto _ : state) {
        EventLoopGaps gaps;
        // gaps starts afresh in each iteration while longestBusyMs carries over, so a later
        // iteration changes busiestAt only if it stalls for longer than all the earlier ones.
        gaps.onLongerStretch([&gaps, &longestBusyMs] {
            if (gaps.longestMs() > longestBusyMs)
                busiestAt = lastStatus;
        });
        const QString path = QCoro::waitFor(work());
        gaps.stop();
        longestGapMs = std::max(longestGapMs, gaps.longestWallMs());
        longestBusyMs = std::max(longestBusyMs, gaps.longestMs());
        // Must be read before the removal. A path without a file gives 0, so an export that wrote
        // nothing shows up as a file_mb of 0.
        bytes = QFileInfo(path).size();
        QFile::remove(path);
    }
    state.counters["file_mb"] = double(bytes) / 1'048'576.0;
    state.counters["ui_gap_ms"] = double(longestGapMs);
    state.counters["ui_busy_ms"] = double(longestBusyMs);
    state.counters["peak_rss_mb"] = peakResidentMb();
    state.SetLabel("busiest after: " + busiestAt.toStdString());
}

// The callback notes each progress report as fraction and status, such as "0.5" followed by the
// status text, which is what measured picks up for its label. reports outlives the export because
// measured waits for it to finish.
void zipArchive(benchmark::State& state)
{
    int reports = 0;
    measured(state, [&reports] {
        return service->exportFullArchiveZip([&reports](double fraction, const QString& status) {
            ++reports;
            lastStatus = QString::number(fraction) + u' ' + status;
        });
    });
    state.counters["progress_reports"] = reports;
}
BENCHMARK(zipArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void jsonBackup(benchmark::State& state)
{
    measured(state, [] {
        return service->exportStructuredJsonFile([](double fraction, const QString& status) {
            lastStatus = QString::number(fraction) + u' ' + status;
        });
    });
}
BENCHMARK(jsonBackup)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Carries the analysis time out of restoreOnce, whose return value is already taken by the path.
qint64 analyzeMs = 0;

// Analyzes the archive and then writes it into the restore library. The path is taken by value so
// that the coroutine's frame owns it across the suspensions; result points into the caller, which
// waits for the end.
QCoro::Task<QString> restoreOnce(QString archive, ImportResult* result)
{
    // Analysis is given no progress callback, so the status is set by hand; otherwise a stall here
    // would be put down to whatever was reported last.
    lastStatus = u"analyzing"_s;
    QElapsedTimer analyzing;
    analyzing.start();
    QCoro::Task<ImportPreview> analysis = restorer->analyze(archive);
    ImportPreview preview = co_await std::move(analysis);
    analyzeMs = analyzing.elapsed();
    lastStatus = u"analyzed"_s;
    const ExportProgress progress = [](double fraction, const QString& status) {
        lastStatus = QString::number(fraction) + u' ' + status;
    };
    // The preview is moved into the execution and must not be used after this.
    QCoro::Task<ImportResult> execution = restorer->execute(std::move(preview), progress);
    *result = co_await std::move(execution);
    // Handing back the archive lets measured report its size and delete it.
    co_return archive;
}

void restoreArchive(benchmark::State& state)
{
    // Made before measured starts, so neither the time nor the UI gaps of this export count
    // towards the restore, though its memory does raise the peak.
    const QString archive = QCoro::waitFor(service->exportFullArchiveZip());
    ImportResult result;
    measured(state, [&archive, &result] { return restoreOnce(archive, &result); });
    state.counters["analyze_ms"] = double(analyzeMs);
    state.counters["added"] = result.added;
    state.counters["failed"] = result.failed;
}
// A second iteration would find the archive deleted and the library no longer empty.
BENCHMARK(restoreArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// One automatic-backup snapshot of the whole library; the service logs its wall time.
QCoro::Task<QString> snapshotOnce()
{
    lastStatus = u"snapshot"_s;
    const QString trigger = u"manual"_s;
    QCoro::Task<> writing = backups->snapshotNow(trigger);
    co_await std::move(writing);
    // Takes the last matching name in name order. If there is none, the empty path makes measured
    // report 0 bytes.
    const QStringList names = QDir(backupFolder).entryList({u"lm_backup_*"_s}, QDir::Files, QDir::Name);
    co_return names.isEmpty() ? QString() : backupFolder + u'/' + names.last();
}

void backupSnapshot(benchmark::State& state)
{
    measured(state, [] { return snapshotOnce(); });
}
BENCHMARK(backupSnapshot)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    // Qt's temporary path follows TMPDIR on Unix, so temporary files made through it land in this
    // folder and are removed with it. It is set before any service is created.
    qputenv("TMPDIR", folder.path().toUtf8());
    BenchLibraryHome home(folder.path());
    const QString& dataDir = home.dataDir;
    AppDatabase& db = home.db;
    Preferences& preferences = home.preferences;
    ArticleRepository& repo = home.repository;
    ExportService exports(repo, db, preferences, Clock::system());
    service = &exports;

    const QString restoreFolder = folder.filePath(u"restore"_s);
    QDir().mkpath(restoreFolder);
    // A home with its own database and data folder: the restore leaves the source library
    // untouched, so backupSnapshot, which runs after it, still saves the original articles.
    BenchLibraryHome restoreHome(restoreFolder);
    ImportService imports(restoreHome.repository, restoreHome.db, restoreHome.preferences, Clock::system());
    restorer = &imports;
    backupFolder = folder.filePath(u"backups"_s);
    // Both preferences are stored before the backup service is created on the same Preferences
    // object, and they name the folder in which snapshotOnce looks for its result.
    preferences.setString(u"backup_dir_handle"_s, backupFolder);
    preferences.setString(u"backup_dir_flavor"_s, u"path"_s);
    BackupService backupService(exports, preferences, Clock::system());
    backupService.hasConfigured();
    backups = &backupService;

    QElapsedTimer filling;
    filling.start();
    fillLibrary(db, dataDir);
    // The peak printed here is the floor for every peak_rss_mb that follows.
    std::printf("wrote %d articles of about %lld bytes of Markdown, two images of %lld bytes and three "
                "highlights each: %lld ms; peak memory %.0f MB\n",
                kArticles, static_cast<long long>(kMarkdownBytes), static_cast<long long>(kImageBytes),
                static_cast<long long>(filling.elapsed()), peakResidentMb());

    runBenchmarks(argc, argv);
    service = nullptr;
    restorer = nullptr;
    backups = nullptr;
    return 0;
}
