// The reader's side of the AI assistant and the outline: conversations stored on the passage's
// highlight (or on a query anchor made for it), and the body the outline reads.

#include "app/features/reader/ai/reader_assistant.h"

#include "account/src/async/background_work.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/features/library/article_folder.h"
#include "app/features/reader/reader_host.h"
#include "app/features/reader/selection/reader_highlights.h"

#include <QDir>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kAiTag = u"Reader"_s;

// The article's body from its own folder; "" when it cannot be read.
QString readOutlineBody(const QString& articleFolder, const QString& articleId)
{
    try {
        // The data directory lies two levels above the article's folder: "/a/b/c" gives "/a". cdUp
        // fails when there is no such parent, and the body then counts as empty.
        QDir dataDir(articleFolder);
        if (!dataDir.cdUp() || !dataDir.cdUp())
            return QString();
        const ArticleFolder folder(dataDir.absolutePath(), articleId);
        // A throw while reading ends in the handler below, so the caller gets an empty body
        // instead of an exception.
        return QString::fromUtf8(folder.readContent());
    } catch (const std::exception&) {
        logCaught(kAiTag, u"outline body unreadable: "_s, {.level = LogLevel::Warn});
        return QString();
    }
}

} // namespace

ReaderAssistant::ReaderAssistant(ReaderHost& host)
    : host_(host)
{}

// The arguments are taken by value because the coroutine still needs them after it has been
// suspended.
QCoro::Task<QString> ReaderAssistant::persistAiThread(std::optional<SelectionData> selection,
                                                      std::optional<QString> highlightId, AiThread thread)
{
    std::optional<QString> target = std::move(highlightId);
    // A given highlight wins; the selection is used only without one.
    if (!target && selection) {
        QCoro::Task<std::optional<QString>> ensuring = host_.highlights().ensureQueryAnchor(*selection);
        target = co_await boundTo(this, std::move(ensuring));
    }
    // Checked after the wait, since the reader may have begun to close meanwhile. It also covers a
    // call with neither a highlight nor a selection.
    if (!target || host_.closing())
        throw std::runtime_error("no highlight holds the AI thread");
    const QDateTime now = host_.services().clock->now();
    QCoro::Task<bool> changing = host_.highlights().mutate(
        *target,
        [thread, now](const Highlight& highlight) -> std::optional<Highlight> {
            QList<AiThread> threads = highlight.aiThreads;
            // Removing before appending keeps one entry per id and moves the stored thread to the
            // end: storing t2 into t1, t2, t3 gives t1, t3, t2.
            threads.removeIf([&](const AiThread& entry) { return entry.id == thread.id; });
            threads.append(thread);
            return highlight.copyWith({.updatedAt = now, .aiThreads = threads});
        },
        std::nullopt);
    const bool stored = co_await boundTo(this, std::move(changing));
    // Throwing here tells the caller of the failure and keeps the log entry below for threads that
    // were stored. That entry holds ids and a message count, not the conversation's text.
    if (!stored)
        throw std::runtime_error("the AI thread was not stored");
    UnifiedLog::behavior(u"ai_thread_persist"_s,
                         {.input = nlohmann::ordered_json{{"articleId", utf8(host_.currentArticle().id)},
                                                          {"highlightId", utf8(*target)},
                                                          {"threadId", utf8(thread.id)},
                                                          {"messages", thread.messages.size()}}});
    const QString id = *target;
    co_return id;
}

QCoro::Task<QString> ReaderAssistant::outlineMarkdownBody()
{
    // A content path on either the current article or the reader's configured one is enough;
    // without both, the disk is not touched.
    if (!host_.currentArticle().contentPath && !host_.config().article.contentPath)
        co_return QString();
    // Folder and id are copied here so that the background work uses its own strings and does not
    // reach into host_ from another thread.
    const QString folder = host_.preparedPage().articleFolder;
    const QString articleId = host_.currentArticle().id;
    // QDir takes an empty path as the working directory, so going on would look for the article in
    // an unrelated place.
    if (folder.isEmpty())
        co_return QString();
    QCoro::Task<QString> reading =
        runInBackground([folder, articleId] { return readOutlineBody(folder, articleId); });
    QString body = co_await boundTo(this, std::move(reading));
    co_return body;
}
