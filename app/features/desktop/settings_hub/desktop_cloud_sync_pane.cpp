/*
 * Opens settings pages on the desktop page stack and builds the cloud sync page with its three
 * rows: automatic sync, storage and history. The switch only mirrors the stored setting, so a
 * click on its row goes to the settings and the result comes back through their changed signal.
 * Screens come from factories that may be empty, and each such row has its own fallback.
 */
#include "account/src/ui/screens/cloud_sync_entry.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_page_stack.h"
#include "app/features/desktop/settings_hub/desktop_settings_panes.h"
#include "app/features/settings/auto_sync_switch.h"
#include "app/features/settings/settings_controller.h"
#include "app/ui/coming_soon_pane.h"
#include "app/ui/toggle_switch.h"

#include <QLabel>

using namespace Qt::StringLiterals;

void pushDesktopSettingsPage(QWidget* from, const SettingsScreenFactory& slot, const QString& title,
                             LineIcon icon, PaperThemeController& theme)
{
    DesktopPageStack* pages = DesktopPageStack::of(from);
    // Outside a page stack nothing opens. The check comes before the factory call, so no page is
    // created that nobody would own.
    if (pages == nullptr)
        return;
    pages->push(slot ? slot() : new ComingSoonPane(title, icon, theme));
}

DesktopCloudSyncPane::DesktopCloudSyncPane(const DesktopSettingsHubServices& services, QWidget* parent)
    : DesktopSettingsPanePage(u"云同步"_s, u"通过私有 WebDAV 或 S3 在多设备间同步文章、划线与阅读进度"_s,
                              *services.theme, parent)
{
    setObjectName(u"desktopCloudSyncPane"_s);
    PaperThemeController& paper = *services.theme;
    PaperThemeController* theme = services.theme;
    SettingsController* settings = services.settings;
    AppToast* toast = services.toast;

    switch_ = new ToggleSwitch;
    // The row decides: the switch shows the stored setting.
    switch_->setInteractive(false);
    // The action asks for the opposite of the stored value at the moment of the click, not of what
    // the switch displays.
    autoSync_ = new DesktopSettingsActionRow(
        u"自动增量同步"_s, u"有阅读、划线或收藏行为时，稍等片刻自动推送到云盘"_s, switch_,
        [this, settings, toast] { switchAutoSync(*settings, !settings->state().autoSync, this, *toast); },
        paper);
    // One lambda serves both signals, because the checked state comes from the settings while the
    // track and knob colours depend on the theme.
    const auto follow = [this, settings, theme] {
        switch_->setChecked(settings->state().autoSync);
        const PaperThemeData& colors = paperThemeData(theme->current());
        const bool dark = isDarkPaperTheme(theme->current());
        switch_->setColors(colors.accent, dark ? QColor(0x48, 0x48, 0x4A) : QColor(0xD9, 0xD9, 0xDE),
                           dark ? QColor(0xB0, 0xB0, 0xB5) : QColor(Qt::white));
    };
    follow();
    connect(settings, &Notifier::changed, this, follow);
    connect(&paper, &Notifier::changed, this, follow);

    // An empty factory and a factory returning null both lead to the row without an action below.
    if (CloudSyncEntry* entry =
            services.screens.cloudSyncEntry ? services.screens.cloudSyncEntry() : nullptr) {
        storage_ = new DesktopSettingsActionRow(
            u"云盘配置"_s, entry->subtitle(), desktopSettingsChevron(paper),
            [this, entry] { entry->openSettings(this); }, paper);
        // The row takes ownership of the entry, so the raw pointer held by the row's action stays
        // valid as long as the row does.
        entry->setParent(storage_);
        // The subtitle given at construction may predate loading, so it is read again once the
        // entry reports that it has loaded.
        connect(entry, &CloudSyncEntry::loaded, storage_,
                [entry, row = storage_] { row->setSubtitle(entry->subtitle()); });
    } else {
        storage_ = new DesktopSettingsActionRow(u"云盘配置"_s, u"WebDAV、S3 与百度网盘的连接设置"_s,
                                                desktopSettingsTrailingText(u"即将推出"_s, paper), {}, paper);
    }

    // Copied for the click handler, which runs long after the services parameter's scope has
    // ended.
    const SettingsScreenFactory historyPage = services.screens.syncHistory;
    history_ = new DesktopSettingsActionRow(
        u"同步历史与诊断日志"_s, u"查看每次拉取/推送明细与冲突日志"_s, desktopSettingsChevron(paper),
        [this, historyPage, theme] {
            pushDesktopSettingsPage(this, historyPage, u"同步历史与诊断日志"_s, LineIcon::Receipt, *theme);
        },
        paper);

    auto* card = new DesktopSettingsPaneCard(paper);
    card->addRow(autoSync_);
    card->addDivider();
    card->addRow(storage_);
    card->addDivider();
    card->addRow(history_);
    addSection(u"同步策略与凭据"_s, card);
}
