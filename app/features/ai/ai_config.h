#pragma once

#include <QString>

// The wire protocol of the user's chat service.
enum class AiProtocol { openaiCompatible, anthropic };

// "openai" or "anthropic", as stored in the preferences.
QString aiProtocolWire(AiProtocol protocol);
// "OpenAI 兼容" or "Anthropic 兼容".
QString aiProtocolLabel(AiProtocol protocol);
// The protocol whose wire text equals `wire` exactly; any other text gives openaiCompatible.
AiProtocol aiProtocolFromWire(const QString& wire);

// The user's chat-service settings: key, address, model and protocol.
struct AiConfig {
    QString apiKey;
    QString baseUrl;
    QString model;
    AiProtocol protocol = AiProtocol::openaiCompatible;

    static QString defaultModelFor(AiProtocol protocol);
    static QString defaultBaseUrlFor(AiProtocol protocol);

    // "未配置" without a key, "..." and its last 4 characters when longer, else "****".
    QString maskedKey() const;

    bool operator==(const AiConfig&) const = default;
};
