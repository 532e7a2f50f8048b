#pragma once

#include "account/src/utils/user_facing_error.h"
#include "app/features/ai/ai_chat_stream.h"
#include "app/features/ai/ai_config.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

class QNetworkAccessManager;

// One message of a chat: "system", "user" or "assistant", and its text.
struct AiChatMessage {
    QString role;
    QString content;

    bool operator==(const AiChatMessage&) const = default;
};
using AiChatMessages = QList<AiChatMessage>;

// A chat request that failed; the message is the Chinese text for the user.
class AiRequestError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// What a connection test found, with the Chinese text for the user.
struct AiConnectionTestResult {
    bool success = false;
    QString message;

    bool operator==(const AiConnectionTestResult&) const = default;
};

// An answer split into its text and the follow-up questions of its suggestions block.
struct AiSuggestions {
    QString answer;
    QStringList suggestions;

    bool operator==(const AiSuggestions&) const = default;
};

// How long a request may wait for the response head; nothing limits a stream after that.
struct AiServiceLimits {
    std::chrono::milliseconds streamConnect{15000};
    std::chrono::milliseconds testConnect{10000};
};

// The one client of the user's chat service: the OpenAI-compatible chat-completions interface or
// the Anthropic messages interface, streamed as server-sent events, straight to the address the
// user chose with the user's key. The key is never logged; certificate errors are never ignored.
class AiService {
public:
    static constexpr int kOutlineBodyLimit = 12000;

    explicit AiService(QNetworkAccessManager& network, AiServiceLimits limits = {});

    // A stream of the answer's pieces; nothing is sent before it starts. An empty key, or an
    // address that is no http(s) URL, fails it at start without a request.
    // With `silenceLimit`, the stream fails once that long passes without a byte from the service.
    std::unique_ptr<AiChatStream>
    streamChat(const AiConfig& config, const AiChatMessages& messages, double temperature = 0.3,
               std::optional<std::chrono::milliseconds> silenceLimit = std::nullopt) const;
    // The whole answer ("" when the service sent no piece); throws AiRequestError.
    [[nodiscard]] QCoro::Task<QString>
    collectChat(AiConfig config, AiChatMessages messages,
                std::optional<std::chrono::milliseconds> silenceLimit = std::nullopt) const;
    // Explains `selectedText` of the article, with the text around it.
    std::unique_ptr<AiChatStream> streamExplainText(const AiConfig& config, const QString& articleTitle,
                                                    const QString& prefix, const QString& selectedText,
                                                    const QString& suffix) const;
    // Outlines the article (its body cut at kOutlineBodyLimit characters).
    std::unique_ptr<AiChatStream> streamArticleOutline(const AiConfig& config, const QString& articleTitle,
                                                       const QString& body) const;
    // Asks the service for a tiny answer; every failure of the request is a (false, message)
    // result. Throws AiRequestError only for an address that is no http(s) URL.
    [[nodiscard]] QCoro::Task<AiConnectionTestResult> testConnection(AiConfig config) const;

    static AiChatMessages explainMessages(const QString& articleTitle, const QString& prefix,
                                          const QString& selectedText, const QString& suffix);
    static AiChatMessages outlineMessages(const QString& articleTitle, const QString& body);
    // Removes the "<<<SUGGESTIONS>>>…<<<END>>>" blocks (and a block still arriving) from the answer.
    static AiSuggestions parseSuggestions(const QString& answer);
    // The full endpoint for a service root, a root with "/v1" or a full endpoint.
    static QString normalizeEndpoint(const QString& baseUrl, AiProtocol protocol);
    static nlohmann::ordered_json buildOpenAiBody(const AiChatMessages& messages, const QString& model,
                                                  std::optional<int> maxTokens = std::nullopt,
                                                  bool stream = true,
                                                  std::optional<double> temperature = std::nullopt);
    static nlohmann::ordered_json buildAnthropicBody(const AiChatMessages& messages, const QString& model,
                                                     std::optional<int> maxTokens = std::nullopt,
                                                     bool stream = true,
                                                     std::optional<double> temperature = std::nullopt);
    // The system messages' non-blank texts joined by a blank line, and the other messages.
    static std::pair<QString, AiChatMessages> splitSystemMessages(const AiChatMessages& messages);
    // "none" without a key, "..." and its last 4 characters when longer, else "****".
    static QString maskKey(const QString& apiKey);

private:
    QNetworkAccessManager& network_;
    AiServiceLimits limits_;
};
