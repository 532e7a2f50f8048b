/*
 * Turns the user's settings and a list of messages into a chat request, either streamed or as a
 * short connection test. Both paths trim the key, resolve the endpoint and model with the same
 * helpers, and pick the body builder by protocol. streamChat hands the finished request to an
 * AiChatStream, which the caller starts; collectChat drives such a stream to its end as a
 * coroutine. testConnection posts by itself and turns the reply into a result. The static helpers
 * keep no state, and the service itself holds just the network manager reference and the limits.
 */
#include "app/features/ai/ai_service.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/utf8.h"
#include "app/features/ai/ai_http.h"
#include "app/features/ai/ai_prompts.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroSignal>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

using namespace Qt::StringLiterals;
using nlohmann::ordered_json;

namespace {

const QString kAiServiceTag = u"AiService"_s;
const QString kSuggestionsOpen = u"<<<SUGGESTIONS>>>"_s;

// Starting from an explicit array makes an empty message list serialize as [] and not as null.
ordered_json aiMessagesJson(const AiChatMessages& messages)
{
    ordered_json list = ordered_json::array();
    for (const AiChatMessage& message : messages)
        list.push_back({{"role", utf8(message.role)}, {"content", utf8(message.content)}});
    return list;
}

// A model of spaces counts as unset and falls back to the protocol's default.
QString aiEffectiveModel(const AiConfig& config)
{
    const QString model = config.model.trimmed();
    return model.isEmpty() ? AiConfig::defaultModelFor(config.protocol) : model;
}

// Chat and connection test both take their address from here, so a passed test speaks for the
// endpoint the chat will use.
QString aiEffectiveEndpoint(const AiConfig& config)
{
    const QString address = config.baseUrl.trimmed();
    return AiService::normalizeEndpoint(
        address.isEmpty() ? AiConfig::defaultBaseUrlFor(config.protocol) : address, config.protocol);
}

// Fails a reply that has not brought its response head within `limit`.
class AiHeadDeadline : public QObject {
public:
    AiHeadDeadline(QNetworkReply* reply, std::chrono::milliseconds limit)
        : reply_(reply)
    {
        timer_.setSingleShot(true);
        // fired_ is set before abort(), because aborting finishes the reply and can resume the
        // coroutine waiting on it, which then reads fired() to tell a timeout from other network
        // errors.
        connect(&timer_, &QTimer::timeout, this, [this] {
            fired_ = true;
            if (reply_)
                reply_->abort();
        });
        // The first headers end the countdown, so a slow body is not cut off by this deadline.
        connect(reply, &QNetworkReply::metaDataChanged, this, [this] { timer_.stop(); });
        connect(reply, &QNetworkReply::requestSent, this, [this] { sent_ = true; });
        timer_.start(limit);
    }

    bool fired() const { return fired_; }
    bool sent() const { return sent_; }

private:
    // A guarded pointer, so a timeout after the reply is gone aborts nothing.
    QPointer<QNetworkReply> reply_;
    QTimer timer_;
    bool fired_ = false;
    bool sent_ = false;
};

// Deletion waits for the event loop, since the coroutine that owns the reply may be resumed from
// one of the reply's own signals.
struct AiReplyLater {
    void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

} // namespace

AiService::AiService(QNetworkAccessManager& network, AiServiceLimits limits)
    : network_(network)
    , limits_(limits)
{}

// Setup problems come back as a stream that fails, not as an exception or a null pointer, so
// callers handle them the same way as a network failure. The key is checked before the address, so
// with both wrong the user hears about the key.
std::unique_ptr<AiChatStream>
AiService::streamChat(const AiConfig& config, const AiChatMessages& messages, double temperature,
                      std::optional<std::chrono::milliseconds> silenceLimit) const
{
    const QString key = config.apiKey.trimmed();
    if (key.isEmpty())
        return AiChatStream::failing(u"未配置 API Key"_s);
    const QString endpoint = aiEffectiveEndpoint(config);
    QString problem;
    const std::optional<QUrl> url = aiEndpointUrl(endpoint, &problem);
    if (!url)
        return AiChatStream::failing(problem);
    const QString model = aiEffectiveModel(config);
    // No token limit is passed: the OpenAI body then leaves the field out, while the Anthropic
    // body fills in 8192.
    const ordered_json body = config.protocol == AiProtocol::anthropic
                                  ? buildAnthropicBody(messages, model, std::nullopt, true, temperature)
                                  : buildOpenAiBody(messages, model, std::nullopt, true, temperature);
    AiChatRequest request{key,
                          *url,
                          model,
                          config.protocol,
                          QByteArray::fromStdString(body.dump()),
                          static_cast<int>(messages.size()),
                          limits_.streamConnect,
                          silenceLimit};
    return std::make_unique<AiChatStream>(network_, std::move(request));
}

// Config and messages are taken by value because the coroutine may outlive the caller's arguments.
// The stream lives in the coroutine's frame until the answer is complete.
QCoro::Task<QString> AiService::collectChat(AiConfig config, AiChatMessages messages,
                                            std::optional<std::chrono::milliseconds> silenceLimit) const
{
    std::unique_ptr<AiChatStream> stream = streamChat(config, messages, 0.2, silenceLimit);
    // Text and failure are shared between this frame and the slots, so they stay valid for as long
    // as either side needs them.
    auto text = std::make_shared<QString>();
    auto failure = std::make_shared<std::optional<QString>>();
    QObject::connect(stream.get(), &AiChatStream::piece, stream.get(),
                     [text](const QString& piece) { *text += piece; });
    QObject::connect(stream.get(), &AiChatStream::failed, stream.get(),
                     [failure](const QString& message) { *failure = message; });
    // The wait for the end is set up before start(), so an end signalled during start() is not
    // missed.
    auto ended = qCoro(stream.get(), &AiChatStream::ended);
    stream->start();
    co_await std::move(ended);
    // A failure discards the pieces that arrived before it; the caller gets either the whole
    // answer or the exception.
    if (*failure)
        throw AiRequestError(**failure);
    const QString answer = *text;
    co_return answer;
}

std::unique_ptr<AiChatStream> AiService::streamExplainText(const AiConfig& config,
                                                           const QString& articleTitle, const QString& prefix,
                                                           const QString& selectedText,
                                                           const QString& suffix) const
{
    return streamChat(config, explainMessages(articleTitle, prefix, selectedText, suffix));
}

std::unique_ptr<AiChatStream> AiService::streamArticleOutline(const AiConfig& config,
                                                              const QString& articleTitle,
                                                              const QString& body) const
{
    // The outline runs at 0.2, below the default of 0.3 that explanations use, for steadier
    // wording.
    return streamChat(config, outlineMessages(articleTitle, body), 0.2);
}

AiChatMessages AiService::explainMessages(const QString& articleTitle, const QString& prefix,
                                          const QString& selectedText, const QString& suffix)
{
    QString user;
    const QString title = articleTitle.trimmed();
    if (!title.isEmpty())
        user += u"文章：《"_s + title + u"》\n"_s;
    const QString before = prefix.trimmed();
    const QString after = suffix.trimmed();
    // One non-blank side is enough for the context line. The selection sits in brackets between
    // both sides to show where it belongs, and is repeated on its own below.
    if (!before.isEmpty() || !after.isEmpty())
        user += u"前后语境：..."_s + before + u"【"_s + selectedText + u"】"_s + after + u"...\n"_s;
    user += u"选中文本：\n"_s + selectedText + u"\n"_s;
    return {{u"system"_s, AiPrompts::buildExplainSystemPrompt(articleTitle)}, {u"user"_s, user}};
}

AiChatMessages AiService::outlineMessages(const QString& articleTitle, const QString& body)
{
    QString text = body.trimmed();
    // A body of exactly 12000 characters passes whole; one of 12001 is cut and gets a note telling
    // the model the text is incomplete. The note spells out the number, so it must change along
    // with kOutlineBodyLimit.
    if (text.size() > kOutlineBodyLimit)
        text = text.left(kOutlineBodyLimit) + u"\n\n[注：正文已执行12000字符安全截断]"_s;
    QString user;
    const QString title = articleTitle.trimmed();
    if (!title.isEmpty())
        user += u"文章标题：《"_s + title + u"》\n"_s;
    user += u"文章正文内容：\n"_s + text + u"\n"_s;
    return {{u"system"_s, AiPrompts::buildOutlineSystemPrompt(articleTitle)}, {u"user"_s, user}};
}

// A missing key is an ordinary result, but a malformed address throws, so callers need to handle
// both.
QCoro::Task<AiConnectionTestResult> AiService::testConnection(AiConfig config) const
{
    const QString key = config.apiKey.trimmed();
    if (key.isEmpty())
        co_return AiConnectionTestResult{false, u"请先输入 API Key"_s};
    const QString endpoint = aiEffectiveEndpoint(config);
    QString problem;
    const std::optional<QUrl> url = aiEndpointUrl(endpoint, &problem);
    if (!url)
        throw AiRequestError(problem);
    const QString model = aiEffectiveModel(config);
    const AiChatMessages hello{{u"user"_s, u"Hi"_s}};
    // The test asks for at most 8 or 5 tokens in a single, unstreamed reply to keep it quick and
    // cheap.
    const ordered_json body = config.protocol == AiProtocol::anthropic
                                  ? buildAnthropicBody(hello, model, 8, false)
                                  : buildOpenAiBody(hello, model, 5, false);
    const QNetworkRequest request = aiNetworkRequest(*url, key, config.protocol, /*acceptEventStream=*/false);
    std::unique_ptr<QNetworkReply, AiReplyLater> reply(
        network_.post(request, QByteArray::fromStdString(body.dump())));
    // Declared after the reply, so it is destroyed first and its timer cannot outlast the reply's
    // owner.
    const AiHeadDeadline deadline(reply.get(), limits_.testConnect);
    co_await reply.get();

    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The status decides, not reply->error(): Qt also reports an error for answers such as 401,
    // yet those have a status and are explained further down. No status means no response head
    // came, by timeout or network failure.
    if (!status.isValid()) {
        const QString reason = aiNetworkFailureReason(reply->error(), deadline.fired(), limits_.testConnect);
        UnifiedLog::warn(kAiServiceTag, u"connection test: no answer: "_s + reason);
        co_return AiConnectionTestResult{
            false, aiFailureSentence(aiNetworkFailureCause(reply->error(), deadline.fired()))};
    }
    const int code = status.toInt();
    const QByteArray answer = reply->isOpen() ? reply->readAll() : QByteArray();
    // Other codes, even 204, take the failure path. A 200 still has to be something other than a
    // web page, as a sign-in page can answer with 200 too.
    if (code == 200) {
        const QString contentType = reply->header(QNetworkRequest::ContentTypeHeader).toString();
        if (!aiAnswerIsWebPage(contentType, answer))
            co_return AiConnectionTestResult{true, u"连接成功！模型响应正常。"_s};
        UnifiedLog::warn(kAiServiceTag,
                         u"connection test: a web page instead of an answer, content-type="_s + contentType);
        co_return AiConnectionTestResult{false, aiFailureSentence(AiFailureCause::webPage)};
    }
    // A service may quote the key in its error text, so the key is masked before the text is
    // logged or classified.
    const QString text = aiStatusErrorText(code, answer).replace(key, AiService::maskKey(key));
    UnifiedLog::warn(kAiServiceTag,
                     u"connection test: status="_s + QString::number(code) + u" error="_s + text);
    co_return AiConnectionTestResult{false, aiFailureSentence(aiStatusFailureCause(code, text))};
}

AiSuggestions AiService::parseSuggestions(const QString& answer)
{
    // The lazy match ends each block at its nearest end marker, and the option lets a block span
    // several lines.
    static const QRegularExpression block(u"<<<SUGGESTIONS>>>(.*?)<<<END>>>"_s,
                                          QRegularExpression::DotMatchesEverythingOption);
    // Models tend to number their questions: "1. 为什么" becomes "为什么".
    static const QRegularExpression numbering(u"^[0-9\\.、\\-\\s]+"_s);
    const QRegularExpressionMatch first = block.match(answer);
    if (!first.hasMatch()) {
        // While an answer is still streaming, the block may be open but not closed. Cutting at the
        // opening marker keeps half-written suggestions off the screen.
        const qsizetype opened = answer.indexOf(kSuggestionsOpen);
        return {(opened >= 0 ? answer.left(opened) : answer).trimmed(), {}};
    }
    QString text = answer;
    // Every complete block leaves the text, but questions are read from the first one alone.
    text.remove(block);
    QStringList suggestions;
    const QStringList items = first.captured(1).split(u'|');
    for (const QString& item : items) {
        QString question = item.trimmed();
        question.remove(numbering);
        // The prompt asks for one or two questions of up to 14 characters. The limits here are
        // looser: 25 characters pass, 26 are dropped, and reading stops at three questions.
        if (question.isEmpty() || question.size() > 25)
            continue;
        suggestions.append(question);
        if (suggestions.size() == 3)
            break;
    }
    return {text.trimmed(), suggestions};
}

// One trailing slash is dropped first, so "/v1/" and "/v1" give the same result. For Anthropic, a
// bare root gains "/v1/messages" and a root ending in "/v1" gains "/messages". For the OpenAI form
// "/v1" is never added, so a service that needs it must have it in its base address, as the Kimi
// preset does. A full endpoint comes back unchanged, which makes a second call harmless.
QString AiService::normalizeEndpoint(const QString& baseUrl, AiProtocol protocol)
{
    QString address = baseUrl.trimmed();
    if (address.endsWith(u'/'))
        address.chop(1);
    if (protocol == AiProtocol::anthropic) {
        if (address.endsWith(u"/messages"_s))
            return address;
        if (address.endsWith(u"/v1"_s))
            return address + u"/messages"_s;
        return address + u"/v1/messages"_s;
    }
    if (address.endsWith(u"/chat/completions"_s))
        return address;
    return address + u"/chat/completions"_s;
}

// Temperature and token limit are left out when unset, so the service applies its own defaults.
ordered_json AiService::buildOpenAiBody(const AiChatMessages& messages, const QString& model,
                                        std::optional<int> maxTokens, bool stream,
                                        std::optional<double> temperature)
{
    ordered_json body;
    body["model"] = utf8(model);
    body["messages"] = aiMessagesJson(messages);
    body["stream"] = stream;
    if (temperature)
        body["temperature"] = *temperature;
    if (maxTokens)
        body["max_tokens"] = *maxTokens;
    return body;
}

// The Anthropic interface takes the system text as a field of its own and requires max_tokens, so
// system messages are split off and a limit is always written.
ordered_json AiService::buildAnthropicBody(const AiChatMessages& messages, const QString& model,
                                           std::optional<int> maxTokens, bool stream,
                                           std::optional<double> temperature)
{
    const auto [system, rest] = splitSystemMessages(messages);
    ordered_json body;
    body["model"] = utf8(model);
    body["max_tokens"] = maxTokens.value_or(8192);
    body["stream"] = stream;
    if (temperature)
        body["temperature"] = *temperature;
    if (!system.isEmpty())
        body["system"] = utf8(system);
    body["messages"] = aiMessagesJson(rest);
    return body;
}

// Order is kept on both sides. System texts "A", " " and "B" give "A", a blank line and "B"; the
// other messages pass through untrimmed.
std::pair<QString, AiChatMessages> AiService::splitSystemMessages(const AiChatMessages& messages)
{
    QStringList system;
    AiChatMessages rest;
    for (const AiChatMessage& message : messages) {
        if (message.role == u"system"_s) {
            const QString text = message.content.trimmed();
            if (!text.isEmpty())
                system.append(text);
        } else {
            rest.append(message);
        }
    }
    return {system.join(u"\n\n"_s), rest};
}

// "abcdef" becomes "...cdef"; a key of four characters or fewer shows none of them.
QString AiService::maskKey(const QString& apiKey)
{
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        return u"none"_s;
    if (key.size() > 4)
        return u"..."_s + key.right(4);
    return u"****"_s;
}
