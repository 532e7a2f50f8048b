#pragma once

#include "app/features/settings/settings_screens.h"

#include <QString>
#include <QWidget>
#include <functional>

class AiService;
class AppToast;
class PaperThemeController;
class QLabel;
class SettingsController;
class SettingsTile;
class TemporaryCache;

// What the phone settings page is built over; every pointer is required and outlives the page.
struct SettingsScreenServices {
    PaperThemeController* theme = nullptr;
    SettingsController* settings = nullptr;
    const AiService* ai = nullptr;
    AppToast* toast = nullptr;
    SettingsScreens screens;
    // The app's temporary folder, the one "清理临时缓存" measures and clears.
    std::function<QString()> cacheFolder;
    // The app bar's back arrow; empty: none.
    std::function<void()> onBack;
};

// The phone layout's settings page "设置": the paper theme, auto sync, the storage row and the AI
// service, and the temporary cache with its size and clearing. It follows the paper theme and the
// settings as they change. Throws std::invalid_argument when a required service is missing.
class SettingsScreen : public QWidget {
    Q_OBJECT

public:
    explicit SettingsScreen(SettingsScreenServices services, QWidget* parent = nullptr);

    SettingsTile* autoSyncTile() const { return autoSync_; }
    // The storage row "云盘配置".
    SettingsTile* storageTile() const { return storage_; }
    SettingsTile* aiTile() const { return ai_; }
    SettingsTile* cacheTile() const { return cache_; }
    TemporaryCache& cache() const { return *temporaryCache_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildThemeGroup();
    QWidget* buildSyncGroup();
    QWidget* buildStorageGroup();
    void showSettings();
    void applyTheme();

    SettingsScreenServices services_;
    QLabel* themeLabel_ = nullptr;
    QLabel* title_ = nullptr;
    SettingsTile* autoSync_ = nullptr;
    SettingsTile* storage_ = nullptr;
    SettingsTile* ai_ = nullptr;
    SettingsTile* cache_ = nullptr;
    TemporaryCache* temporaryCache_ = nullptr;
};
