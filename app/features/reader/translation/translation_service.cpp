/*
 * Translates an article's Markdown into Chinese through a chat model and stores the result so that
 * an interrupted run can be continued. A run reads the source into keyed blocks, takes over stored
 * translations if the source is unchanged, and sends the rest in numbered chunks from two workers,
 * with the title beside them. If blocks are still missing the partial cache is saved; otherwise
 * the Chinese text is put together and written before its meta. All this passes through one shared
 * Run per article folder, which later callers join instead of starting another.
 */
#include "app/features/reader/translation/translation_service.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "app/features/reader/page/reader_files.h"
#include "app/features/reader/translation/language_detector.h"
#include "app/features/reader/translation/markdown_block_splitter.h"
#include "app/features/reader/translation/stable_hash.h"
#include "app/features/reader/translation/translation_store.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QSet>
#include <QStringList>
#include <exception>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

const QString kTranslationTag = u"Translation"_s;

// The [[[n]]] marker of the last rule ties three places together: this prompt, the numbering in
// translateChunkWithRetry and the pattern in parseNumberedBlocks. Changing one alone leaves
// answers that cannot be assigned to their blocks.
const QString kChunkSystemPrompt =
    u"你是专业的文章翻译引擎，把输入的 Markdown 块从原文语言翻译成简体中文。\n"
    u"规则：\n"
    u"1. 只翻译，不解释、不评论、不添加任何前言、总结或译者注；\n"
    u"2. 保持 Markdown 结构原样：标题级数、列表符号与缩进、加粗斜体、引用标记、表格竖线；\n"
    u"3. 行内代码 `x`、代码片段、URL、图片语法 ![alt](url) 一字不改；链接 [文字](url) 只译链接文字；\n"
    u"4. 人名、产品名、技术术语保留英文原名，必要时首次出现处以括号附中文释义；\n"
    u"5. 译文是自然的简体中文，符合中文表达习惯，不逐词直译；\n"
    u"6. 输入中的 [[[n]]] 编号标记必须原样保留，编号顺序不变，一块不丢、一块不合并。"_s;

const QString kTitleSystemPrompt =
    u"你是一个专业的内容翻译助手。请将用户提供的文章标题翻译为通顺、优美、地道的中文。"
    u"直接返回翻译后的中文标题文本，严禁包含任何引号、标点包裹、解释、前缀或后缀。"_s;

// The source as one run sees it: its blocks with their keys, read off the UI thread.
struct TranslationSource {
    QString text;
    // `blocks` and `keys` run in parallel: index i in one belongs to index i in the other.
    // `occurrences` is shorter when some blocks are copied unchanged.
    QList<MarkdownBlock> blocks;
    // Per block: its key, or empty for a block that is copied unchanged.
    QStringList keys;
    // The keys of the translatable blocks in order, repeats included.
    QStringList occurrences;
    // The hash of the whole text as decimal digits. Any change to the source changes it in
    // practice, and the stored translations are then not reused.
    QString fingerprint;
};

// For a paragraph, a code fence and the same paragraph again, `keys` is k, empty, k and
// `occurrences` is k, k. The total is therefore 2, although only one block has to be sent.
TranslationSource readTranslationSource(const QString& sourcePath)
{
    TranslationSource source;
    source.text = QString::fromUtf8(readReaderFile(sourcePath));
    source.blocks = MarkdownBlockSplitter::split(source.text);
    for (const MarkdownBlock& block : std::as_const(source.blocks)) {
        const QString key = block.translatable ? TranslationService::blockKey(block.text) : QString();
        source.keys.append(key);
        if (!key.isEmpty())
            source.occurrences.append(key);
    }
    source.fingerprint = QString::number(stableHash(source.text));
    return source;
}

} // namespace

// A block still to be translated, listed once however often its text occurs. `precedingText` is
// the end of the translatable block before it, given to the model as context.
struct TranslationPendingBlock {
    QString key;
    QString text;
    QString precedingText;
};

// The state of one run, shared by its driver, its workers and the callers waiting for it. The
// workers interleave at their awaits, so whatever they change here is visible to the other at its
// next step.
struct TranslationService::Run {
    QString folder;
    QString title;
    AiConfig config;
    QString sourcePath;
    QList<TranslationProgress> listeners;
    // Empty until the first report; a caller that joins later is given this value at once.
    std::optional<std::pair<int, int>> lastProgress;
    QPromise<TranslationOutcome> promise;

    TranslationSource source;
    std::optional<TranslationMeta> loadedMeta;
    // Chinese text by block key, starting with what was stored and growing with each answered
    // chunk. It is saved even if the run stays incomplete.
    QMap<QString, QString> cache;
    QSet<QString> failed;
    QString workingTitle;
    // Why the last failed chunk request failed, as the chat client told the user.
    QString requestFailure;
    QList<TranslationPendingBlock> pending;
    // Each chunk is a list of indices into `pending`, and `cursor` is the next chunk that no
    // worker has taken.
    QList<QList<int>> chunks;
    int cursor = 0;

    int total() const { return int(source.occurrences.size()); }
    // Counts occurrences and not distinct keys, so a repeated block, once translated, adds one for
    // each place it stands in and the count can reach total().
    int countCached() const
    {
        int done = 0;
        for (const QString& key : source.occurrences)
            done += cache.contains(key) ? 1 : 0;
        return done;
    }
};

TranslationService::TranslationService(const AiService& ai, TranslationLimits limits)
    : ai_(ai)
    , limits_(limits)
{}

TranslationService::~TranslationService() = default;

QString TranslationService::blockKey(const QString& blockText)
{
    // The prefix is part of every stored key: with another one, no cached block would be found
    // again and whole articles would be sent anew.
    const QString keyed = u"1"_s + QChar(0) + blockText;
    return QString::number(stableHash(keyed));
}

// A block's text reaches from the end of its marker to the start of the next. "Hi [[[1]]] A
// [[[3]]] C" gives 1: A and 3: C; text before the first marker is dropped. A marker with nothing
// after it leaves no entry, so its block counts as missing, and of two filled blocks with the same
// number the later one stays.
QMap<int, QString> TranslationService::parseNumberedBlocks(const QString& answer)
{
    static const QRegularExpression marker(u"\\[\\[\\[(\\d+)\\]\\]\\]"_s);
    QMap<int, QString> blocks;
    std::optional<int> number;
    qsizetype textStart = 0;
    const auto store = [&](qsizetype textEnd) {
        if (!number)
            return;
        const QString text = answer.mid(textStart, textEnd - textStart).trimmed();
        if (!text.isEmpty())
            blocks.insert(*number, text);
    };
    QRegularExpressionMatchIterator it = marker.globalMatch(answer);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        store(match.capturedStart());
        bool ok = false;
        const int parsed = match.captured(1).toInt(&ok);
        // Digits too large for an int leave no number, and store() then discards the text after
        // that marker instead of adding it to the block before.
        number = ok ? std::optional<int>(parsed) : std::nullopt;
        textStart = match.capturedEnd();
    }
    // The last block has no marker after it, so the end of the answer closes it.
    store(answer.size());
    return blocks;
}

// Puts block indices, in order, into chunks. A short article goes out as one chunk; otherwise
// blocks are added until the next would pass kChunkLimit. If that were 100, lengths 60, 30, 50 and
// 120 would give [0, 1], [2] and [3]. A block is never split, so one longer than the limit makes a
// chunk of its own.
QList<QList<int>> TranslationService::groupChunks(const QList<int>& lengths)
{
    qint64 sum = 0;
    for (const int length : lengths)
        sum += length;
    QList<QList<int>> chunks;
    if (lengths.isEmpty())
        return chunks;
    if (sum <= kSingleChunkLimit) {
        QList<int> all;
        for (int i = 0; i < lengths.size(); ++i)
            all.append(i);
        chunks.append(all);
        return chunks;
    }
    QList<int> current;
    qint64 currentSum = 0;
    for (int i = 0; i < lengths.size(); ++i) {
        // The test for an empty chunk keeps an oversized block from first pushing out a chunk with
        // nothing in it.
        if (!current.isEmpty() && currentSum + lengths[i] > kChunkLimit) {
            chunks.append(current);
            current.clear();
            currentSum = 0;
        }
        current.append(i);
        currentSum += lengths[i];
    }
    chunks.append(current);
    return chunks;
}

// Takes quotation marks off both ends and leaves those inside: “标题” becomes 标题. An answer made of
// quotation marks alone becomes empty, which translateTitleDirect handles.
QString TranslationService::stripTitleQuotes(const QString& answer)
{
    static const QRegularExpression quotes(u"^([\"“‘「『]+)|([\"”’」』]+)$"_s);
    QString stripped = answer.trimmed();
    stripped.replace(quotes, QString());
    return stripped;
}

QCoro::Task<QString> TranslationService::chat(AiConfig config, AiChatMessages messages) const
{
    const std::optional<std::chrono::milliseconds> silence = limits_.silence;
    QCoro::Task<QString> asking = ai_.collectChat(std::move(config), std::move(messages), silence);
    const QString answer = co_await std::move(asking);
    co_return answer;
}

// Starts a run for the folder or joins the one already going. A joining caller's title, settings
// and source path are not used: the run keeps those it was started with, and both callers get the
// same outcome.
QCoro::Task<TranslationOutcome> TranslationService::translateArticle(QString articleFolder,
                                                                     QString articleTitle, AiConfig config,
                                                                     QString sourcePath,
                                                                     TranslationProgress onProgress)
{
    std::shared_ptr<Run> run = running_.value(articleFolder);
    if (run) {
        if (onProgress) {
            run->listeners.append(onProgress);
            // Without this a joining caller would show no progress until the next chunk is done.
            if (run->lastProgress)
                onProgress(run->lastProgress->first, run->lastProgress->second);
        }
    } else {
        run = std::make_shared<Run>();
        run->folder = articleFolder;
        run->title = articleTitle;
        run->config = std::move(config);
        run->sourcePath = std::move(sourcePath);
        if (onProgress)
            run->listeners.append(onProgress);
        run->promise.start();
        // Entered before the driver starts, since the driver looks for this entry when it ends,
        // and a caller arriving meanwhile must find the run.
        running_.insert(articleFolder, run);
        // The run goes on to its end whoever waits for it, and leaves the table when done.
        auto drive = [](TranslationService* self, std::weak_ptr<bool> alive,
                        std::shared_ptr<Run> driven) -> QCoro::Task<> {
            try {
                QCoro::Task<TranslationOutcome> running = self->runArticle(driven);
                const TranslationOutcome outcome = co_await std::move(running);
                driven->promise.addResult(outcome);
            } catch (...) {
                // Handed on through the promise, so the failure reaches the callers waiting on the
                // future rather than ending in the detached task.
                driven->promise.setException(std::current_exception());
            }
            driven->promise.finish();
            // The service may be gone by the time the run ends, and then `self` must not be used.
            // The comparison makes sure that a driver removes only its own run from the table.
            if (!alive.expired() && self->running_.value(driven->folder) == driven)
                self->running_.remove(driven->folder);
        };
        // The driver gets what it needs as arguments, which are copied into the coroutine.
        // Captures would belong to the lambda object, which is gone when this block ends while the
        // coroutine may still be suspended.
        startDetached(drive(this, alive_, run), kTranslationTag);
    }
    // Callers wait on the future of the shared promise and not on the driver, so a caller that
    // stops waiting does not stop the run.
    QFuture<TranslationOutcome> ending = run->promise.future();
    const TranslationOutcome outcome = co_await ending;
    co_return outcome;
}

void TranslationService::reportProgress(Run& run, int done)
{
    const int total = run.total();
    // Stored before the listeners are called, so one that joins during the calls is given the
    // current numbers.
    run.lastProgress = std::make_pair(done, total);
    // A listener may add another (a run joined from a progress update); iterate over a copy.
    const QList<TranslationProgress> listeners = run.listeners;
    for (const TranslationProgress& listener : listeners)
        listener(done, total);
}

// Reads the source, matches it with the stored meta, translates what is missing and saves. Request
// failures do not end the run: they show as keys in `failed`. Exceptions from reading or saving
// leave through the driver to the callers.
QCoro::Task<TranslationOutcome> TranslationService::runArticle(std::shared_ptr<Run> run)
{
    const QString sourcePath = run->sourcePath;
    QCoro::Task<TranslationSource> reading =
        runInBackground([sourcePath] { return readTranslationSource(sourcePath); });
    TranslationSource source = co_await std::move(reading);
    run->source = std::move(source);
    const int total = run->total();
    if (total == 0)
        co_return TranslationOutcome::nothingToDo();

    QCoro::Task<std::optional<TranslationMeta>> loading = TranslationStore::load(run->folder);
    const std::optional<TranslationMeta> loadedMeta = co_await std::move(loading);
    run->loadedMeta = loadedMeta;
    const TranslationMeta meta = run->loadedMeta.value_or(TranslationMeta());
    // Stored translations and title are taken over only for an unchanged source. After a change
    // both start empty, while the language in `loadedMeta` is still used by resolveLanguage.
    if (meta.srcHash == run->source.fingerprint) {
        run->cache = meta.blocks;
        run->workingTitle = meta.translatedTitle;
    }

    QSet<QString> seen;
    QString preceding;
    for (int i = 0; i < run->source.blocks.size(); ++i) {
        const QString& key = run->source.keys[i];
        if (key.isEmpty())
            continue;
        const QString& text = run->source.blocks[i].text;
        // `seen` keeps a repeated block from being sent twice; its other places are filled from
        // the cache by the shared key.
        if (!run->cache.contains(key) && !seen.contains(key)) {
            seen.insert(key);
            run->pending.append({key, text, preceding});
        }
        // Updated for cached blocks too, so the context is the translatable text that really
        // stands before the block in the article, cut to its last kPrecedingTextLimit code units.
        preceding = text.size() > kPrecedingTextLimit ? text.right(kPrecedingTextLimit) : text;
    }
    reportProgress(*run, total - int(run->pending.size()));

    if (!run->pending.isEmpty()) {
        QList<int> lengths;
        for (const TranslationPendingBlock& block : std::as_const(run->pending))
            lengths.append(int(block.text.size()));
        run->chunks = groupChunks(lengths);
        // Tasks start at once: two chunk workers and the title beside them.
        QCoro::Task<> first = worker(run);
        QCoro::Task<> second = worker(run);
        QCoro::Task<> title = titleWorker(run);
        // The three tasks are already running, so awaiting them one after another does not put
        // them in sequence; it only makes sure that all have ended before the result is judged.
        co_await std::move(first);
        co_await std::move(second);
        co_await std::move(title);
        // Saves the partial cache under the current fingerprint, so that the next run finds it
        // valid and sends only the missing blocks. The Chinese text is not written, because it
        // would have gaps.
        if (!run->failed.isEmpty()) {
            QCoro::Task<QString> resolving = resolveLanguage(run);
            const QString language = co_await std::move(resolving);
            const TranslationMeta saved = meta.copyWith({.language = language,
                                                         .srcHash = run->source.fingerprint,
                                                         .model = run->config.model,
                                                         .translatedTitle = run->workingTitle,
                                                         .blocks = run->cache});
            QCoro::Task<> saving = TranslationStore::save(run->folder, saved);
            co_await std::move(saving);
            co_return TranslationOutcome::incomplete(
                total, int(run->failed.size()),
                run->requestFailure.isEmpty() ? TranslationOutcome::kBlocksLeftOut : run->requestFailure);
        }
    } else if (run->workingTitle.isEmpty() && !run->title.trimmed().isEmpty()) {
        // Every block was cached, so no workers ran and only the title is still to be asked for. A
        // failure here leaves it empty and does not keep the text from being saved.
        QCoro::Task<QString> titling = translateTitleDirect(run->config, run->title);
        const QString title = co_await std::move(titling);
        run->workingTitle = title;
    }

    QCoro::Task<QString> resolving = resolveLanguage(run);
    const QString language = co_await std::move(resolving);
    QCoro::Task<> saving = assembleAndSave(run, language);
    co_await std::move(saving);
    co_return TranslationOutcome::success(total);
}

// Two of these run side by side and draw chunks from the shared cursor until none is left, so a
// slow chunk holds up only one of them.
QCoro::Task<> TranslationService::worker(std::shared_ptr<Run> run)
{
    while (run->cursor < run->chunks.size()) {
        // Taken before any await, so no chunk is sent by two workers.
        const int chunkIndex = run->cursor++;
        QCoro::Task<QMap<int, QString>> translating = translateChunkWithRetry(run, chunkIndex);
        const QMap<int, QString> answers = co_await std::move(translating);
        const QList<int>& chunk = run->chunks[chunkIndex];
        // Markers count from 1 within the chunk: in a chunk [4, 5] marker 2 belongs to pending[5].
        // A number without an answer puts its block among the failed ones.
        for (int n = 1; n <= chunk.size(); ++n) {
            const TranslationPendingBlock& block = run->pending[chunk[n - 1]];
            const auto found = answers.constFind(n);
            if (found != answers.constEnd())
                run->cache.insert(block.key, *found);
            else
                run->failed.insert(block.key);
        }
        reportProgress(*run, run->countCached());
    }
}

QCoro::Task<> TranslationService::titleWorker(std::shared_ptr<Run> run)
{
    // Nothing is asked when the stored title was taken over or the article has none.
    if (!run->workingTitle.isEmpty() || run->title.trimmed().isEmpty())
        co_return;
    QCoro::Task<QString> titling = translateTitleDirect(run->config, run->title);
    const QString title = co_await std::move(titling);
    // A failed title request keeps what the run had.
    if (!title.isEmpty())
        run->workingTitle = title;
}

// Sends a chunk at most twice and returns what came back, which may be incomplete or empty;
// worker() decides from the gaps. Failed requests are caught here, so one bad chunk does not stop
// the others.
QCoro::Task<QMap<int, QString>> TranslationService::translateChunkWithRetry(std::shared_ptr<Run> run,
                                                                            int chunkIndex)
{
    const QList<int> chunk = run->chunks[chunkIndex];
    AiChatMessages messages;
    {
        QString user;
        const QString title = run->title.trimmed();
        if (!title.isEmpty())
            user += u"文章标题：《"_s + title + u"》（仅供理解语境）\n"_s;
        // Only the first block needs the text before it as context, so just one such passage is
        // sent per chunk.
        const QString& preceding = run->pending[chunk.first()].precedingText;
        if (!preceding.trimmed().isEmpty())
            user += u"上文末尾（仅供理解语境，勿翻译勿输出）：…"_s + preceding + u"\n"_s;
        for (int n = 1; n <= chunk.size(); ++n)
            user += u"[[["_s + QString::number(n) + u"]]]\n"_s + run->pending[chunk[n - 1]].text + u"\n\n"_s;
        messages = {{u"system"_s, kChunkSystemPrompt}, {u"user"_s, user}};
    }
    QMap<int, QString> result;
    const auto complete = [&result, size = int(chunk.size())] {
        for (int n = 1; n <= size; ++n) {
            if (!result.contains(n))
                return false;
        }
        return true;
    };
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            QCoro::Task<QString> asking = chat(run->config, messages);
            const QString answer = co_await std::move(asking);
            const QMap<int, QString> parsed = parseNumberedBlocks(answer);
            for (auto it = parsed.cbegin(); it != parsed.cend(); ++it) {
                // The model may invent numbers; one outside the chunk would belong to no block.
                // Results of both attempts add up: numbers 1 and 3 from the first and 2 from the
                // second complete a chunk of three. A number answered twice keeps the later text.
                if (it.key() >= 1 && it.key() <= chunk.size())
                    result.insert(it.key(), it.value());
            }
        } catch (const UserFacingError& error) {
            // The service logged the details; the user hears why if the blocks stay missing.
            run->requestFailure = error.message();
        } catch (const std::exception&) {
            // The second attempt follows at once.
        }
        // A complete first answer saves the second request. Otherwise the whole chunk is sent
        // again, not just its missing blocks.
        if (complete())
            break;
    }
    co_return result;
}

// An empty result means a blank title or a failed request. If the model answers with nothing
// usable the source title is returned instead, so that callers store it as the title and do not
// ask again.
QCoro::Task<QString> TranslationService::translateTitleDirect(AiConfig config, QString title) const
{
    const QString trimmed = title.trimmed();
    if (trimmed.isEmpty())
        co_return QString();
    const AiChatMessages messages{{u"system"_s, kTitleSystemPrompt}, {u"user"_s, trimmed}};
    QString answer;
    try {
        QCoro::Task<QString> asking = chat(std::move(config), messages);
        answer = co_await std::move(asking);
    } catch (const std::exception&) {
        // The AI stream said why in its own log line.
        co_return QString();
    }
    const QString stripped = stripTitleQuotes(answer);
    co_return stripped.isEmpty() ? trimmed : stripped;
}

QCoro::Task<QString> TranslationService::resolveLanguage(std::shared_ptr<Run> run) const
{
    // A stored language wins over detection, also when the source has changed since.
    if (run->loadedMeta && !run->loadedMeta->language.isEmpty())
        co_return run->loadedMeta->language;
    // The background task works on its own copy of the text and does not touch the run from
    // another thread.
    const QString text = run->source.text;
    QCoro::Task<QString> detecting =
        runInBackground([text] { return articleLanguageName(LanguageDetector::detect(text)); });
    const QString language = co_await std::move(detecting);
    co_return language;
}

// Joins the blocks with one blank line between them, whatever number the source had, and takes
// unchanged blocks from the source and the others from the cache. It needs a cache without gaps: a
// missing key would leave an empty block.
QCoro::Task<> TranslationService::assembleAndSave(std::shared_ptr<Run> run, QString language)
{
    QString zh;
    for (int i = 0; i < run->source.blocks.size(); ++i) {
        if (i > 0)
            zh += u"\n\n"_s;
        const QString& key = run->source.keys[i];
        zh += key.isEmpty() ? run->source.blocks[i].text : run->cache.value(key);
    }
    zh += u"\n"_s;
    // Written before the meta, so an exception here leaves the stored meta as it was.
    QCoro::Task<> writing = TranslationStore::writeZh(run->folder, zh);
    co_await std::move(writing);
    // Read again: the reader may have changed the preferred view meanwhile.
    QCoro::Task<std::optional<TranslationMeta>> loading = TranslationStore::load(run->folder);
    const std::optional<TranslationMeta> current = co_await std::move(loading);
    const TranslationMeta saved = current.value_or(TranslationMeta())
                                      .copyWith({.language = language,
                                                 .srcHash = run->source.fingerprint,
                                                 .model = run->config.model,
                                                 .translatedTitle = run->workingTitle,
                                                 .blocks = run->cache});
    QCoro::Task<> saving = TranslationStore::save(run->folder, saved);
    co_await std::move(saving);
}

// Gets a title without a run. A stored one is returned with no request; a new one is saved only
// when the article has a meta, since a title alone creates none, but is returned either way.
QCoro::Task<QString> TranslationService::translateTitleOnly(QString articleFolder, QString articleTitle,
                                                            AiConfig config)
{
    QCoro::Task<std::optional<TranslationMeta>> loading = TranslationStore::load(articleFolder);
    const std::optional<TranslationMeta> meta = co_await std::move(loading);
    if (meta && !meta->translatedTitle.isEmpty())
        co_return meta->translatedTitle;
    QCoro::Task<QString> titling = translateTitleDirect(std::move(config), articleTitle);
    const QString title = co_await std::move(titling);
    if (!title.isEmpty() && meta) {
        QCoro::Task<> saving =
            TranslationStore::save(articleFolder, meta->copyWith({.translatedTitle = title}));
        co_await std::move(saving);
    }
    co_return title;
}
