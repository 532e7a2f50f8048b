#include "app/features/settings/ai_service_summary.h"

#include "app/features/settings/app_settings.h"

using namespace Qt::StringLiterals;

AiServiceSummary summarizeAiService(const AppSettings& settings)
{
    if (settings.aiApiKey.isEmpty())
        return {u"未配置（内置 DeepSeek / Kimi / Claude 预设，或自定义 Key）"_s, u"未配置"_s};
    return {u"已接入："_s + settings.aiModel + u" ("_s + settings.aiConfig().maskedKey() + u")"_s,
            u"已配置"_s};
}
