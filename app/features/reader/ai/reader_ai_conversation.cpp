/*
 * Runs the question and answer rounds about one passage and keeps the shown messages and the
 * stored thread in step. A first explanation or a follow-up clears the previous round's state,
 * puts a blank answer into messages_ and starts a stream. Its pieces gather in answerBuffer_ and
 * are shown as they come, until the round finishes, fails or is stopped. An answer enters
 * currentThread_ only when it is not blank and its round finished or was stopped, and each later
 * change of the thread is pushed to persist_.
 */
#include "app/features/reader/ai/reader_ai_conversation.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/utf8.h"
#include "app/features/ai/ai_chat_stream.h"
#include "app/features/ai/ai_prompts.h"
#include "app/features/ai/ai_service.h"
#include "app/features/settings/settings_controller.h"

using namespace Qt::StringLiterals;

// request_ is declared before persist_, so it is already filled when persist_ takes the callback
// from it; swapping the two members would read it before it is built.
ReaderAiConversation::ReaderAiConversation(ReaderAiRequest request, ReaderAiDeps deps, QObject* parent)
    : AiSheetConversation(std::move(deps), parent)
    , request_(std::move(request))
    , persist_(request_.onThreadChanged)
{
    // A thread without messages does not become currentThread_, so startIfNeeded still asks for
    // the first explanation. Otherwise both lists start out with the same indexes, which
    // retryFailedRound relies on.
    if (request_.thread && !request_.thread->messages.isEmpty()) {
        currentThread_ = request_.thread;
        for (const AiMessage& message : std::as_const(currentThread_->messages))
            messages_.append({message.role, message.content});
    }
}

ReaderAiConversation::~ReaderAiConversation()
{
    // Closing here happens while this class's members still exist; they are gone by the time the
    // base destructor runs.
    close();
}

void ReaderAiConversation::startIfNeeded()
{
    if (open_ && !currentThread_ && configured())
        executeFirstRound();
}

void ReaderAiConversation::beginRound()
{
    busy_ = true;
    errorText_.reset();
    failedIndex_.reset();
    suggestions_.clear();
    answerBuffer_.clear();
}

void ReaderAiConversation::executeFirstRound()
{
    if (!open_ || !configured())
        return;
    beginRound();
    // The blank answer at index 0 is the slot onPiece fills; any earlier messages go.
    messages_ = {{AiRole::Assistant, QString()}};
    Q_EMIT changed();
    // busy_ is not checked in this method, so an older stream may still be running here.
    dropStream();
    listen(deps_.ai->streamExplainText(config(), request_.title, request_.prefix, request_.selectedText,
                                       request_.suffix),
           0, true);
}

void ReaderAiConversation::sendFollowUp(const QString& asked)
{
    const QString question = asked.trimmed();
    if (!open_ || question.isEmpty() || busy_ || !configured())
        return;
    beginRound();
    messages_.append({AiRole::User, question});
    messages_.append({AiRole::Assistant, QString()});
    Q_EMIT changed();
    // The question is stored as Partial before its answer exists, so it is kept even when the
    // round fails.
    appendThreadMessage(AiRole::User, question, false);
    Q_EMIT scrollToEnd();

    AiChatMessages chat{
        {u"system"_s, AiPrompts::buildExplainSystemPrompt(request_.title)},
        {u"user"_s, u"文章：《"_s + request_.title + u"》\n选中文本："_s + request_.selectedText}};
    appendHistory(chat, 0);
    // The question stands just before its blank answer: with an explanation, a question and the
    // blank, size 3 gives index 1. A retry starts again from there.
    const int questionIndex = static_cast<int>(messages_.size() - 2);
    dropStream();
    listen(deps_.ai->streamChat(config(), chat), questionIndex, false);
}

void ReaderAiConversation::listen(std::unique_ptr<AiChatStream> stream, int failedIndex, bool firstRound)
{
    roundFailedIndex_ = failedIndex;
    roundIsFirst_ = firstRound;
    // The order matters: each handler compares its own stream with stream_, so signals of a
    // replaced stream change nothing, and connecting before start() misses no early signal.
    stream_ = std::move(stream);
    AiChatStream* running = stream_.get();
    connect(running, &AiChatStream::piece, this, [this, running](const QString& piece) {
        if (running == stream_.get())
            onPiece(piece);
    });
    connect(running, &AiChatStream::failed, this, [this, running](const QString& message) {
        if (running == stream_.get())
            onFailed(message);
    });
    connect(running, &AiChatStream::finished, this, [this, running] {
        if (running == stream_.get())
            onFinished();
    });
    running->start();
}

int ReaderAiConversation::answerIndex() const
{
    return roundIsFirst_ ? 0 : static_cast<int>(messages_.size() - 1);
}

void ReaderAiConversation::onPiece(const QString& piece)
{
    answerBuffer_ += piece;
    if (!open_ || messages_.isEmpty())
        return;
    // The whole text so far is parsed again, not just the piece, because the split between answer
    // and suggestions can only be found in the joined text.
    messages_[answerIndex()].content = AiService::parseSuggestions(answerBuffer_).answer;
    Q_EMIT answerGrew();
    Q_EMIT scrollToEnd();
}

void ReaderAiConversation::onFailed(const QString& message)
{
    dropStream();
    if (!open_)
        return;
    busy_ = false;
    // Text that has already arrived stays visible but does not enter the thread.
    errorText_ = aiFailureText(message);
    failedIndex_ = roundFailedIndex_;
    Q_EMIT changed();
}

void ReaderAiConversation::onFinished()
{
    dropStream();
    if (!open_ || messages_.isEmpty())
        return;
    const AiSuggestions split = AiService::parseSuggestions(answerBuffer_);
    busy_ = false;
    // A stream that ends without an answer counts as a failure: the thread stays as it was and the
    // round can be retried.
    if (split.answer.trimmed().isEmpty()) {
        errorText_ = kEmptyAnswerText;
        failedIndex_ = roundFailedIndex_;
        Q_EMIT changed();
        return;
    }
    messages_[answerIndex()].content = split.answer;
    suggestions_ = split.suggestions;
    Q_EMIT changed();
    if (roundIsFirst_)
        landFirstExplanation(split.answer);
    else
        appendThreadMessage(AiRole::Assistant, split.answer, true);
    Q_EMIT scrollToEnd();
}

void ReaderAiConversation::landFirstExplanation(const QString& answer)
{
    if (answer.trimmed().isEmpty())
        return;
    const QDateTime now = deps_.clock->now();
    AiThread thread;
    // Explaining again keeps the thread's id, creation time and model, while its messages are
    // replaced by the one new answer.
    if (currentThread_) {
        thread.id = currentThread_->id;
        thread.createdAt = currentThread_->createdAt;
        thread.model = currentThread_->model;
    } else {
        thread.id = deps_.newThreadId();
        thread.createdAt = now;
        const QString model = deps_.settings->state().aiModel.trimmed();
        if (!model.isEmpty())
            thread.model = model;
    }
    thread.status = AiThreadStatus::Complete;
    thread.messages = {AiMessage{AiRole::Assistant, answer, now}};
    currentThread_ = thread;
    UnifiedLog::behavior(u"ai_thread_landed"_s,
                         {.output = nlohmann::ordered_json{{"threadId", utf8(thread.id)}, {"followUps", 0}}});
    persistCurrentThread();
}

void ReaderAiConversation::appendThreadMessage(AiRole role, const QString& text, bool complete)
{
    if (!currentThread_ || text.trimmed().isEmpty())
        return;
    const QDateTime now = deps_.clock->now();
    QList<AiMessage> messages = currentThread_->messages;
    messages.append(AiMessage{role, text, now});
    currentThread_ = currentThread_->copyWith(
        messages, complete ? AiThreadStatus::Complete : AiThreadStatus::Partial, now);
    persistCurrentThread();
}

void ReaderAiConversation::persistCurrentThread()
{
    if (currentThread_)
        persist_.push(*currentThread_);
}

void ReaderAiConversation::retryFailedRound()
{
    if (!open_ || !failedIndex_ || busy_)
        return;
    const int index = *failedIndex_;
    if (index == 0) {
        executeFirstRound();
        return;
    }
    if (index < 1 || index > messages_.size() - 1 || messages_[index].role != AiRole::User)
        return;
    const QString question = messages_[index].content;
    // After a failed first follow-up the question is at index 1 in both lists: messages_ is cut
    // from 3 entries to 1, and the thread from 2 to 1. Without these cuts sendFollowUp would add
    // the question a second time.
    messages_.remove(index, messages_.size() - index);
    errorText_.reset();
    failedIndex_.reset();
    if (currentThread_ && currentThread_->messages.size() > index) {
        currentThread_->messages = currentThread_->messages.mid(0, index);
        persistCurrentThread();
    }
    Q_EMIT changed();
    sendFollowUp(question);
}

void ReaderAiConversation::stopGenerating()
{
    dropStream();
    if (!open_)
        return;
    const AiSuggestions split = AiService::parseSuggestions(answerBuffer_);
    // A lone answer means the first explanation was stopped, which has to create the thread before
    // anything can be appended to it.
    const bool first = messages_.size() == 1 && messages_.first().role == AiRole::Assistant;
    busy_ = false;
    failedIndex_.reset();
    if (!split.answer.trimmed().isEmpty() && !messages_.isEmpty()) {
        messages_.last().content = split.answer;
        suggestions_ = split.suggestions;
        Q_EMIT changed();
        if (first)
            landFirstExplanation(split.answer);
        else
            appendThreadMessage(AiRole::Assistant, split.answer, true);
        return;
    }
    // Nothing arrived, so the blank slot goes; the thread has no entry for it and the indexes
    // would drift apart. After a first round this leaves messages_ empty.
    if (!messages_.isEmpty() && messages_.last().role == AiRole::Assistant &&
        messages_.last().content.trimmed().isEmpty())
        messages_.removeLast();
    Q_EMIT changed();
}

void ReaderAiConversation::settingsClosed()
{
    // A failed first round leaves its answer slot in messages_, so closing the settings does not
    // repeat it; that is left to retryFailedRound.
    if (open_ && configured() && messages_.isEmpty())
        executeFirstRound();
}
