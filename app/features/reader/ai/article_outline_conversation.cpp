/*
 * Runs a chat whose first message is the outline and whose later ones are questions with their
 * answers. executeOutline() and sendFollowUp() append or set a blank answer, announce it, and hand
 * a new stream to listen(), which fills that answer as pieces arrive. Handlers compare their own
 * stream with `stream_` first, so one that has been replaced no longer touches the messages.
 * Saving a note runs beside this in a detached coroutine and has its own two flags.
 */
#include "app/features/reader/ai/article_outline_conversation.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "app/features/ai/ai_chat_stream.h"
#include "app/features/ai/ai_prompts.h"
#include "app/features/ai/ai_service.h"
#include "app/features/library/annotation_enums.h"
#include "app/features/settings/settings_controller.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace {

const QString kOutlineTag = u"ArticleOutlineSheet"_s;

} // namespace

ArticleOutlineConversation::ArticleOutlineConversation(ArticleOutlineRequest request, ReaderAiDeps deps,
                                                       QObject* parent)
    : AiSheetConversation(std::move(deps), parent)
    , request_(std::move(request))
{
    // A cached outline becomes the first message, which makes startIfNeeded() skip the request;
    // one of blanks alone leaves the list empty, so the outline is generated.
    if (request_.cachedOutline && !request_.cachedOutline->trimmed().isEmpty())
        messages_ = {{AiRole::Assistant, request_.cachedOutline->trimmed()}};
}

ArticleOutlineConversation::~ArticleOutlineConversation()
{
    close();
}

void ArticleOutlineConversation::startIfNeeded()
{
    if (open_ && messages_.isEmpty() && configured())
        executeOutline();
}

void ArticleOutlineConversation::settingsClosed()
{
    startIfNeeded();
}

void ArticleOutlineConversation::executeOutline()
{
    if (!open_ || !configured())
        return;
    streaming_ = true;
    error_.reset();
    replyBuffer_.clear();
    messages_ = {{AiRole::Assistant, QString()}};
    Q_EMIT changed();
    dropStream();
    listen(deps_.ai->streamArticleOutline(config(), request_.title, request_.markdown), true);
}

void ArticleOutlineConversation::sendFollowUp(const QString& asked)
{
    const QString question = asked.trimmed();
    // The test for an empty list also protects `messages_.first()` below, which supplies the
    // outline as background.
    if (!open_ || question.isEmpty() || streaming_ || !configured() || messages_.isEmpty())
        return;
    streaming_ = true;
    error_.reset();
    replyBuffer_.clear();
    messages_.append({AiRole::User, question});
    messages_.append({AiRole::Assistant, QString()});
    Q_EMIT changed();
    Q_EMIT scrollToEnd();

    AiChatMessages chat{
        {u"system"_s, AiPrompts::buildOutlineSystemPrompt(request_.title)},
        {u"user"_s, u"文章：《"_s + request_.title + u"》\n文章脉络背景：\n"_s + messages_.first().content}};
    appendHistory(chat, 1);
    dropStream();
    listen(deps_.ai->streamChat(config(), chat), false);
}

void ArticleOutlineConversation::listen(std::unique_ptr<AiChatStream> stream, bool outline)
{
    stream_ = std::move(stream);
    AiChatStream* running = stream_.get();
    connect(running, &AiChatStream::piece, this, [this, running, outline](const QString& piece) {
        if (running != stream_.get())
            return;
        // The buffer holds the whole reply so far and replaces the message text each time. With
        // outline, question and answer shown, an outline stream writes to message 0 and a
        // follow-up to message 2.
        replyBuffer_ += piece;
        if (!open_ || messages_.isEmpty())
            return;
        (outline ? messages_.first() : messages_.last()).content = replyBuffer_;
        Q_EMIT answerGrew();
        Q_EMIT scrollToEnd();
    });
    connect(running, &AiChatStream::failed, this, [this, running](const QString& message) {
        if (running != stream_.get())
            return;
        dropStream();
        if (!open_)
            return;
        streaming_ = false;
        // Pieces that arrived before the failure stay in their message; the error is kept apart
        // from them.
        error_ = aiFailureText(message);
        Q_EMIT changed();
    });
    connect(running, &AiChatStream::finished, this, [this, running, outline] {
        if (running != stream_.get())
            return;
        dropStream();
        if (!open_ || messages_.isEmpty())
            return;
        // Trimmed only at the end, since a piece may end in a space that the next one needs: "a "
        // and "b" must show as "a b".
        const QString text = replyBuffer_.trimmed();
        streaming_ = false;
        (outline ? messages_.first() : messages_.last()).content = text;
        Q_EMIT changed();
        if (outline && request_.onOutlineGenerated)
            request_.onOutlineGenerated(text);
        Q_EMIT scrollToEnd();
    });
    // Started last, when `stream_` is set and the handlers are connected, so that even a signal
    // sent at once is taken.
    running->start();
}

// Keeps the text received so far and sets no error. A stopped outline is not passed to
// onOutlineGenerated, which is called from the finished handler alone.
void ArticleOutlineConversation::stop()
{
    dropStream();
    if (!open_ || !streaming_)
        return;
    streaming_ = false;
    Q_EMIT changed();
}

void ArticleOutlineConversation::saveAsNote(const QString& content)
{
    const QString text = content.trimmed();
    // Both flags belong to the conversation, not to one answer: while a note is being stored, and
    // after one was, no other answer is accepted.
    if (!open_ || text.isEmpty() || savedAsNote_ || savingNote_ || !request_.onSaveAsNote)
        return;
    savingNote_ = true;
    Q_EMIT changed();
    startDetached(storeNote(text), kOutlineTag);
}

QCoro::Task<> ArticleOutlineConversation::storeNote(QString text)
{
    // The conversation may be destroyed while the note is being stored, so after the await its
    // members are reached only through this pointer.
    QPointer<ArticleOutlineConversation> self(this);
    QCoro::Task<bool> storing = request_.onSaveAsNote(std::move(text));
    bool stored = false;
    try {
        stored = co_await std::move(storing);
    } catch (const OwnerGone&) {
        stored = false;
    }
    if (!self || !self->open_)
        co_return;
    self->savingNote_ = false;
    // When the result is false, both flags end up false and the answer can be saved again.
    self->savedAsNote_ = stored;
    Q_EMIT self->changed();
}
