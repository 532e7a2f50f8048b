#pragma once

#include "app/features/ai/ai_config.h"

#include <QString>

// The app's own user settings (not the account library's, the reader's or the paper theme). A
// value: change a copy's fields to make a changed record.
struct AppSettings {
    // Preferences keys; the AI key's name is also its name in the secure store.
    static inline const QString kKeepScreenAwakeKey = QStringLiteral("pref_keep_screen_awake");
    static inline const QString kStaleSalvageEnabledKey = QStringLiteral("pref_stale_salvage_enabled");
    static inline const QString kClipboardWatchEnabledKey = QStringLiteral("pref_clipboard_watch_enabled");
    static inline const QString kAutoSyncKey = QStringLiteral("pref_auto_sync");
    static inline const QString kAiApiKeyKey = QStringLiteral("pref_ai_api_key");
    static inline const QString kAiBaseUrlKey = QStringLiteral("pref_ai_base_url");
    static inline const QString kAiModelKey = QStringLiteral("pref_ai_model");
    static inline const QString kAiProtocolKey = QStringLiteral("pref_ai_protocol");
    static inline const QString kAiTestPassedKey = QStringLiteral("pref_ai_test_passed");

    bool keepScreenAwake = false;
    bool staleSalvageEnabled = true;
    bool clipboardWatchEnabled = true;
    // Shown and stored; the automatic sync triggers run whatever it says.
    bool autoSync = true;
    // Kept in the secure store, never in the preferences.
    QString aiApiKey;
    QString aiBaseUrl = AiConfig::defaultBaseUrlFor(AiProtocol::openaiCompatible);
    QString aiModel = AiConfig::defaultModelFor(AiProtocol::openaiCompatible);
    AiProtocol aiProtocol = AiProtocol::openaiCompatible;
    // The connection test passed for exactly these AI settings before they were saved.
    bool aiTestPassed = false;

    AiConfig aiConfig() const { return AiConfig{aiApiKey, aiBaseUrl, aiModel, aiProtocol}; }

    bool operator==(const AppSettings&) const = default;
};
