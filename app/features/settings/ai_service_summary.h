#pragma once

#include <QString>

struct AppSettings;

// How the settings pages' AI row reads for the settings as they are: with a key, the model and the
// masked key and "已配置"; without one, the presets on offer and "未配置".
struct AiServiceSummary {
    QString subtitle;
    QString valueText;
};

AiServiceSummary summarizeAiService(const AppSettings& settings);
