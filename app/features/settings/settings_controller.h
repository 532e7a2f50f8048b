#pragma once

#include "account/src/providers/notifier.h"
#include "account/src/providers/provider_container.h"
#include "app/features/settings/app_settings.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class Preferences;
class SecureStore;

// Holds the one current AppSettings for every screen: starts with the defaults, loads the stored
// record at once (one notification when it arrives) and stores every change after publishing it.
class SettingsController : public StateNotifier<AppSettings> {
public:
    SettingsController(Preferences& preferences, SecureStore& secureStore);

    // SecureStore::takeMemoryOnlyNotice of the store the AI key goes to.
    std::optional<QString> takeMemoryOnlySecretsNotice();

    // True once the stored record has been read (or failed to be read).
    bool isLoaded() const { return loaded_; }

    // Publishes, then stores; a storage failure reaches the caller.
    [[nodiscard]] QCoro::Task<> setAutoSync(bool value);
    // Trims the texts; an empty address or model takes the protocol's default. `testPassed`: the
    // connection test passed for these values. Publishes, then stores the key in the secure store
    // and the rest in the preferences; a failure reaches the caller (the published state keeps the
    // new values).
    [[nodiscard]] QCoro::Task<> setAiConfig(QString apiKey, QString baseUrl, QString model,
                                            AiProtocol protocol, bool testPassed = false);

    // The stored AI settings, for callers that hold no screen state. A storage failure fails it.
    [[nodiscard]] static QCoro::Task<AiConfig> loadAiConfig(Preferences& preferences,
                                                            SecureStore& secureStore);

private:
    // What a setter changed before the load finished; the load keeps those values.
    enum Touched { autoSyncTouched = 1, aiTouched = 2 };

    QCoro::Task<> load();
    void touch(Touched what);

    Preferences& preferences_;
    SecureStore& secureStore_;
    bool loaded_ = false;
    int touchedDuringLoad_ = 0;
};

// The one SettingsController, over the container's preferences and secure store.
extern const Provider<SettingsController> settingsControllerProvider;
