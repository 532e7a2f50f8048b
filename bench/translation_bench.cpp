// A 20,000-character article translated against the fake chat service, which answers every
// request after a fixed delay. Two chunks go at a time beside the title, so the run may take the
// delay times the rounds of two chunks, plus 100 ms. The run's own work on the UI thread (processor
// time of that thread, network handling included) must stay under 50 ms in all.

#include "app/features/reader/translation/translation_service.h"
#include "app/features/reader/translation/translation_store.h"
#include "bench/bench_main.h"
#include "tests/support/cpu_time.h"
#include "tests/support/fake_chat_server.h"

#include <QApplication>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace Qt::StringLiterals;

namespace {

constexpr int kArticleChars = 20'000;
constexpr auto kAnswerDelay = std::chrono::milliseconds(300);

// Paragraphs of about 600 characters, each different, up to `chars` characters in all.
QString longArticle(int chars)
{
    QString markdown;
    for (int paragraph = 0; markdown.size() < chars; ++paragraph) {
        QString text = u"Paragraph "_s + QString::number(paragraph) + u": "_s;
        while (text.size() < 600)
            text += u"slow reading keeps the argument in view "_s;
        markdown += text + u"\n\n"_s;
    }
    markdown.truncate(chars);
    return markdown;
}

void translateLongArticle(benchmark::State& state)
{
    QTemporaryDir home;
    const QString folder = home.filePath(u"articles/1"_s);
    QDir().mkpath(folder);
    const QString source = QDir(folder).filePath(u"content.md"_s);
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    file.write(longArticle(kArticleChars).toUtf8());
    file.close();

    FakeChatServer fake;
    fake.translate({.delay = kAnswerDelay});
    QNetworkAccessManager network;
    AiService ai(network);
    TranslationService service(ai);
    const AiConfig config{u"sk-bench"_s, fake.baseUrl(), u"model-x"_s, AiProtocol::openaiCompatible};

    TranslationOutcome outcome;
    qint64 wallMs = 0;
    std::chrono::milliseconds uiCpu{};
    int chunks = 0;
    for (auto _ : state) {
        QFile::remove(TranslationStore::metaPath(folder));
        QFile::remove(TranslationStore::zhPath(folder));
        const std::chrono::milliseconds cpuBefore = threadCpuTime();
        QElapsedTimer elapsed;
        elapsed.start();
        outcome = QCoro::waitFor(service.translateArticle(folder, u"Why Read Slowly"_s, config, source, {}));
        wallMs = elapsed.elapsed();
        uiCpu = threadCpuTime() - cpuBefore;
    }
    for (const RecordedRequest& request : fake.requests())
        chunks += FakeChatServer::isTitleRequest(request) ? 0 : 1;
    const int rounds = (chunks + 1) / 2;
    const qint64 boundMs = kAnswerDelay.count() * rounds + 100;
    state.counters["chunks"] = chunks;
    state.counters["wall_ms"] = double(wallMs);
    state.counters["bound_ms"] = double(boundMs);
    state.counters["ui_cpu_ms"] = double(uiCpu.count());
    if (outcome.kind != TranslationOutcomeKind::success)
        state.SkipWithError("the run did not translate every block");
    else if (wallMs > boundMs)
        state.SkipWithError("the run took longer than the delay times the rounds of two chunks plus 100 ms");
    else if (uiCpu.count() >= 50)
        state.SkipWithError("the run's work on the UI thread took 50 ms or more");
}
BENCHMARK(translateLongArticle)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QApplication::setApplicationName(u"lumora-translation-bench"_s);
    drawOffscreenUnlessNamed();
    QApplication app(argc, argv);
    runBenchmarks(argc, argv);
    return 0;
}
