/*
 * Keeps one article's annotations and streamed outline current for the inspector. A repository
 * change, a new article or a stored write leads to load(), which swaps in both lists together and
 * signals once. Writes share one route: the editor's task goes through runWrite(), which reloads
 * before telling the reader. The outline path reads the body in the background, then feeds stream
 * pieces into the text. Two counters, one for loads and one for outline requests, let a coroutine
 * that resumes late see that it was overtaken and stop.
 */
#include "app/features/desktop/inspector/desktop_inspector_state.h"

#include "account/src/async/background_work.h"
#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/features/ai/ai_chat_stream.h"
#include "app/features/ai/ai_service.h"
#include "app/features/library/annotation_editor.h"
#include "app/features/library/annotation_store.h"
#include "app/features/library/article_folder.h"
#include "app/features/library/article_repository.h"
#include "app/features/reader/ai/reader_ai_conversation.h"
#include "app/features/settings/settings_controller.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kInspectorTag = u"DesktopInspector"_s;

// The article's Markdown from its own folder; none when it has no body there.
std::optional<QString> readInspectorBody(const QString& dataDir, const QString& articleId)
{
    // No folder and a folder without content give the same empty result, which the caller reports
    // as a missing body rather than a read error.
    const std::optional<ArticleFolder> folder = ArticleFolder::of(dataDir, articleId);
    if (!folder || !folder->hasContent())
        return std::nullopt;
    return QString::fromUtf8(folder->readContent());
}

// A note write as whether it was stored.
QCoro::Task<bool> inspectorNoteStored(QCoro::Task<std::optional<ArticleNote>> adding)
{
    // Reduces the optional note to a bool so that adding a note can go through runWrite() like the
    // deletes. The task is taken by value, so this coroutine's frame owns it while waiting.
    const std::optional<ArticleNote> made = co_await std::move(adding);
    co_return made.has_value();
}

} // namespace

DesktopInspectorState::DesktopInspectorState(Article article, DesktopInspectorLinks links, QObject* parent)
    : QObject(parent)
    , article_(std::move(article))
    , links_(std::move(links))
{
    // Any library change reloads, whichever article it concerns. The members are used here, not
    // the parameters, which have been moved from.
    changes_.emplace(links_.repository->store(), [this](const LibraryChange&) { startLoad(); });
    connect(links_.settings, &Notifier::changed, this, &DesktopInspectorState::outlineUpdated);
    startLoad();
}

DesktopInspectorState::~DesktopInspectorState()
{
    // The subscription goes first: its callback captures this and would otherwise be able to start
    // a load during teardown.
    changes_.reset();
    dropStream();
}

QList<Highlight> DesktopInspectorState::explainedHighlights() const
{
    QList<Highlight> explained;
    for (const Highlight& highlight : highlights_)
        if (highlight.hasExplanation())
            explained.append(highlight);
    return explained;
}

bool DesktopInspectorState::hasAiKey() const
{
    return !links_.settings->state().aiApiKey.trimmed().isEmpty();
}

void DesktopInspectorState::setArticle(Article article)
{
    // Loads in flight are for the old article from here on, even if what follows lets them finish.
    article_ = std::move(article);
    ++loadsStarted_;
    dropStream();
    // A generateOutline() still reading the old article's body finds a different number when it
    // resumes and stops before it opens a stream.
    ++outlineRequests_;
    outline_.clear();
    generating_ = false;
    outlineError_.reset();
    Q_EMIT outlineUpdated();
    startLoad();
}

void DesktopInspectorState::startLoad()
{
    startDetached(load(), kInspectorTag);
}

QCoro::Task<> DesktopInspectorState::load()
{
    // Copied because article_ can be replaced while the reads below are suspended.
    const QString id = article_.id;
    const quint64 generation = ++loadsStarted_;
    try {
        QCoro::Task<QList<Highlight>> readingHighlights = links_.annotationStore->highlightsOf(id);
        QList<Highlight> highlights = co_await boundTo(this, std::move(readingHighlights));
        QCoro::Task<QList<ArticleNote>> readingNotes = links_.annotationStore->articleNotesOf(id);
        QList<ArticleNote> notes = co_await boundTo(this, std::move(readingNotes));
        // An overtaken load leaves without touching the lists or signalling. With load 3 waiting,
        // setArticle() raises the counter to 4 and its own load to 5, so load 3 ends here.
        if (generation != loadsStarted_ || id != article_.id)
            co_return;
        // Ascending by position, and highlights at the same position keep the store's order: A
        // 0.4, B 0.1, C 0.4 becomes B, A, C.
        std::stable_sort(highlights.begin(), highlights.end(),
                         [](const Highlight& a, const Highlight& b) { return a.percentage < b.percentage; });
        highlights_ = std::move(highlights);
        notes_ = std::move(notes);
    } catch (const OwnerGone&) {
        // The owner no longer exists, so this must leave before the code below touches a member.
        throw;
    } catch (const std::exception&) {
        // A failed load keeps the previous lists but still reaches the end, so the loading flag
        // clears and the view is told.
        logCaught(kInspectorTag, u"annotations load failed ("_s + id + u")"_s);
        if (generation != loadsStarted_)
            co_return;
    }
    loading_ = false;
    Q_EMIT annotationsUpdated();
}

AnnotationEdit DesktopInspectorState::annotationEdit(const QString& operation)
{
    return {.site = {.owner = this, .logTag = kInspectorTag, .toast = links_.toast},
            .operation = operation,
            .subject = article_.id,
            .failureText = kWriteFailedText};
}

QCoro::Task<bool> DesktopInspectorState::runWrite(QCoro::Task<bool> writing)
{
    // A write that was not stored ends here: no reload and no call to the reader.
    if (!co_await boundTo(this, std::move(writing)))
        co_return false;
    QCoro::Task<> reloading = load();
    co_await boundTo(this, std::move(reloading));
    links_.annotationsChanged();
    co_return true;
}

QCoro::Task<bool> DesktopInspectorState::addNote(QString text)
{
    const QString content = text.trimmed();
    // Text of spaces only is refused, and so is a second call while the first is still saving. The
    // flag is set before the first suspension, so two quick calls cannot both pass.
    if (content.isEmpty() || saving_)
        co_return false;
    saving_ = true;
    Q_EMIT annotationsUpdated();
    QCoro::Task<std::optional<ArticleNote>> adding =
        links_.annotations->addArticleNote(article_.id, content, annotationEdit(u"note add"_s));
    QCoro::Task<bool> writing = runWrite(inspectorNoteStored(std::move(adding)));
    // runWrite() includes the reload, so the saving flag stays up until that reload has ended, not
    // just until the note is stored.
    const bool stored = co_await boundTo(this, std::move(writing));
    saving_ = false;
    Q_EMIT annotationsUpdated();
    co_return stored;
}

QCoro::Task<bool> DesktopInspectorState::removeHighlight(QString highlightId)
{
    QCoro::Task<bool> removing =
        links_.annotations->removeHighlight(highlightId, annotationEdit(u"highlight delete"_s));
    QCoro::Task<bool> writing = runWrite(std::move(removing));
    const bool done = co_await boundTo(this, std::move(writing));
    co_return done;
}

QCoro::Task<bool> DesktopInspectorState::deleteNote(QString noteId)
{
    QCoro::Task<bool> deleting =
        links_.annotations->deleteArticleNote(noteId, annotationEdit(u"note delete"_s));
    QCoro::Task<bool> writing = runWrite(std::move(deleting));
    const bool done = co_await boundTo(this, std::move(writing));
    co_return done;
}

void DesktopInspectorState::jumpTo(const Highlight& highlight) const
{
    links_.jumpToPercent(highlight.percentage);
}

void DesktopInspectorState::showOutlineError(const QString& text)
{
    outlineError_ = text;
    Q_EMIT outlineUpdated();
}

QCoro::Task<> DesktopInspectorState::generateOutline()
{
    const QString key = links_.settings->state().aiApiKey.trimmed();
    if (key.isEmpty()) {
        links_.openAiSettings();
        co_return;
    }
    const Article article = article_;
    // Taken before the body check, so even a request refused there makes an older one stop.
    const quint64 request = ++outlineRequests_;
    if (!article.contentPath) {
        showOutlineError(kNoBodyText);
        co_return;
    }
    std::optional<QString> body;
    try {
        QCoro::Task<QString> resolving = links_.repository->dataDirResolver()();
        const QString dataDir = co_await boundTo(this, std::move(resolving));
        // The lambda captures copies only, because it runs away from this object's thread and must
        // not reach its members.
        QCoro::Task<std::optional<QString>> reading =
            runInBackground([dataDir, id = article.id] { return readInspectorBody(dataDir, id); });
        body = co_await boundTo(this, std::move(reading));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kInspectorTag, u"outline body unreadable ("_s + article.id + u")"_s);
        if (request == outlineRequests_)
            showOutlineError(kBodyUnreadableText);
        co_return;
    }
    // If request 2 began while request 1 was reading, the counter is 2 and request 1 stops here
    // instead of replacing the newer stream.
    if (request != outlineRequests_)
        co_return;
    if (!body) {
        showOutlineError(kNoBodyText);
        co_return;
    }

    // The earlier outline is dropped only once a body is in hand, so a failed read shows its error
    // and leaves the old text in place.
    dropStream();
    generating_ = true;
    outlineError_.reset();
    outline_.clear();
    Q_EMIT outlineUpdated();

    AiConfig config = links_.settings->state().aiConfig();
    // The settings are read again after the waits, but the trimmed key checked at the start is the
    // one used.
    config.apiKey = key;
    stream_ = links_.ai->streamArticleOutline(config, article.title, *body);
    AiChatStream* running = stream_.get();
    // All three signals are connected before start(), so nothing the stream sends early is lost.
    connect(running, &AiChatStream::piece, this, [this](const QString& piece) {
        outline_ += piece;
        Q_EMIT outlineUpdated();
    });
    // Pieces received before the failure stay in the outline, next to the error.
    connect(running, &AiChatStream::failed, this, [this](const QString& message) {
        generating_ = false;
        outlineError_ = aiFailureText(message);
        Q_EMIT outlineUpdated();
    });
    connect(running, &AiChatStream::finished, this, [this] {
        generating_ = false;
        Q_EMIT outlineUpdated();
    });
    running->start();
}

QCoro::Task<bool> DesktopInspectorState::saveOutlineAsNote()
{
    const QString text = outline_.trimmed();
    if (text.isEmpty())
        co_return false;
    const QString content = kOutlineNoteHeading + u'\n' + text;
    QCoro::Task<std::optional<ArticleNote>> adding =
        links_.annotations->addArticleNote(article_.id, content, annotationEdit(u"outline note add"_s));
    QCoro::Task<bool> writing = runWrite(inspectorNoteStored(std::move(adding)));
    const bool stored = co_await boundTo(this, std::move(writing));
    // Only success is told here; a failed write is reported through the annotation edit.
    if (stored)
        links_.toast(kOutlineSavedText);
    co_return stored;
}

void DesktopInspectorState::dropStream()
{
    if (!stream_)
        return;
    // Cancelling sends no further signal; the stream may be inside one of its own slots.
    stream_->cancel();
    // release() leaves the pointer null, so calling this twice is harmless, and a new stream can
    // be assigned without deleting the old one on the spot.
    stream_.release()->deleteLater();
}
