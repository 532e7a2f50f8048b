/*
 * Builds the settings page for the paper theme and the temporary cache. The theme card holds a
 * picker and a label naming the current theme; the storage card shows the cache size beside a
 * clear button. Small lambdas apply the theme's colours once at construction and again whenever
 * the theme controller signals. The cache object does its work in detached tasks and reports
 * through its changed signal, which refreshes the size text.
 */
#include "account/src/async/detached_task.h"
#include "account/src/ui/vask_style.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/settings_hub/desktop_settings_panes.h"
#include "app/features/settings/temporary_cache.h"
#include "app/ui/paper_theme_swatches.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

DesktopAppearancePane::DesktopAppearancePane(const DesktopSettingsHubServices& services, QWidget* parent)
    : DesktopSettingsPanePage(u"外观与常规"_s, u"自定义纸张基调与本地缓存管理"_s, *services.theme, parent)
{
    setObjectName(u"desktopAppearancePane"_s);
    PaperThemeController& paper = *services.theme;

    auto* themeCard = new DesktopSettingsPaneCard(paper);
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(10);
    auto* heading = new QHBoxLayout;
    auto* line = new QLabel(u"全局阅读与界面基调"_s);
    line->setFont(AppTheme::font(13.5, QFont::Medium));
    heading->addWidget(line, 1);
    themeLabel_ = desktopSettingsTrailingText(paperThemeData(paper.current()).label, paper);
    themeLabel_->setFont(AppTheme::font(12));
    heading->addWidget(themeLabel_);
    column->addLayout(heading);
    column->addWidget(new PaperThemePickerRow(paper));
    themeCard->addRow(block);
    addSection(u"纸张主题"_s, themeCard);
    // The lambdas below outlive the constructor, so they hold this pointer by value rather than a
    // reference to the parameter or a local.
    PaperThemeController* theme = services.theme;
    const auto recolorLine = [line, theme, label = themeLabel_] {
        AppTheme::setTextColor(line, paperThemeData(theme->current()).text);
        label->setText(paperThemeData(theme->current()).label);
    };
    recolorLine();
    // The label is the connection's context, so the connection ends when the label is destroyed.
    connect(&paper, &Notifier::changed, line, recolorLine);

    // Created before the size label, which asks it for its first text, and parented to the pane,
    // which therefore owns it.
    cache_ = new TemporaryCache(services.cacheFolder, *services.toast, this);
    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(10);
    size_ = desktopSettingsTrailingText(cache_->sizeText(), paper);
    size_->setObjectName(u"desktopCacheSize"_s);
    trailingRow->addWidget(size_);
    auto* clear = new QPushButton(u"清理"_s);
    clear->setObjectName(u"desktopCacheClear"_s);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFont(AppTheme::font(12.5, QFont::Medium));
    clear->setMinimumHeight(28);
    trailingRow->addWidget(clear);
    clear_ = clear;
    // The style sheet has the colours written into it as text, so a theme change needs a newly
    // built string. HexArgb keeps the alpha of the border and of the faint hover fill; the plain
    // name() for the text colour leaves alpha out.
    const auto styleClear = [clear, theme] {
        const PaperThemeData& colors = paperThemeData(theme->current());
        clear->setStyleSheet(u"QPushButton{background:transparent;border:1px solid "
                             u"%1;border-radius:8px;padding:3px 14px;color:%2;}"
                             u"QPushButton:hover{background:%3;}"_s.arg(
                                 colors.border.name(QColor::HexArgb), colors.text.name(),
                                 vaskFaded(colors.text, 0.06).name(QColor::HexArgb)));
    };
    styleClear();
    connect(&paper, &Notifier::changed, clear, styleClear);
    connect(clear, &QPushButton::clicked, this,
            [this] { startDetached(cache_->clear(this), u"Settings"_s); });
    connect(cache_, &TemporaryCache::changed, this, [this] { size_->setText(cache_->sizeText()); });

    auto* storage = new DesktopSettingsPaneCard(paper);
    // The row gets an empty action, so clearing hangs on the button alone.
    storage->addRow(new DesktopSettingsActionRow(
        u"清理临时缓存"_s, u"清理网页解析及临时图片缓存，不影响已存档文章"_s, trailing, {}, paper));
    addSection(u"存储与维护"_s, storage);
    // Started after the changed signal is connected, so the label can pick up the measured size
    // when it arrives.
    startDetached(cache_->measure(), u"Settings"_s);
}
