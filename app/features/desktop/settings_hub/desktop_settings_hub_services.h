#pragma once

#include "app/features/settings/settings_screens.h"

#include <QString>
#include <functional>

class AiService;
class AppToast;
class PaperThemeController;
class SessionNotifier;
class SettingsController;

// What the settings hub is built over. The services are required and outlive the hub.
struct DesktopSettingsHubServices {
    PaperThemeController* theme = nullptr;
    SettingsController* settings = nullptr;
    const AiService* ai = nullptr;
    AppToast* toast = nullptr;
    // The signed-in state for the account entry; null: nobody is signed in.
    SessionNotifier* sessions = nullptr;
    SettingsScreens screens;
    // The app's temporary folder, the one "清理临时缓存" measures and clears.
    std::function<QString()> cacheFolder;

    // Throws std::invalid_argument when a required part is missing.
    void check() const;
};
