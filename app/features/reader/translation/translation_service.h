#pragma once

#include "app/features/ai/ai_config.h"
#include "app/features/ai/ai_service.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QMap>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>

enum class TranslationOutcomeKind { success, nothingToDo, incomplete };

// How a translation run ended. `total` counts the translatable block occurrences (a repeated
// block counts each time), `missing` the distinct blocks left untranslated, and `cause` says in
// Chinese why they were (empty unless incomplete).
struct TranslationOutcome {
    TranslationOutcomeKind kind = TranslationOutcomeKind::nothingToDo;
    int total = 0;
    int missing = 0;
    QString cause;

    // The cause when every request was answered but the answers left blocks out.
    static inline const QString kBlocksLeftOut = QStringLiteral("AI 的回答漏掉了这些段。");

    static TranslationOutcome success(int total) { return {TranslationOutcomeKind::success, total, 0, {}}; }
    static TranslationOutcome incomplete(int total, int missing, QString cause)
    {
        return {TranslationOutcomeKind::incomplete, total, missing, std::move(cause)};
    }
    static TranslationOutcome nothingToDo() { return {}; }

    bool operator==(const TranslationOutcome&) const = default;
};

struct TranslationLimits {
    // A request that receives no byte for this long counts as failed, so a stalled service ends
    // the run as incomplete instead of keeping it open for good.
    std::chrono::milliseconds silence{60000};
};

// Blocks done and blocks in all, both counting block occurrences.
using TranslationProgress = std::function<void(int done, int total)>;

// Translates an article's Markdown block by block into Simplified Chinese with the user's chat
// model (through AiService::collectChat): only blocks with prose are sent, in numbered chunks, two
// chunks at a time beside one title request; each translated block is cached in the article's
// meta under a key of its source text, so a later run sends only what is missing. A successful
// run writes "content.zh.md" beside the source. One run per article folder: a run asked for while
// one is going on the same folder joins it, hears its progress and gets its outcome, so two runs
// never write the meta and the Chinese file over each other. A run goes on to its end (and saves)
// whoever is still waiting for it. Everything between awaits runs on the UI thread; files are read
// and written off it.
class TranslationService {
public:
    static constexpr int kPrecedingTextLimit = 160;
    static constexpr int kSingleChunkLimit = 6000;
    static constexpr int kChunkLimit = 4000;

    explicit TranslationService(const AiService& ai, TranslationLimits limits = {});
    ~TranslationService();
    TranslationService(const TranslationService&) = delete;
    TranslationService& operator=(const TranslationService&) = delete;

    // Fails only when the source cannot be read or a translation file cannot be written; a
    // failed request only leaves its blocks untranslated. `onProgress` is called once before any
    // request and once after every chunk.
    [[nodiscard]] QCoro::Task<TranslationOutcome> translateArticle(QString articleFolder,
                                                                   QString articleTitle, AiConfig config,
                                                                   QString sourcePath,
                                                                   TranslationProgress onProgress);
    // The meta's Chinese title when it has one; else the title translated now (and saved into an
    // existing meta). Empty when it could not be translated.
    [[nodiscard]] QCoro::Task<QString> translateTitleOnly(QString articleFolder, QString articleTitle,
                                                          AiConfig config);

    // Block number to its trimmed, non-empty text, from "[[[n]]]" markers; a later marker of a
    // number wins, text before the first marker is ignored.
    static QMap<int, QString> parseNumberedBlocks(const QString& answer);
    // The cache key of a translatable block's text, in decimal.
    static QString blockKey(const QString& blockText);
    // The lengths grouped into chunks: all together up to 6000, else runs of at most 4000 (a
    // longer block alone). Each chunk lists indexes into `lengths`.
    static QList<QList<int>> groupChunks(const QList<int>& lengths);
    // The title's answer without one leading and one trailing run of quote marks.
    static QString stripTitleQuotes(const QString& answer);

    struct Run;

private:
    QCoro::Task<TranslationOutcome> runArticle(std::shared_ptr<Run> run);
    QCoro::Task<> worker(std::shared_ptr<Run> run);
    QCoro::Task<> titleWorker(std::shared_ptr<Run> run);
    QCoro::Task<QMap<int, QString>> translateChunkWithRetry(std::shared_ptr<Run> run, int chunkIndex);
    QCoro::Task<QString> translateTitleDirect(AiConfig config, QString title) const;
    QCoro::Task<> assembleAndSave(std::shared_ptr<Run> run, QString language);
    QCoro::Task<QString> resolveLanguage(std::shared_ptr<Run> run) const;
    QCoro::Task<QString> chat(AiConfig config, AiChatMessages messages) const;
    static void reportProgress(Run& run, int done);

    const AiService& ai_;
    TranslationLimits limits_;
    // The runs going on, by article folder.
    QHash<QString, std::shared_ptr<Run>> running_;
    // Expires with the service: a run that ends after it (its last file written) leaves no table.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
