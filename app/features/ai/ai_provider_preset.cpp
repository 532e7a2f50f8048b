/*
 * Holds the fixed table of one-click chat services and finds an entry by its address. Both lookups
 * go through aiPresetAt and differ only in what they return when nothing matches.
 */
#include "app/features/ai/ai_provider_preset.h"

using namespace Qt::StringLiterals;

namespace {

// The comparison is exact once outer spaces are gone: a preset address with a slash added at its
// end counts as custom. The returned pointer stays valid because the list is static and const.
const AiProviderPreset* aiPresetAt(const QString& baseUrl)
{
    const QString address = baseUrl.trimmed();
    for (const AiProviderPreset& preset : AiProviderPreset::all()) {
        if (preset.baseUrl == address)
            return &preset;
    }
    return nullptr;
}

} // namespace

const QList<AiProviderPreset>& AiProviderPreset::all()
{
    static const QList<AiProviderPreset> presets{
        {u"deepseek"_s, u"DeepSeek"_s, AiConfig::defaultBaseUrlFor(AiProtocol::openaiCompatible),
         u"deepseek-flash"_s, AiProtocol::openaiCompatible},
        {u"kimi"_s, u"Kimi"_s, QStringLiteral(LUMORA_KIMI_API_URL) + u"/v1"_s, u"kimi-k2.6"_s,
         AiProtocol::openaiCompatible},
        {u"claude"_s, u"Claude"_s, AiConfig::defaultBaseUrlFor(AiProtocol::anthropic), u"claude-sonnet-4-5"_s,
         AiProtocol::anthropic},
    };
    return presets;
}

QString AiProviderPreset::idFor(const QString& baseUrl)
{
    const AiProviderPreset* preset = aiPresetAt(baseUrl);
    return preset ? preset->id : kCustomId;
}

AiProtocol AiProviderPreset::protocolFor(const QString& baseUrl, AiProtocol fallback)
{
    const AiProviderPreset* preset = aiPresetAt(baseUrl);
    return preset ? preset->protocol : fallback;
}
