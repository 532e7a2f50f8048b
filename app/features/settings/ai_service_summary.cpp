/*
 * Picks the AI row's two texts from the settings by looking for a key first and a passed test
 * second, so a key without a passed test reads as pending.
 */
#include "app/features/settings/ai_service_summary.h"

#include "app/features/settings/app_settings.h"

using namespace Qt::StringLiterals;

AiServiceSummary summarizeAiService(const AppSettings& settings)
{
    if (settings.aiApiKey.isEmpty())
        return {u"未配置（内置 DeepSeek / Kimi / Claude 预设，或自定义 Key）"_s, u"未配置"_s};
    const QString what = settings.aiModel + u" ("_s + settings.aiConfig().maskedKey() + u")"_s;
    // Only a configuration that answered a test counts as connected.
    if (!settings.aiTestPassed)
        return {u"未通过连接测试："_s + what, u"待测试"_s};
    return {u"已接入："_s + what, u"已配置"_s};
}
