/*
 * Draws and wires the fixed parts around the sidebar's list: the brand row, the add button, the
 * sync bar and the account bar. The first two read the theme while painting, so a theme change
 * needs only a repaint. The two bars hand colours, texts and icons to child widgets, which keep
 * them, so their refresh() has to run again after each change of theme or sync phase. Clicks leave
 * as signals, except that the night button calls the theme controller directly and its change
 * signal leads back to refresh().
 */
#include "app/features/desktop/sidebar/desktop_sidebar_bars.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/ui/progress_spinner.h"

#include <QHBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

const PaperThemeData& colorsOf(const PaperThemeController& theme)
{
    return paperThemeData(theme.current());
}

AppThemeRoles rolesOf(const PaperThemeController& theme)
{
    return AppTheme::forPaperTheme(theme.current()).roles();
}

// A row of an icon and a label that reacts to the pointer; the bars draw their own parts on it.
class BarTapArea : public HoverButton {
public:
    BarTapArea(PaperThemeController& theme, QWidget* parent)
        : HoverButton(parent)
        , theme_(theme)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // Fixed in height makes the sizeHint's 32 binding, while the width grows with the bar.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Stores everything except the label, which comes from setText. The colours are kept as plain
    // values, so the owner has to call this again when the theme changes.
    void setLook(LineIcon icon, bool showIcon, QColor iconColor, QFont font, QColor textColor, int iconSize)
    {
        icon_ = icon;
        showIcon_ = showIcon;
        iconColor_ = iconColor;
        font_ = font;
        textColor_ = textColor;
        iconSize_ = iconSize;
        update();
    }

    // The sync bar centres its spinner for this height of 32; changing one means changing the
    // other.
    QSize sizeHint() const override { return {120, 32}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A disabled area shows no hover fill, so it does not look clickable while a sync runs.
        if (isHovered() && isEnabled()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(desktopWithOpacity(colorsOf(theme_).text, 0.05));
            painter.drawRoundedRect(QRectF(rect()), 6, 6);
        }
        const int iconLeft = 8;
        // Without the icon its place stays empty, which is where the sync bar puts the spinner.
        if (showIcon_)
            painter.drawPixmap(QPoint(iconLeft, (height() - iconSize_) / 2),
                               lineIconPixmap(icon_, iconColor_, iconSize_));
        // The text starts at 8 + 16 + 8 = 32 whatever iconSize_ is, so labels line up between
        // looks. A 17 pixel icon merely narrows the gap to 7.
        const int textLeft = iconLeft + 16 + 8;
        painter.setFont(font_);
        painter.setPen(textColor_);
        // At a width of 200 the text gets 200 - 32 - 4 = 164 pixels, and a longer label ends in an
        // ellipsis.
        const QRect textRect(textLeft, 0, width() - textLeft - 4, height());
        painter.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                         QFontMetrics(font_).elidedText(text(), Qt::ElideRight, textRect.width()));
    }

private:
    PaperThemeController& theme_;
    LineIcon icon_ = LineIcon::Sync;
    bool showIcon_ = true;
    QColor iconColor_;
    QFont font_;
    QColor textColor_;
    int iconSize_ = 16;
};

} // namespace

DesktopBrandRow::DesktopBrandRow(PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
{
    setAccessibleName(kDesktopProductName);
    // QWidget::update is overloaded, so qOverload<>() has to pick the version without arguments.
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

QSize DesktopBrandRow::sizeHint() const
{
    return {200, 28};
}

void DesktopBrandRow::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = colorsOf(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // At the hinted height of 28 the square begins at y = 1, leaving one pixel above and below.
    const QRectF tile(2, (height() - 26) / 2.0, 26, 26);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.accent);
    painter.drawRoundedRect(tile, 7, 7);
    painter.setFont(desktopFont(14, QFont::Bold));
    painter.setPen(rolesOf(theme_).onPrimary);
    painter.drawText(tile, Qt::AlignCenter, kDesktopProductName.left(1));
    painter.setFont(desktopFont(15.5, QFont::Bold));
    painter.setPen(colors.text);
    // QRectF::right() is the true edge, 2 + 26 = 28, so the name starts at x = 38.
    painter.drawText(QRectF(tile.right() + 10, 0, width() - tile.right() - 10, height()),
                     Qt::AlignVCenter | Qt::AlignLeft, kDesktopProductName);
}

DesktopAddLinkButton::DesktopAddLinkButton(PaperThemeController& theme, QWidget* parent)
    : HoverButton(parent)
    , theme_(theme)
{
    setText(u"收藏链接"_s);
    setAccessibleName(u"收藏链接"_s);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(36);
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

// This is display text for paintEvent; changing it does not change which keys do something.
QString DesktopAddLinkButton::hint() const
{
    return u"Ctrl+N"_s;
}

QSize DesktopAddLinkButton::sizeHint() const
{
    return {200, 36};
}

void DesktopAddLinkButton::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = colorsOf(theme_);
    const AppThemeRoles roles = rolesOf(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = colors.accent;
    // Pressed is tested before hovered, since the pointer is normally over the button during a
    // press. Light themes darken the fill and dark ones lighten it, and a press shifts it further
    // than a hover (116 or 118 against 108).
    if (isDown())
        fill = roles.dark ? fill.lighter(118) : fill.darker(116);
    else if (isHovered())
        fill = roles.dark ? fill.lighter(108) : fill.darker(108);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()), 8, 8);

    const int iconSize = 16;
    painter.drawPixmap(QPoint(14, (height() - iconSize) / 2),
                       lineIconPixmap(LineIcon::Plus, roles.onPrimary, iconSize));
    painter.setFont(desktopFont(13.5, QFont::DemiBold));
    painter.setPen(roles.onPrimary);
    // The label begins at 14 + 16 + 8 = 38, after the icon; the hint below ends 14 pixels from the
    // right edge, matching the icon's left inset.
    painter.drawText(rect().adjusted(14 + iconSize + 8, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
    painter.setFont(desktopFont(11));
    painter.setPen(desktopWithOpacity(roles.onPrimary, 0.72));
    painter.drawText(rect().adjusted(0, 0, -14, 0), Qt::AlignVCenter | Qt::AlignRight, hint());
}

// The spinner takes area_ as its parent, so area_ has to stay declared before spinner_ in the
// class: members are initialised in declaration order.
DesktopSyncBar::DesktopSyncBar(SyncGateway& sync, PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , sync_(sync)
    , theme_(theme)
    , area_(new BarTapArea(theme, this))
    , spinner_(new ProgressSpinner(14, 1.8, area_))
    , history_(new DesktopIconButton(LineIcon::Receipt, 16, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(2);
    layout->addWidget(area_, 1);
    layout->addWidget(history_);
    history_->setToolTip(u"同步历史与诊断日志"_s);
    history_->setAccessibleName(u"同步历史与诊断日志"_s);
    // The spinner is outside any layout and placed by hand. The 14 pixel circle is centred in the
    // 16 pixel icon slot that starts at 8, giving x = 9, and in the area's height of 32, giving y
    // = 9.
    spinner_->move(9, (32 - 14) / 2);
    connect(area_, &QAbstractButton::clicked, this, &DesktopSyncBar::syncRequested);
    connect(history_, &QAbstractButton::clicked, this, &DesktopSyncBar::historyRequested);
    // Phase and theme changes share one slot, because each look depends on both.
    connect(&sync_, &SyncGateway::stateChanged, this, &DesktopSyncBar::refresh);
    connect(&theme_, &Notifier::changed, this, &DesktopSyncBar::refresh);
    refresh();
}

QString DesktopSyncBar::statusText() const
{
    return area_->text();
}

// The one place that turns the gateway's phase into text, icon, colours and enabled state. It sets
// every part on each run, so nothing of the previous phase remains.
void DesktopSyncBar::refresh()
{
    const PaperThemeData& colors = colorsOf(theme_);
    const QColor error = rolesOf(theme_).error;
    const QFont font = desktopFont(12, QFont::Medium);
    // The header knows area_ only as a QAbstractButton, as BarTapArea is local to this file. The
    // cast holds because the constructor creates exactly that type.
    auto* area = static_cast<BarTapArea*>(area_);
    const SyncGateway::Phase phase = sync_.phase();
    switch (phase) {
    case SyncGateway::Phase::Idle:
        area->setText(u"点击立即同步"_s);
        area->setLook(LineIcon::Sync, true, colors.muted, font, colors.text, 16);
        break;
    case SyncGateway::Phase::Syncing:
        area->setText(u"云同步中…"_s);
        // The icon is switched off here and the spinner, made visible below, takes its place.
        area->setLook(LineIcon::Sync, false, colors.accent, font, colors.text, 16);
        break;
    case SyncGateway::Phase::Ok:
        area->setText(u"云端已同步"_s);
        area->setLook(LineIcon::CloudDone, true, colors.accent, font, colors.text, 16);
        break;
    case SyncGateway::Phase::Failed:
        // The area stays enabled after a failure, so a tap to retry sends the same syncRequested
        // as a first sync.
        area->setText(u"同步异常 · 重试"_s);
        area->setLook(LineIcon::SyncProblem, true, error, font, error, 16);
        break;
    }
    area->setAccessibleName(area->text());
    // A disabled button emits no clicked, which keeps a second syncRequested from being sent while
    // a sync runs.
    area->setEnabled(phase != SyncGateway::Phase::Syncing);
    spinner_->setColor(colors.accent);
    spinner_->setVisible(phase == SyncGateway::Phase::Syncing);
    history_->setColors(colors.muted, desktopWithOpacity(colors.text, 0.06));
    update();
}

void DesktopSyncBar::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = colorsOf(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surface);
    // The half pixel inset puts the centre of the 1 pixel pen inside the outermost pixels; on the
    // bare rectangle half of the line would be clipped.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

DesktopAccountBar::DesktopAccountBar(PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , settings_(new BarTapArea(theme, this))
    , night_(new DesktopIconButton(LineIcon::Moon, 17, this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    layout->addWidget(settings_, 1);
    layout->addWidget(night_);
    settings_->setText(u"设置"_s);
    settings_->setAccessibleName(u"设置"_s);
    connect(settings_, &QAbstractButton::clicked, this, &DesktopAccountBar::settingsRequested);
    // The click changes nothing on the button itself. Its icon and tip follow when the controller
    // reports the change, so they also stay right if the theme is changed elsewhere.
    connect(night_, &QAbstractButton::clicked, &theme_, &PaperThemeController::toggleNightMode);
    connect(&theme_, &Notifier::changed, this, &DesktopAccountBar::refresh);
    refresh();
}

void DesktopAccountBar::refresh()
{
    const PaperThemeData& colors = colorsOf(theme_);
    static_cast<BarTapArea*>(settings_)->setLook(LineIcon::Settings, true, colors.text,
                                                 desktopFont(13, QFont::Medium), colors.text, 17);
    const bool night = theme_.current() == PaperTheme::night;
    // The icon shows where a click leads, not the present state: a sun at night, a moon otherwise.
    // At night the tip also names the last light theme.
    night_->setIcon(night ? LineIcon::Sun : LineIcon::Moon);
    const QString tip = night ? u"切换到日间模式（"_s + paperThemeData(theme_.lastLight()).label + u"）"_s
                              : u"切换到夜间模式"_s;
    night_->setToolTip(tip);
    night_->setAccessibleName(tip);
    night_->setColors(colors.muted, desktopWithOpacity(colors.text, 0.06));
}
