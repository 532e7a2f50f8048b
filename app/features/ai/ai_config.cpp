/*
 * Maps the chat protocol to its stored text, label and defaults, and masks the key for display;
 * each choice tests for anthropic, so openaiCompatible is the fallback.
 */
#include "app/features/ai/ai_config.h"

using namespace Qt::StringLiterals;

QString aiProtocolWire(AiProtocol protocol)
{
    return protocol == AiProtocol::anthropic ? u"anthropic"_s : u"openai"_s;
}

QString aiProtocolLabel(AiProtocol protocol)
{
    return protocol == AiProtocol::anthropic ? u"Anthropic 兼容"_s : u"OpenAI 兼容"_s;
}

AiProtocol aiProtocolFromWire(const QString& wire)
{
    return wire == u"anthropic"_s ? AiProtocol::anthropic : AiProtocol::openaiCompatible;
}

QString AiConfig::defaultModelFor(AiProtocol protocol)
{
    return protocol == AiProtocol::anthropic ? u"claude-sonnet-4-5"_s : u"deepseek-flash"_s;
}

QString AiConfig::defaultBaseUrlFor(AiProtocol protocol)
{
    return protocol == AiProtocol::anthropic ? QStringLiteral(LUMORA_ANTHROPIC_API_URL)
                                             : QStringLiteral(LUMORA_DEEPSEEK_API_URL) + u"/v1"_s;
}

QString AiConfig::maskedKey() const
{
    // Trimmed first, so a key of spaces counts as unset. "abcde" shows as "...bcde", while "abcd"
    // shows only asterisks, as its last four characters would be the whole key.
    const QString key = apiKey.trimmed();
    if (key.isEmpty())
        return u"未配置"_s;
    if (key.size() > 4)
        return u"..."_s + key.right(4);
    return u"****"_s;
}
