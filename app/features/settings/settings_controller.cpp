/*
 * Keeps the settings in memory as one published record and moves them between that record, the
 * preferences and the secure store, which takes the AI key. The constructor starts a detached
 * load. Setters may run while it waits, so they mark what they changed and the load puts those
 * values back before it publishes. A setter publishes first and writes afterwards. A static path
 * reads the AI part straight from the stores, with the same fallbacks as the load.
 */
#include "app/features/settings/settings_controller.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/account_providers.h"
#include "account/src/services/secure_store.h"
#include "account/src/utils/preferences.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"SettingsController"_s;

QString describe(const std::exception& error)
{
    return QString::fromUtf8(error.what());
}

bool readBool(const Preferences& preferences, const QString& key, bool fallback)
{
    const std::optional<bool> stored = preferences.getBool(key);
    return stored ? *stored : fallback;
}

// The AI key as stored: in the secure store, and in the preferences where earlier versions kept
// it in the clear.
struct StoredAiKey {
    std::optional<QString> secure;
    std::optional<QString> legacy;

    // The secure entry wins whenever it exists, even with empty text, so a key cleared there is
    // not replaced by an older one from the preferences.
    QString value() const { return secure ? *secure : legacy ? *legacy : QString(); }
};

// Both stores are taken by reference and must outlive the coroutine: the preferences are read only
// after the secure read has resumed.
QCoro::Task<StoredAiKey> readAiKey(Preferences& preferences, SecureStore& secureStore)
{
    const QString name = AppSettings::kAiApiKeyKey;
    StoredAiKey stored;
    stored.secure = co_await secureStore.read(name);
    stored.legacy = preferences.getString(name);
    co_return stored;
}

// A key found only in the preferences moves to the secure store and leaves the preferences once
// the secure write has succeeded; a copy left behind next to a secure one goes.
QCoro::Task<> migrateAiKey(Preferences& preferences, SecureStore& secureStore, StoredAiKey stored)
{
    const QString name = AppSettings::kAiApiKeyKey;
    if (!stored.legacy)
        co_return;
    try {
        // With a key in both places the write is skipped, so the older copy cannot overwrite the
        // secure one.
        if (!stored.secure) {
            const QString key = *stored.legacy;
            co_await secureStore.write(name, key);
        }
        // A store that keeps secrets for this run only would lose the key at exit, so the copy in
        // the preferences stays as the lasting one.
        if (secureStore.keepsSecretsAcrossRuns())
            preferences.remove(name);
    } catch (const std::exception& error) {
        // A failed write skips the removal, so the key is still in the preferences for a later
        // load to move. Ending the error here lets the current load go on.
        UnifiedLog::warn(kTag, u"move AI key to secure store failed: "_s + describe(error));
    }
}

// Address, model and protocol; missing values take the defaults, whatever the protocol.
void readAiRest(const Preferences& preferences, AppSettings& settings)
{
    const AppSettings defaults;
    const std::optional<QString> baseUrl = preferences.getString(AppSettings::kAiBaseUrlKey);
    const std::optional<QString> model = preferences.getString(AppSettings::kAiModelKey);
    const std::optional<QString> protocol = preferences.getString(AppSettings::kAiProtocolKey);
    settings.aiBaseUrl = baseUrl ? *baseUrl : defaults.aiBaseUrl;
    settings.aiModel = model ? *model : defaults.aiModel;
    settings.aiProtocol = aiProtocolFromWire(protocol ? *protocol : QString());
    settings.aiTestPassed = preferences.getBool(AppSettings::kAiTestPassedKey).value_or(false);
}

} // namespace

const Provider<SettingsController>
    settingsControllerProvider("settingsControllerProvider", [](ProviderContainer& container) {
        return std::make_shared<SettingsController>(container.read(preferencesProvider),
                                                    container.read(secureStoreProvider));
    });

std::optional<QString> SettingsController::takeMemoryOnlySecretsNotice()
{
    return secureStore_.takeMemoryOnlyNotice();
}

SettingsController::SettingsController(Preferences& preferences, SecureStore& secureStore)
    : StateNotifier<AppSettings>(AppSettings())
    , preferences_(preferences)
    , secureStore_(secureStore)
{
    // Until this load publishes, state() gives the defaults or whatever a setter has put there.
    startDetached(load(), kTag);
}

QCoro::Task<> SettingsController::load()
{
    Preferences& preferences = preferences_;
    try {
        // Filled on the side and published in one step at the end, so listeners do not see a
        // half-read record.
        AppSettings loaded;
        loaded.keepScreenAwake = readBool(preferences, AppSettings::kKeepScreenAwakeKey, false);
        loaded.staleSalvageEnabled = readBool(preferences, AppSettings::kStaleSalvageEnabledKey, true);
        loaded.clipboardWatchEnabled = readBool(preferences, AppSettings::kClipboardWatchEnabledKey, true);
        loaded.autoSync = readBool(preferences, AppSettings::kAutoSyncKey, true);
        QCoro::Task<StoredAiKey> reading = readAiKey(preferences, secureStore_);
        const StoredAiKey key = co_await boundTo(this, std::move(reading));
        loaded.aiApiKey = key.value();
        readAiRest(preferences, loaded);
        // A key the user saved meanwhile is newer than the one of an earlier version.
        if (!(touchedDuringLoad_ & aiTouched)) {
            QCoro::Task<> migrating = migrateAiKey(preferences, secureStore_, key);
            co_await boundTo(this, std::move(migrating));
        }

        // The stored values were read before the waits above and may be older than what a setter
        // has published since. Example: auto sync is read as true, the user turns it off during
        // the key read, and the false in state() replaces the true here.
        if (touchedDuringLoad_ & autoSyncTouched)
            loaded.autoSync = state().autoSync;
        if (touchedDuringLoad_ & aiTouched) {
            loaded.aiApiKey = state().aiApiKey;
            loaded.aiBaseUrl = state().aiBaseUrl;
            loaded.aiModel = state().aiModel;
            loaded.aiProtocol = state().aiProtocol;
            loaded.aiTestPassed = state().aiTestPassed;
        }
        // Set before publishing, so a listener that runs from setState finds isLoaded() true, and
        // a setter it calls marks nothing.
        loaded_ = true;
        setState(std::move(loaded));
    } catch (const std::exception& error) {
        UnifiedLog::warn(kTag, u"load settings failed: "_s + describe(error));
        // After a failed read the published state stays as it was, defaults plus any setter's
        // changes, and still counts as loaded.
        loaded_ = true;
    }
}

// Marks matter only while the load can still overwrite a setter's values. They are bits that add
// up: both setters during one load give 1 | 2 = 3.
void SettingsController::touch(Touched what)
{
    if (!loaded_)
        touchedDuringLoad_ |= what;
}

// The task starts running in the call itself, so the new value is published before the caller
// awaits anything. An exception from the write is kept in the task and surfaces when it is
// awaited.
QCoro::Task<> SettingsController::setAutoSync(bool value)
{
    AppSettings next = state();
    next.autoSync = value;
    touch(autoSyncTouched);
    setState(std::move(next));
    preferences_.setBool(AppSettings::kAutoSyncKey, value);
    co_return;
}

QCoro::Task<> SettingsController::setAiConfig(QString apiKey, QString baseUrl, QString model,
                                              AiProtocol protocol, bool testPassed)
{
    const QString key = apiKey.trimmed();
    QString address = baseUrl.trimmed();
    // Trimming comes first, so an address of blanks alone also takes the default. The key has no
    // default: empty text is stored as an empty key.
    if (address.isEmpty())
        address = AiConfig::defaultBaseUrlFor(protocol);
    QString modelName = model.trimmed();
    if (modelName.isEmpty())
        modelName = AiConfig::defaultModelFor(protocol);

    AppSettings next = state();
    next.aiApiKey = key;
    next.aiBaseUrl = address;
    next.aiModel = modelName;
    next.aiProtocol = protocol;
    next.aiTestPassed = testPassed;
    touch(aiTouched);
    setState(std::move(next));

    // The controller may be gone once the secure write returns; the stores outlive it.
    Preferences& preferences = preferences_;
    const QString keyName = AppSettings::kAiApiKeyKey;
    // The secure write goes first: if it throws, the preferences are not touched, and the stored
    // address, model and protocol still match the old key.
    co_await secureStore_.write(keyName, key);
    preferences.setString(AppSettings::kAiBaseUrlKey, address);
    preferences.setString(AppSettings::kAiModelKey, modelName);
    preferences.setString(AppSettings::kAiProtocolKey, aiProtocolWire(protocol));
    preferences.setBool(AppSettings::kAiTestPassedKey, testPassed);
    // A key of an earlier version must not stay in the clear next to the new one.
    if (preferences.contains(keyName))
        preferences.remove(keyName);
}

// Needs no controller and publishes nothing. A key found only in the preferences is used but not
// moved; moving it is left to load().
QCoro::Task<AiConfig> SettingsController::loadAiConfig(Preferences& preferences, SecureStore& secureStore)
{
    AppSettings settings;
    const StoredAiKey key = co_await readAiKey(preferences, secureStore);
    settings.aiApiKey = key.value();
    readAiRest(preferences, settings);
    co_return settings.aiConfig();
}
