// The batch import of a notes folder: 1,000 Markdown files of about 20 KB, each with two images of
// the folder. The scan (listed, read, parsed and planned) and the import of that plan into a new
// library (read again, images copied, links rewritten, saved in batched commits), each measured on
// the UI thread, with the longest stretch in which the UI thread's event loop gave a 5 ms timer no
// turn: in wall time, and in the processor time the UI thread spent in it (which a loaded machine
// does not lengthen).

#include "account/src/async/background_work.h"
#include "account/src/utils/preferences.h"
#include "app/core/database/app_database.h"
#include "app/features/export/batch_import/batch_import_engine.h"
#include "app/features/export/batch_import/import_plan.h"
#include "app/features/export/batch_import/import_sources.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/parse_service.h"
#include "app/features/library/unique_millis.h"
#include "bench/bench_library_home.h"
#include "bench/bench_main.h"
#include "tests/support/event_loop_gaps.h"

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

constexpr int kNotes = 1'000;
constexpr qsizetype kNoteBytes = 20 * 1024;

QString vault;
QString workFolder;

void writeBenchFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        std::abort();
}

void fillVault()
{
    const QByteArray paragraph =
        QStringLiteral("读书的时候，划下值得再看的一句，写下自己的想法。").toUtf8() + "\n\n";
    for (int i = 0; i < kNotes; ++i) {
        const QByteArray number = QByteArray::number(i);
        QByteArray note =
            "---\ntitle: 笔记 " + number + "\ndate: 2024-03-05 10:20\n---\n# 笔记 " + number + "\n\n";
        note += "![](../images/" + number + "-a.png)\n\n";
        while (note.size() < kNoteBytes - 200)
            note += paragraph;
        note += "![[" + number + "-b.png|300]]\n";
        writeBenchFile(vault + u"/notes/"_s + QString::number(i) + u".md"_s, note);
        writeBenchFile(vault + u"/images/"_s + QString::number(i) + u"-a.png"_s, QByteArray(2048, 'a'));
        writeBenchFile(vault + u"/images/"_s + QString::number(i) + u"-b.png"_s, QByteArray(2048, 'b'));
    }
}

QCoro::Task<BatchScanResult> scanVault()
{
    IoTreeSource tree(vault);
    const ImportTreeListing listing = co_await tree.listTree(kImportTreeMaxNodes);
    auto split = [nodes = listing.nodes] {
        return assembleFolderItems(nodes);
    };
    const FolderItems folder = co_await runInBackground(std::move(split));
    ImportItemReader read = [&tree](const ImportFileItem& item) {
        return tree.read(*item.node, kMaxImportFileBytes);
    };
    QCoro::Task<BatchScanResult> planning = buildImportPlan(
        folder.imageIndex, folder.items, ImportFileMode::folder, std::move(read), Clock::system());
    BatchScanResult plan = co_await std::move(planning);
    co_return plan;
}

void scanThousandNotes(benchmark::State& state)
{
    qint64 longestGapMs = 0;
    qint64 longestBusyMs = 0;
    qsizetype articles = 0;
    int copies = 0;
    for (auto _ : state) {
        EventLoopGaps gaps;
        const BatchScanResult plan = QCoro::waitFor(scanVault());
        gaps.stop();
        longestGapMs = std::max(longestGapMs, gaps.longestWallMs());
        longestBusyMs = std::max(longestBusyMs, gaps.longestMs());
        articles = plan.articles.size();
        copies = plan.copyCount();
    }
    state.counters["articles"] = double(articles);
    state.counters["copies"] = double(copies);
    state.counters["ui_gap_ms"] = double(longestGapMs);
    state.counters["ui_busy_ms"] = double(longestBusyMs);
}
BENCHMARK(scanThousandNotes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void importThousandNotes(benchmark::State& state)
{
    const BatchScanResult plan = QCoro::waitFor(scanVault());
    qint64 longestGapMs = 0;
    qint64 longestBusyMs = 0;
    int succeeded = 0;
    int run = 0;
    for (auto _ : state) {
        // A new library each time, so every run starts from the same state.
        const QString folder = workFolder + u"/library-"_s + QString::number(run++);
        QDir().mkpath(folder);
        BenchLibraryHome home(folder);
        const auto engine = std::make_shared<BatchImportEngine>(
            std::make_shared<IoTreeSource>(vault), home.repository, home.collections, &home.network);
        EventLoopGaps gaps;
        const BatchImportResult result = QCoro::waitFor(engine->execute(u"笔记"_s, {}, plan, {}));
        gaps.stop();
        longestGapMs = std::max(longestGapMs, gaps.longestWallMs());
        longestBusyMs = std::max(longestBusyMs, gaps.longestMs());
        succeeded = result.succeeded;
    }
    state.counters["succeeded"] = double(succeeded);
    state.counters["ui_gap_ms"] = double(longestGapMs);
    state.counters["ui_busy_ms"] = double(longestBusyMs);
}
BENCHMARK(importThousandNotes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir folder;
    vault = folder.filePath(u"Vault"_s);
    workFolder = folder.path();
    QElapsedTimer filling;
    filling.start();
    fillVault();
    std::printf("wrote %d notes of about %lld bytes with two images each: %lld ms\n", kNotes,
                static_cast<long long>(kNoteBytes), static_cast<long long>(filling.elapsed()));
    runBenchmarks(argc, argv);
    return 0;
}
