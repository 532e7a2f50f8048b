/*
 * Posts one chat request and turns the streamed response into text signals followed by a closing
 * one. The reply's signals drive it: the head gives the status, each chunk goes either to the
 * error body or through the line reader and event parser, and the end of the reply settles what
 * the events left open. One timer guards the wait for the head, another the silence between bytes.
 * Success, failure and cancellation leave the running state before the reply is dropped, and the
 * data, time-out and completion handlers check that state first.
 */
#include "app/features/ai/ai_chat_stream.h"

#include "account/src/log/caught_exception.h"
#include "account/src/log/log_url.h"
#include "account/src/log/unified_log.h"
#include "app/features/ai/ai_http.h"
#include "app/features/ai/ai_service.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace Qt::StringLiterals;

namespace {

const QString kAiStreamTag = u"AiService"_s;
// The web page check looks at 16 bytes after trimming, so 64 leaves room for 48 bytes of leading
// white space.
constexpr qsizetype kAnswerStartBytes = 64;

} // namespace

// This constructor is private, so std::make_unique could not call it.
std::unique_ptr<AiChatStream> AiChatStream::failing(QString failure)
{
    return std::unique_ptr<AiChatStream>(new AiChatStream(std::move(failure)));
}

// network_ stays null here, so start() has to branch off before send(), which dereferences it.
AiChatStream::AiChatStream(QString failure)
    : setupFailure_(std::move(failure))
{}

AiChatStream::AiChatStream(QNetworkAccessManager& network, AiChatRequest request)
    : network_(&network)
    , request_(std::move(request))
{
    headTimer_.setSingleShot(true);
    connect(&headTimer_, &QTimer::timeout, this, &AiChatStream::onHeadTimeout);
    silenceTimer_.setSingleShot(true);
    connect(&silenceTimer_, &QTimer::timeout, this, &AiChatStream::onSilence);
}

// The reply belongs to the network manager, not to this object, so without this the request would
// go on after the stream is gone.
AiChatStream::~AiChatStream()
{
    dropReply();
}

void AiChatStream::start()
{
    if (state_ != State::idle)
        return;
    state_ = State::running;
    if (setupFailure_) {
        // Queued, so that a listener connected right after start() hears it too.
        QTimer::singleShot(0, this, [this] { fail(*setupFailure_); });
        return;
    }
    send();
}

void AiChatStream::cancel()
{
    if (state_ == State::running)
        state_ = State::ended;
    dropReply();
}

void AiChatStream::send()
{
    stopwatch_.start();
    UnifiedLog::info(kAiStreamTag, u"ai_explain_request: url="_s +
                                       urlWithoutCredentials(request_.endpoint.toString()) + u" model="_s +
                                       request_.model + u" protocol="_s + aiProtocolWire(request_.protocol) +
                                       u" key="_s + AiService::maskKey(request_.apiKey) + u" msgCount="_s +
                                       QString::number(request_.messageCount));
    const QNetworkRequest request =
        aiNetworkRequest(request_.endpoint, request_.apiKey, request_.protocol, /*acceptEventStream=*/true);
    QNetworkReply* reply = network_->post(request, request_.body);
    // Held in a QPointer, which turns null if the reply is deleted elsewhere; the handlers test it
    // before use.
    reply_ = reply;
    connect(reply, &QNetworkReply::requestSent, this, [this] { requestSent_ = true; });
    // Qt runs slots in the order they were connected. The silence timer is therefore restarted
    // before the handler runs, and a handler that ends the stream has the last word in stopping
    // it.
    connect(reply, &QNetworkReply::metaDataChanged, this, &AiChatStream::heardFromService);
    connect(reply, &QNetworkReply::metaDataChanged, this, &AiChatStream::onHead);
    connect(reply, &QNetworkReply::readyRead, this, &AiChatStream::heardFromService);
    connect(reply, &QNetworkReply::readyRead, this, &AiChatStream::onData);
    connect(reply, &QNetworkReply::finished, this, &AiChatStream::onFinished);
    headTimer_.start(request_.connectLimit);
    // Starts the silence limit at sending, so it also covers the wait for the first byte. If it is
    // shorter than connectLimit, onSilence() ends the request before the head timer does.
    heardFromService();
}

void AiChatStream::heardFromService()
{
    // Starting a running QTimer restarts it, so the time counts from the latest sign of life.
    // Without a limit the timer never runs, which is why onSilence() may dereference silenceLimit.
    if (request_.silenceLimit && state_ == State::running)
        silenceTimer_.start(*request_.silenceLimit);
}

void AiChatStream::onSilence()
{
    if (state_ != State::running || !reply_)
        return;
    UnifiedLog::warn(kAiStreamTag, u"ai_explain_failure: no byte for "_s +
                                       QString::number(request_.silenceLimit->count()) + u" ms"_s);
    fail(u"AI 服务长时间没有回应，请稍后再试"_s);
}

void AiChatStream::onHead()
{
    if (headSeen_ || !reply_)
        return;
    // The attribute is invalid until an HTTP response head is there. Returning without setting
    // headSeen_ lets a later signal try again.
    const QVariant status = reply_->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    headSeen_ = true;
    headTimer_.stop();
    status_ = status.toInt();
    contentType_ = reply_->header(QNetworkRequest::ContentTypeHeader).toString();
}

void AiChatStream::onHeadTimeout()
{
    if (state_ != State::running || headSeen_ || !reply_)
        return;
    // Set before the abort because abort() emits finished at once, and onFinished() reads this
    // flag within that call. A listener may destroy the stream there, so nothing may touch the
    // object afterwards.
    timedOut_ = true;
    // Aborting finishes the reply, which reports the time-out.
    reply_->abort();
}

void AiChatStream::onData()
{
    if (state_ != State::running || !reply_)
        return;
    // Covers data being announced before the head was recorded. If there is still no status, the
    // bytes stay unread in the reply for the next call.
    onHead();
    if (!headSeen_)
        return;
    const QByteArray bytes = reply_->readAll();
    // An error body is gathered whole and judged in onFinished(), since a single chunk may hold
    // only part of its JSON.
    if (status_ != 200) {
        errorBody_ += bytes;
        return;
    }
    // Chunks of 40 and 50 bytes add 40 and then 24; later ones add nothing.
    if (answerStart_.size() < kAnswerStartBytes)
        answerStart_ += bytes.left(kAnswerStartBytes - answerStart_.size());
    QStringList lines;
    try {
        lines = lines_.feed(bytes);
    } catch (const AiSseDecodeError&) {
        fail(u"AI 回复的文字编码有误（不是有效的 UTF-8）"_s);
        return;
    }
    // The lines are in a local list, so when handleLine() returns false the loop can leave without
    // touching a stream that may already be destroyed.
    for (const QString& line : std::as_const(lines)) {
        if (!handleLine(line))
            return;
    }
}

bool AiChatStream::handleLine(const QString& line)
{
    if (line.isEmpty() || line.startsWith(u':') || !line.startsWith(u"data:"_s))
        return true;
    // Cuts the five characters of "data:"; trimming makes the space after the colon optional.
    // Other fields, such as "event:", were passed over above.
    const QString data = line.mid(5).trimmed();
    AiSseEvent event;
    try {
        event = request_.protocol == AiProtocol::anthropic ? parseAnthropicSseData(data)
                                                           : parseOpenAiSseData(data);
    } catch (const AiSseParseError&) {
        // A line that cannot be parsed costs only itself, and the answer goes on with the next
        // one.
        logCaught(u"AiService"_s, u"SSE parse warning: "_s, {.level = LogLevel::Warn});
        return true;
    }
    // An error is checked before the end mark and the text, so an event carrying several of them
    // counts as a failure.
    if (event.error) {
        UnifiedLog::warn(kAiStreamTag,
                         u"ai_explain_failure: stream error event "_s + withoutKey(*event.error));
        fail(aiFailureSentence(aiStreamErrorCause(*event.error)));
        return false;
    }
    if (event.end) {
        succeed(QString());
        return false;
    }
    if (!event.piece)
        return true;
    // Counted before the signal, because a listener may destroy the stream. The count is in UTF-16
    // units, so most emoji add at least two.
    chars_ += event.piece->size();
    const QPointer<AiChatStream> alive(this);
    Q_EMIT piece(*event.piece);
    return alive && state_ == State::running;
}

void AiChatStream::onFinished()
{
    if (state_ != State::running || !reply_)
        return;
    headTimer_.stop();
    // The last bytes may still be unread, and handling them can end or destroy the stream. The
    // outcome is judged only if it survives that still running.
    const QPointer<AiChatStream> alive(this);
    onData();
    if (!alive || state_ != State::running || !reply_)
        return;
    const QNetworkReply::NetworkError error = reply_->error();
    // No HTTP status arrived at all, so only the network error can explain the failure.
    // requestSent_ affects nothing but the wording of the log.
    if (!headSeen_) {
        const QString reason = aiNetworkFailureReason(error, timedOut_, request_.connectLimit);
        const QString logged = reason + u" ("_s + QString::number(static_cast<int>(error)) + u")"_s;
        UnifiedLog::warn(kAiStreamTag, (requestSent_ ? u"ai_explain_failure: send request failed "_s
                                                     : u"ai_explain_failure: connect failed "_s) +
                                           logged);
        fail(aiFailureSentence(aiNetworkFailureCause(error, timedOut_)));
        return;
    }
    if (status_ != 200) {
        const QString text = aiStatusErrorText(status_, errorBody_);
        UnifiedLog::warn(kAiStreamTag, u"ai_explain_failure: status="_s + QString::number(status_) +
                                           u" error="_s + withoutKey(text));
        fail(aiFailureSentence(aiStatusFailureCause(status_, text)));
        return;
    }
    // The head came, then the connection broke before the answer's end.
    if (error != QNetworkReply::NoError && error < QNetworkReply::ContentAccessDenied) {
        // The time-out flag is passed as false because the head timer stops once the head is seen.
        // Qt numbers its connection and proxy errors below ContentAccessDenied, which is how the
        // test above picks them out.
        const QString reason = aiNetworkFailureReason(error, false, request_.connectLimit);
        UnifiedLog::warn(kAiStreamTag, u"ai_explain_failure: stream broken "_s + reason);
        fail(aiFailureSentence(AiFailureCause::offline));
        return;
    }
    // A sign-in page or a site's home page answers 200 too; retrying cannot help there.
    if (chars_ == 0 && aiAnswerIsWebPage(contentType_, answerStart_)) {
        UnifiedLog::warn(kAiStreamTag,
                         u"ai_explain_failure: a web page instead of an answer, content-type="_s +
                             contentType_);
        fail(aiFailureSentence(AiFailureCause::webPage));
        return;
    }
    // finish() can still report bad text, so success has to wait for it.
    try {
        lines_.finish();
    } catch (const AiSseDecodeError&) {
        fail(u"AI 回复的文字编码有误（不是有效的 UTF-8）"_s);
        return;
    }
    // The suffix marks in the log an answer that closed without an explicit end event.
    succeed(u" (stream end)"_s);
}

QString AiChatStream::withoutKey(QString text) const
{
    // A service may echo the key in its error text.
    return text.replace(request_.apiKey, AiService::maskKey(request_.apiKey));
}

void AiChatStream::succeed(const QString& suffix)
{
    UnifiedLog::info(kAiStreamTag, u"ai_explain_success: durationMs="_s +
                                       QString::number(stopwatch_.elapsed()) + u" chars="_s +
                                       QString::number(chars_) + suffix);
    // The state changes and the reply goes before any signal, so a listener finds isRunning()
    // false and may delete the stream; the guard then prevents the second signal from a dead
    // object.
    state_ = State::ended;
    // Nothing after the end is read: the connection goes.
    dropReply();
    const QPointer<AiChatStream> alive(this);
    Q_EMIT finished();
    if (alive)
        Q_EMIT ended();
}

void AiChatStream::fail(const QString& message)
{
    state_ = State::ended;
    dropReply();
    const QPointer<AiChatStream> alive(this);
    Q_EMIT failed(message);
    if (alive)
        Q_EMIT ended();
}

void AiChatStream::dropReply()
{
    headTimer_.stop();
    silenceTimer_.stop();
    if (!reply_)
        return;
    // abort() emits finished synchronously, so the pointer is cleared and the signals are
    // disconnected first; otherwise onFinished() would be entered again from here. Deletion is
    // deferred because this can run inside one of the reply's own signals.
    QNetworkReply* reply = reply_;
    reply_ = nullptr;
    reply->disconnect(this);
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
}
