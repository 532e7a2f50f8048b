#include "app/ui/paper_theme_swatches.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int kTileMarginX = 4;
// Room below and above a tile for the current tile's shadow (blur 8, 2 down).
constexpr int kTileShadowRoom = 6;
constexpr int kTilePaddingY = 12;
constexpr int kTileRadius = 12;
constexpr int kDot = 20;
constexpr int kLabelGap = 6;

QFont labelFont(bool bold)
{
    QFont font = AppTheme::font();
    font.setPixelSize(11);
    font.setBold(bold);
    return font;
}

void paintShadow(QPainter& painter, const QRectF& tile, QColor color)
{
    // Accent at 15 % in layers fading out over the blur.
    constexpr int kLayers = 4;
    color.setAlphaF(0.15f / kLayers * 1.6f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QRectF base = tile.translated(0, 2);
    for (int layer = kLayers; layer >= 1; --layer)
        painter.drawRoundedRect(base.adjusted(-layer, -layer, layer, layer), kTileRadius + layer,
                                kTileRadius + layer);
}

void paintCheck(QPainter& painter, const QRectF& box)
{
    painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPainterPath check;
    check.moveTo(box.left() + 0.12 * box.width(), box.top() + 0.52 * box.height());
    check.lineTo(box.left() + 0.40 * box.width(), box.top() + 0.78 * box.height());
    check.lineTo(box.left() + 0.88 * box.width(), box.top() + 0.24 * box.height());
    painter.drawPath(check);
}

} // namespace

PaperThemeSwatch::PaperThemeSwatch(PaperTheme theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(paperThemeData(theme).label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void PaperThemeSwatch::setCurrent(bool current)
{
    if (current_ == current)
        return;
    current_ = current;
    update();
}

QSize PaperThemeSwatch::sizeHint() const
{
    const int label = QFontMetrics(labelFont(true)).height();
    return {2 * kTileMarginX + 72,
            2 * kTileShadowRoom + kTilePaddingY + kDot + kLabelGap + label + kTilePaddingY};
}

QSize PaperThemeSwatch::minimumSizeHint() const
{
    return {2 * kTileMarginX + 56, sizeHint().height()};
}

void PaperThemeSwatch::paintEvent(QPaintEvent*)
{
    const PaperThemeData& data = paperThemeData(theme_);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF tile =
        QRectF(rect()).adjusted(kTileMarginX, kTileShadowRoom, -kTileMarginX, -kTileShadowRoom);

    if (current_)
        paintShadow(painter, tile, data.accent);
    const double outline = current_ ? 2.0 : 1.0;
    painter.setPen(QPen(current_ ? data.accent : data.border, outline));
    painter.setBrush(data.page);
    painter.drawRoundedRect(tile.adjusted(outline / 2, outline / 2, -outline / 2, -outline / 2), kTileRadius,
                            kTileRadius);

    const QFont font = labelFont(current_);
    const int labelHeight = QFontMetrics(font).height();
    const double contentHeight = kDot + kLabelGap + labelHeight;
    const double top = tile.center().y() - contentHeight / 2;
    const QRectF dot(tile.center().x() - kDot / 2.0, top, kDot, kDot);
    painter.setPen(Qt::NoPen);
    painter.setBrush(data.accent);
    painter.drawEllipse(dot);
    if (current_)
        paintCheck(painter, dot.adjusted(4, 4, -4, -4));

    painter.setFont(font);
    painter.setPen(data.text);
    const QRectF label(tile.left(), dot.bottom() + kLabelGap, tile.width(), labelHeight);
    painter.drawText(label, Qt::AlignHCenter | Qt::AlignTop, data.label);
}

void PaperThemeSwatch::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT picked(theme_);
    QWidget::mouseReleaseEvent(event);
}

void PaperThemeSwatch::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        Q_EMIT picked(theme_);
        return;
    }
    QWidget::keyPressEvent(event);
}

PaperThemePickerRow::PaperThemePickerRow(PaperThemeController& controller, QWidget* parent)
    : QWidget(parent)
    , controller_(controller)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (const PaperTheme theme : kPaperThemes) {
        auto* swatch = new PaperThemeSwatch(theme, this);
        connect(swatch, &PaperThemeSwatch::picked, &controller_, &PaperThemeController::setTheme);
        layout->addWidget(swatch, 1);
        swatches_.append(swatch);
    }
    connect(&controller_, &Notifier::changed, this, &PaperThemePickerRow::sync);
    sync();
}

PaperThemeSwatch* PaperThemePickerRow::swatch(PaperTheme theme) const
{
    return swatches_.value(paperThemeIndex(theme));
}

void PaperThemePickerRow::sync()
{
    for (PaperThemeSwatch* swatch : swatches_)
        swatch->setCurrent(swatch->theme() == controller_.current());
}
