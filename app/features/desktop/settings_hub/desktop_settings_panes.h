#pragma once

#include "app/features/desktop/settings_hub/desktop_settings_hub_services.h"
#include "app/features/desktop/settings_hub/desktop_settings_pane_parts.h"
#include "app/ui/line_icons.h"

class DesktopSettingsActionRow;
class QAbstractButton;
class QLabel;
class TemporaryCache;
class ToggleSwitch;

// "外观与常规": the paper theme with its picker, and the temporary cache with its size and "清理".
// The size is measured each time the pane is built.
class DesktopAppearancePane : public DesktopSettingsPanePage {
    Q_OBJECT

public:
    explicit DesktopAppearancePane(const DesktopSettingsHubServices& services, QWidget* parent = nullptr);

    TemporaryCache& cache() const { return *cache_; }
    QLabel* sizeLabel() const { return size_; }
    QLabel* themeLabel() const { return themeLabel_; }
    QAbstractButton* clearButton() const { return clear_; }

private:
    TemporaryCache* cache_ = nullptr;
    QLabel* size_ = nullptr;
    QLabel* themeLabel_ = nullptr;
    QAbstractButton* clear_ = nullptr;
};

// "云同步": the auto-sync switch, the storage row and the way to the sync history; the switch
// follows the setting as it changes anywhere.
class DesktopCloudSyncPane : public DesktopSettingsPanePage {
    Q_OBJECT

public:
    explicit DesktopCloudSyncPane(const DesktopSettingsHubServices& services, QWidget* parent = nullptr);

    DesktopSettingsActionRow* autoSyncRow() const { return autoSync_; }
    ToggleSwitch* autoSyncSwitch() const { return switch_; }
    // The storage row "云盘配置".
    DesktopSettingsActionRow* storageRow() const { return storage_; }
    DesktopSettingsActionRow* historyRow() const { return history_; }

private:
    DesktopSettingsActionRow* autoSync_ = nullptr;
    ToggleSwitch* switch_ = nullptr;
    DesktopSettingsActionRow* storage_ = nullptr;
    DesktopSettingsActionRow* history_ = nullptr;
};

// "AI 与 Agent": the user's AI service (opens the AI settings sheet) and the way to the agent
// access screen; it shows a key saved in the sheet at once.
class DesktopAiAgentPane : public DesktopSettingsPanePage {
    Q_OBJECT

public:
    explicit DesktopAiAgentPane(const DesktopSettingsHubServices& services, QWidget* parent = nullptr);

    DesktopSettingsActionRow* aiRow() const { return ai_; }
    QLabel* aiStatus() const { return status_; }
    DesktopSettingsActionRow* agentRow() const { return agent_; }

private:
    void showSettings();

    DesktopSettingsHubServices services_;
    DesktopSettingsActionRow* ai_ = nullptr;
    QLabel* status_ = nullptr;
    DesktopSettingsActionRow* agent_ = nullptr;
};

// Shows the page of `slot` over the pane that holds `from`, or the "即将推出" pane named `title`
// when the slot is empty.
void pushDesktopSettingsPage(QWidget* from, const SettingsScreenFactory& slot, const QString& title,
                             LineIcon icon, PaperThemeController& theme);
