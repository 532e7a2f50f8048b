/*
 * Builds the phone settings page in its constructor: it checks the required services, then lays
 * out a fixed bar above a scrolling list of three groups. The build methods create the tiles and
 * labels that showSettings and applyTheme write to, so these two run once the groups exist and
 * again when the settings or the theme change. Taps go out through the tiles' callbacks to the
 * controller, the AI sheet, the cloud entry or the temporary cache, and the rows are updated from
 * signals rather than by those callbacks.
 */
#include "app/features/settings/settings_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/ui/screens/cloud_sync_entry.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/settings/ai_service_summary.h"
#include "app/features/settings/ai_settings_sheet.h"
#include "app/features/settings/auto_sync_switch.h"
#include "app/features/settings/settings_controller.h"
#include "app/features/settings/settings_group.h"
#include "app/features/settings/settings_tile.h"
#include "app/features/settings/temporary_cache.h"
#include "app/ui/line_icons.h"
#include "app/ui/paper_theme_swatches.h"
#include "app/ui/touch_flick.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kSettingsScreenTag = u"Settings"_s;
const QColor kSettingsLightPage = QColor::fromRgba(0xFFF7F7F8);

// The name ends up in the exception text, so a failed construction tells which service was left
// out.
void requireSettingsService(bool given, const char* name)
{
    if (!given)
        throw std::invalid_argument(std::string("the settings page needs its ") + name);
}

// The phone page's background: the page colour in the dark theme, a cool grey in the light ones.
QColor settingsPageColor(PaperTheme theme)
{
    return isDarkPaperTheme(theme) ? paperThemeData(theme).page : kSettingsLightPage;
}

} // namespace

SettingsScreen::SettingsScreen(SettingsScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    // The checks come before anything else in the body because the code below dereferences these
    // pointers without testing them again.
    requireSettingsService(services_.theme != nullptr, "paper theme");
    requireSettingsService(services_.settings != nullptr, "settings controller");
    requireSettingsService(services_.ai != nullptr, "AI service");
    requireSettingsService(services_.toast != nullptr, "toast");
    requireSettingsService(bool(services_.cacheFolder), "cache folder");
    setObjectName(u"settingsScreen"_s);
    // Has to exist before buildStorageGroup runs, which asks it for its size text. As a child of
    // the page it goes away with it.
    temporaryCache_ = new TemporaryCache(services_.cacheFolder, *services_.toast, this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* bar = new QWidget;
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 16, 0);
    if (services_.onBack) {
        auto* back = new QToolButton;
        back->setObjectName(u"settingsBack"_s);
        back->setAutoRaise(true);
        back->setToolTip(u"返回"_s);
        back->setIconSize({22, 22});
        back->setCursor(Qt::PointingHandCursor);
        connect(back, &QToolButton::clicked, this, [this] { services_.onBack(); });
        barRow->addWidget(back);
    } else {
        // Stands in for the missing arrow: with the bar's margin of 8 the title then starts 16
        // from the left, in line with the groups' side margin.
        barRow->addSpacing(8);
    }
    title_ = new QLabel(u"设置"_s);
    title_->setFont(AppTheme::font(18, QFont::Bold));
    barRow->addWidget(title_, 1);
    column->addWidget(bar);

    auto* scroll = new QScrollArea;
    enableTouchFlick(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long row texts have to fit that width instead
    // of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 8, 0, 40);
    list->setSpacing(0);
    list->addWidget(buildThemeGroup());
    list->addWidget(buildSyncGroup());
    list->addWidget(buildStorageGroup());
    // Takes the spare height on a tall page, so the groups stay together at the top.
    list->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // The first fill has to be done by hand, because the signals connected below report later
    // changes only.
    showSettings();
    applyTheme();
    connect(services_.settings, &Notifier::changed, this, &SettingsScreen::showSettings);
    connect(services_.theme, &Notifier::changed, this, &SettingsScreen::applyTheme);
    connect(temporaryCache_, &TemporaryCache::changed, this,
            [this] { cache_->setValueText(temporaryCache_->sizeText()); });
    // Started after the connection above: the task begins running within this call, and a change
    // it signals at once still reaches the cache row.
    startDetached(temporaryCache_->measure(), kSettingsScreenTag);
}

QWidget* SettingsScreen::buildThemeGroup()
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    auto* heading = new QHBoxLayout;
    auto* name = new QLabel(u"纸张主题"_s);
    name->setFont(AppTheme::font(15, QFont::Medium));
    heading->addWidget(name, 1);
    // Left without text here; applyTheme fills in the name of the current theme.
    themeLabel_ = new QLabel;
    themeLabel_->setObjectName(u"settingsThemeLabel"_s);
    themeLabel_->setFont(AppTheme::font(12.5));
    AppTheme::setRole(themeLabel_, WidgetRole::muted);
    heading->addWidget(themeLabel_);
    column->addLayout(heading);
    column->addWidget(new PaperThemePickerRow(*services_.theme));
    return new SettingsGroup(u"外观主题"_s, {block}, std::nullopt, *services_.theme);
}

QWidget* SettingsScreen::buildSyncGroup()
{
    // The callback only passes the value on. The position shown comes back from the published
    // state through showSettings, so a change made elsewhere moves this switch too.
    autoSync_ = new SettingsTile({.title = u"自动增量同步"_s,
                                  .subtitle = u"有阅读行为时，稍等片刻自动推送到云盘"_s,
                                  .icon = LineIcon::Sync,
                                  .type = TileType::switchTile,
                                  .switchValue = services_.settings->state().autoSync,
                                  .onChanged =
                                      [this](bool value) {
                                          switchAutoSync(*services_.settings, value, this, *services_.toast);
                                      }},
                                 *services_.theme);
    // The factory is optional and may also return null. In both cases the row gets a muted label
    // in place of the navigation and cannot be opened.
    if (CloudSyncEntry* entry =
            services_.screens.cloudSyncEntry ? services_.screens.cloudSyncEntry() : nullptr) {
        storage_ = new SettingsTile({.title = u"云盘配置"_s,
                                     .subtitle = entry->subtitle(),
                                     .icon = LineIcon::CloudDone,
                                     .onTap = [entry, this] { entry->openSettings(this); },
                                     .type = TileType::navigation},
                                    *services_.theme);
        // The row's callbacks capture the bare entry pointer, so the row becomes the entry's
        // parent and keeps it for as long as they can be called.
        entry->setParent(storage_);
        // The subtitle given above may date from before the entry had loaded, so it is read again.
        // With the row as context the connection ends when the row is destroyed.
        connect(entry, &CloudSyncEntry::loaded, storage_,
                [entry, row = storage_] { row->setSubtitle(entry->subtitle()); });
    } else {
        auto* later = new QLabel(u"即将推出"_s);
        later->setFont(AppTheme::font(13));
        AppTheme::setRole(later, WidgetRole::muted);
        storage_ = new SettingsTile({.title = u"云盘配置"_s, .icon = LineIcon::CloudDone, .trailing = later},
                                    *services_.theme);
    }
    // Built without subtitle and value text, since both depend on the settings; showSettings
    // supplies them before the constructor ends.
    ai_ = new SettingsTile({.title = u"AI 伴读服务（自带 API Key）"_s,
                            .icon = LineIcon::Sparkles,
                            .iconColor = QColor::fromRgba(0xFF8B5CF6),
                            .onTap =
                                [this] {
                                    // A tap callback cannot wait for the sheet's coroutine, so it
                                    // runs detached. A settings change made meanwhile reaches this
                                    // row through the controller's signal.
                                    startDetached(
                                        AiSettingsSheet::show(this, *services_.settings, *services_.ai),
                                        kSettingsScreenTag);
                                },
                            .type = TileType::navigation},
                           *services_.theme);
    return new SettingsGroup(u"云同步与 AI"_s, {autoSync_, storage_, ai_}, std::nullopt, *services_.theme);
}

QWidget* SettingsScreen::buildStorageGroup()
{
    // The size text is the one from before the constructor starts measuring; the cache's changed
    // signal replaces it later.
    cache_ = new SettingsTile(
        {.title = u"清理临时缓存"_s,
         .subtitle = u"清理网页解析及临时图片缓存，不影响文章存档"_s,
         .icon = LineIcon::Broom,
         .iconColor = QColor::fromRgba(0xFF6B7280),
         .onTap = [this] { startDetached(temporaryCache_->clear(this), kSettingsScreenTag); },
         .type = TileType::navigation,
         .valueText = temporaryCache_->sizeText()},
        *services_.theme);
    return new SettingsGroup(u"存储与系统"_s, {cache_}, std::nullopt, *services_.theme);
}

// The signal does not say which field changed, so the switch and both AI texts are written anew
// each time. A switch value that failed to be stored stays visible, because the published state
// keeps it.
void SettingsScreen::showSettings()
{
    const AppSettings& settings = services_.settings->state();
    autoSync_->setSwitchValue(settings.autoSync);
    const AiServiceSummary summary = summarizeAiService(settings);
    ai_->setSubtitle(summary.subtitle);
    ai_->setValueText(summary.valueText);
}

// Covers just what the page colours itself; the groups listen to the theme on their own.
void SettingsScreen::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    themeLabel_->setText(colors.label);
    AppTheme::setTextColor(title_, colors.text);
    // The arrow has no field and exists only when onBack was given, so it is looked up by object
    // name and may be absent. Its icon is drawn in a fixed colour and must be made again for each
    // theme.
    if (auto* back = findChild<QToolButton*>(u"settingsBack"_s))
        back->setIcon(lineIcon(LineIcon::Back, colors.text, 22));
    // The background colour is picked in paintEvent, so a theme change needs a repaint to show.
    update();
}

void SettingsScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), settingsPageColor(services_.theme->current()));
}
