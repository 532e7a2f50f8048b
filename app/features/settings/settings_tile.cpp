/*
 * Builds, colours and drives one settings row. The constructor creates the parts shared by all
 * kinds, adds the trailing widgets of its own kind, then runs the setters and applyTheme, so the
 * code that fills the row first also refreshes it later. Mouse and keyboard input both end in
 * activate, which calls the callback held in the fields; the row never changes its own switch
 * value and waits for its owner to set it. Widgets that a kind lacks stay null, so shared code
 * tests for them first.
 */
#include "app/features/settings/settings_tile.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/ui/toggle_switch.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kTileIconSquare = 32;
constexpr int kTileIconSize = 18;
constexpr int kTileDotSize = 8;

// The news mark before a value text: an accent dot ringed in the card's colour.
class SettingsTileDot : public QWidget {
public:
    explicit SettingsTileDot(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        // Two pixels more than the dot leave room for the ring: 8 + 2 makes a widget 10 pixels
        // square.
        setFixedSize(kTileDotSize + 2, kTileDotSize + 2);
    }
    void setColors(const QColor& fill, const QColor& ring)
    {
        fill_ = fill;
        ring_ = ring;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(ring_, 1.5));
        painter.setBrush(fill_);
        // Half of the 1.5 pen falls outside the path, so the 0.75 inset keeps the ring uncut: the
        // path is 8.5 wide, the ring reaches out to 10 and the fill shows 7 wide.
        painter.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }

private:
    QColor fill_;
    QColor ring_;
};

QPixmap tileIconSquare(LineIcon icon, const QColor& color)
{
    // Drawn at the screen's density to stay sharp: at ratio 2 the pixmap holds 64 × 64 device
    // pixels, while the painting below still counts in 32 × 32.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    QPixmap pixmap(QSize(kTileIconSquare, kTileIconSquare) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    // A new pixmap has undefined content, which would show outside the rounded corners.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor tint = color;
    tint.setAlphaF(0.12f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawRoundedRect(QRectF(0, 0, kTileIconSquare, kTileIconSquare), 8, 8);
    // Centres the icon in its square: (32 - 18) / 2 leaves 7 on each side.
    const qreal inset = (kTileIconSquare - kTileIconSize) / 2.0;
    paintLineIcon(painter, icon, QRectF(inset, inset, kTileIconSize, kTileIconSize), color);
    return pixmap;
}

void setTextColor(QLabel* label, const QColor& color)
{
    AppTheme::setTextColor(label, color);
}

} // namespace

QColor settingsSecondaryColor(bool dark)
{
    return dark ? QColor::fromRgba(0xFF8E8E93) : QColor::fromRgba(0xFF7A7469);
}

SettingsTile::SettingsTile(SettingsTileFields fields, PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , fields_(std::move(fields))
    , theme_(theme)
{
    setObjectName(u"settingsTile"_s);
    setAccessibleName(fields_.title);
    setMinimumHeight(kMinHeight);
    setAttribute(Qt::WA_Hover);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    row->setSpacing(0);

    icon_ = new QLabel;
    icon_->setFixedSize(kTileIconSquare, kTileIconSquare);
    row->addWidget(icon_, 0, Qt::AlignVCenter);
    row->addSpacing(8);

    // This column has no widget yet; its labels become children of the row when addLayout joins it
    // to the outer layout.
    auto* texts = new QVBoxLayout;
    texts->setContentsMargins(0, 0, 0, 0);
    texts->setSpacing(2);
    title_ = new QLabel(fields_.title);
    title_->setObjectName(u"settingsTileTitle"_s);
    title_->setFont(AppTheme::font(14.5, QFont::Medium));
    texts->addWidget(title_);
    subtitle_ = new QLabel;
    subtitle_->setObjectName(u"settingsTileSubtitle"_s);
    subtitle_->setFont(AppTheme::font(12));
    // A long subtitle wraps and makes the row taller, which is why the row sets a minimum height
    // and not a fixed one.
    subtitle_->setWordWrap(true);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    row->addSpacing(8);

    switch (fields_.type) {
    case TileType::navigation: {
        dot_ = new SettingsTileDot;
        row->addWidget(dot_, 0, Qt::AlignVCenter);
        row->addSpacing(5);
        value_ = new QLabel;
        value_->setObjectName(u"settingsTileValue"_s);
        row->addWidget(value_, 0, Qt::AlignVCenter);
        row->addSpacing(2);
        chevron_ = new QLabel;
        chevron_->setFixedSize(20, 20);
        row->addWidget(chevron_, 0, Qt::AlignVCenter);
        break;
    }
    case TileType::switchTile:
        switch_ = new ToggleSwitch;
        // The row decides: the switch shows the stored value.
        switch_->setInteractive(false);
        switch_->setChecked(fields_.switchValue);
        row->addWidget(switch_, 0, Qt::AlignVCenter);
        break;
    case TileType::normal:
        if (fields_.trailing != nullptr)
            row->addWidget(fields_.trailing, 0, Qt::AlignVCenter);
        break;
    }
    // Decided once, as the callbacks are not replaced after construction. Tab reaches a reacting
    // row, but a click does not move the focus to it.
    if (reacts()) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    // The setters run only now that the layouts have given the labels a parent; showing a label
    // without one would open it as a window.
    setSubtitle(fields_.subtitle);
    setValueText(fields_.valueText);
    // The signal reports later changes only, so the first colours are applied by hand.
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &SettingsTile::applyTheme);
}

void SettingsTile::setSubtitle(std::optional<QString> subtitle)
{
    // No subtitle hides the label, while an empty string keeps it visible and blank.
    fields_.subtitle = std::move(subtitle);
    subtitle_->setText(fields_.subtitle.value_or(QString()));
    subtitle_->setVisible(fields_.subtitle.has_value());
}

void SettingsTile::setValueText(std::optional<QString> valueText)
{
    // Stored for every kind, though only navigation rows have a label to show it. The dot is
    // created together with that label, so one null test covers both.
    fields_.valueText = std::move(valueText);
    if (value_ == nullptr)
        return;
    value_->setText(fields_.valueText.value_or(QString()));
    value_->setVisible(fields_.valueText.has_value());
    // The dot marks a value text; without one only the chevron shows.
    dot_->setVisible(fields_.dot && fields_.valueText.has_value());
}

void SettingsTile::setValue(std::optional<QString> valueText, bool dot)
{
    // The flag must be set first because setValueText reads it to show the dot. The theme is
    // applied again afterwards because the flag also picks the text's weight and colour.
    fields_.dot = dot;
    setValueText(std::move(valueText));
    applyTheme();
}

void SettingsTile::setSwitchValue(bool value)
{
    // Does not call onChanged, so an owner may call this from that callback without a loop. The
    // stored value is also what the next tap negates.
    fields_.switchValue = value;
    if (switch_ != nullptr)
        switch_->setChecked(value);
}

bool SettingsTile::reacts() const
{
    // A switch row looks at onChanged alone; an onTap given to it is ignored.
    return fields_.type == TileType::switchTile ? bool(fields_.onChanged) : bool(fields_.onTap);
}

void SettingsTile::activate()
{
    // The stored value stays as it is here: with false stored, each tap asks for true until the
    // owner calls setSwitchValue.
    if (fields_.type == TileType::switchTile) {
        if (fields_.onChanged)
            fields_.onChanged(!fields_.switchValue);
    } else if (fields_.onTap) {
        fields_.onTap();
    }
}

void SettingsTile::applyTheme()
{
    const AppTheme applied = AppTheme::forPaperTheme(theme_.current());
    const AppThemeRoles& roles = applied.roles();
    const QColor secondary = settingsSecondaryColor(roles.dark);
    icon_->setPixmap(tileIconSquare(fields_.icon, fields_.iconColor.value_or(roles.accent)));
    setTextColor(title_, roles.dark ? QColor(Qt::white) : QColor::fromRgba(0xFF1F1F1F));
    setTextColor(subtitle_, secondary);
    // The constructor creates the value, dot and chevron together, so this test covers all three,
    // and the cast below holds because the dot is always a SettingsTileDot.
    if (value_ != nullptr) {
        value_->setFont(AppTheme::font(13, fields_.dot ? QFont::DemiBold : QFont::Normal));
        setTextColor(value_, fields_.dot ? roles.accent : secondary);
        static_cast<SettingsTileDot*>(dot_)->setColors(roles.accent,
                                                       roles.dark ? roles.surface : QColor(Qt::white));
        QColor chevronColor = secondary;
        chevronColor.setAlphaF(0.7f);
        chevron_->setPixmap(lineIconPixmap(LineIcon::ChevronRight, chevronColor, 20));
    }
    if (switch_ != nullptr)
        switch_->setColors(roles.accent, roles.dark ? QColor(0x48, 0x48, 0x4A) : QColor(0xD9, 0xD9, 0xDE),
                           roles.dark ? QColor(0xB0, 0xB0, 0xB5) : QColor(Qt::white));
    update();
}

void SettingsTile::paintEvent(QPaintEvent*)
{
    // Children paint after their parent, so the wash lies beneath the icon and texts. A press
    // takes the stronger wash even while hovered.
    if (!reacts() || (!hovered_ && !pressed_))
        return;
    // The ink of a touch: a faint wash of the text colour over the whole row.
    QPainter painter(this);
    const bool dark = AppTheme::forPaperTheme(theme_.current()).roles().dark;
    QColor ink = dark ? QColor(Qt::white) : QColor(Qt::black);
    ink.setAlphaF(pressed_ ? 0.08f : 0.035f);
    painter.fillRect(rect(), ink);
}

void SettingsTile::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && reacts()) {
        pressed_ = true;
        update();
    }
    // Accepted even when the row does not react, so the press does not travel on to the parent
    // widget.
    event->accept();
}

void SettingsTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The press ends before the action runs, whichever button was released. Releasing outside the
    // row cancels the tap.
    const bool wasPressed = pressed_;
    pressed_ = false;
    update();
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

void SettingsTile::keyPressEvent(QKeyEvent* event)
{
    if (reacts() &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
        activate();
        event->accept();
        return;
    }
    // Other keys, and all keys on a row that does not react, go on to the default handling.
    QWidget::keyPressEvent(event);
}

void SettingsTile::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SettingsTile::leaveEvent(QEvent* event)
{
    hovered_ = false;
    // Dropped as well, so that a press whose release never arrives cannot leave the row dark.
    pressed_ = false;
    update();
    QWidget::leaveEvent(event);
}
