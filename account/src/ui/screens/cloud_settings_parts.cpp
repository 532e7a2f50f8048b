/*
 * Draws the small widgets the storage settings are put together from. Each one paints itself and
 * looks up the style of its own window at every paint, so new colours need only a repaint. The
 * size hints of badge, result row and button measure with the font the paint uses, so the fixed
 * numbers in the two must change together. The widgets hold no settings logic: their owner sets
 * checked, busy or danger and handles the clicks.
 */
#include "account/src/ui/screens/cloud_settings_parts.h"

#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

const QColor kCloudSuccessGreen = QColor::fromRgba(0xFF10B981);
constexpr qreal kCloudCardRadius = 14;

QFont cloudPartFont(int pixels, QFont::Weight weight = QFont::Normal)
{
    return vaskPixelFont(VaskStyle::of(nullptr).body(), pixels, weight);
}

QColor cloudBorder(const QWidget* widget)
{
    const VaskStyle style = VaskStyle::of(widget);
    return vaskAccountTheme().softBorder(style.dark);
}

} // namespace

VaskGlyph cloudProviderGlyph(CloudProviderIcon icon)
{
    return icon == CloudProviderIcon::Server ? VaskGlyph::Server : VaskGlyph::Cloud;
}

CloudPanel::CloudPanel(QWidget* parent)
    : QWidget(parent)
{}

void CloudPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    QPainterPath shape;
    // Half a pixel in on each side puts the 1-wide border on whole pixels: in a width of 100 the
    // line runs from 0.5 to 99.5 and covers 0 to 1 and 99 to 100.
    shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCloudCardRadius, kCloudCardRadius);
    painter.fillPath(shape, style.surface);
    painter.setPen(QPen(cloudBorder(this), 1));
    painter.drawPath(shape);
}

CloudTypeCard::CloudTypeCard(const CloudProviderAdapter& adapter, QWidget* parent)
    : HoverButton(parent)
    , typeId_(adapter.id)
    , name_(adapter.displayName)
    , tagline_(adapter.tagline)
    , glyph_(cloudProviderGlyph(adapter.icon))
{
    setText(adapter.displayName);
    setAccessibleName(adapter.displayName);
    // Checkable, so a click toggles the card by itself; the owner has to set the check marks again
    // to keep one card chosen.
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The painted rows sit at fixed heights and need the full 124: icon 16 to 44, name 50 to 74,
    // tagline from 76 to 8 above the lower edge, so 40 high.
    setMinimumHeight(sizeHint().height());
}

QSize CloudTypeCard::sizeHint() const
{
    return {160, 124};
}

void CloudTypeCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    const bool chosen = isChecked();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), kCloudCardRadius, kCloudCardRadius);
    painter.fillPath(shape, chosen ? vaskFaded(style.primary, 0.08) : style.surface);
    if (isHovered() && isEnabled() && !chosen)
        painter.fillPath(shape, vaskFaded(style.onSurface, 0.04));
    painter.setPen(QPen(chosen ? style.primary : cloudBorder(this), chosen ? 1.6 : 1));
    painter.drawPath(shape);

    const QColor ink = chosen ? style.primary : style.onSurface;
    drawVaskGlyph(painter, glyph_, QRectF(width() / 2.0 - 14, 16, 28, 28), ink);
    painter.setPen(ink);
    painter.setFont(cloudPartFont(15, QFont::DemiBold));
    painter.drawText(QRect(8, 50, width() - 16, 24), Qt::AlignCenter, name_);
    painter.setPen(style.onSurfaceVariant);
    painter.setFont(cloudPartFont(11));
    painter.drawText(QRect(10, 76, width() - 20, height() - 84),
                     Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, tagline_);
}

CloudLockedBadge::CloudLockedBadge(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"cloudLockedBadge"_s);
    setAccessibleName(u"已锁定"_s);
    setFont(cloudPartFont(11, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CloudLockedBadge::sizeHint() const
{
    // 24 before the text for the lock and 6 after it, as paintEvent() lays them out.
    return {QFontMetrics(font()).horizontalAdvance(u"已锁定"_s) + 30, 22};
}

void CloudLockedBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.fillPath(shape, vaskFaded(style.primary, 0.12));
    painter.save();
    // The 20-unit glyph scaled by 0.8 is 16 high and, moved down by 3, centred in the height of
    // 22.
    painter.translate(6, 3);
    painter.scale(0.8, 0.8);
    drawVaskGlyph(painter, VaskGlyph::Lock, QRectF(0, 0, 20, 20), style.primary);
    painter.restore();
    painter.setPen(style.primary);
    painter.drawText(QRect(24, 0, width() - 28, height()), Qt::AlignVCenter | Qt::AlignLeft, u"已锁定"_s);
}

CloudTestResultRow::CloudTestResultRow(CloudTestResult result, QWidget* parent)
    : QWidget(parent)
    , result_(std::move(result))
{
    setObjectName(u"cloudTestResult"_s);
    // The parameter was moved into result_ above, so only the member may be read here.
    setAccessibleName(result_.message);
    setFont(cloudPartFont(13));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

QSize CloudTestResultRow::sizeHint() const
{
    return {320, heightForWidth(320)};
}

int CloudTestResultRow::heightForWidth(int width) const
{
    // Wraps at 30 less than the row while the paint has 28 less, so the text needs no more lines
    // than were measured: at width 320 that is 290 against 292. Two lines of 18 give 36 + 4 = 40.
    // The least height of 22 holds the 20-high mark beside a short message.
    const QRect text = QFontMetrics(font()).boundingRect(QRect(0, 0, std::max(40, width - 30), 1000),
                                                         Qt::TextWordWrap, result_.message);
    return std::max(22, text.height() + 4);
}

void CloudTestResultRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    const QColor ink = result_.ok ? kCloudSuccessGreen : style.error;
    drawVaskGlyph(painter, result_.ok ? VaskGlyph::Check : VaskGlyph::Alert, QRectF(0, 1, 20, 20), ink);
    painter.setPen(ink);
    painter.drawText(QRect(28, 2, width() - 28, height() - 2),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, result_.message);
}

CloudActionButton::CloudActionButton(const QString& label, Kind kind, QWidget* parent)
    : HoverButton(parent)
    , kind_(kind)
    , spin_(new QVariantAnimation(this))
{
    setText(label);
    setFont(cloudPartFont(15, kind == Kind::Text ? QFont::Medium : QFont::DemiBold));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setFixedHeight(kind == Kind::Text ? 36 : 46);
    setSizePolicy(kind == Kind::Text ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Fixed);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    // Loops until stop(); each step repaints, as the ring is drawn from the animation's current
    // value.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

void CloudActionButton::setDanger(bool danger)
{
    danger_ = danger;
    update();
}

// Busy also decides whether the button is enabled, so setBusy(false) enables a button disabled for
// another reason. Repeating setBusy(true) does not restart a running ring.
void CloudActionButton::setBusy(bool busy)
{
    busy_ = busy;
    setEnabled(!busy);
    if (busy)
        spin_->start();
    else
        spin_->stop();
    update();
}

QSize CloudActionButton::sizeHint() const
{
    // 18 on each side of the label; the ring and its gap take 24 of these 36 when busy, leaving 6
    // a side.
    return {QFontMetrics(font()).horizontalAdvance(text()) + 36, height()};
}

void CloudActionButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    const qreal opacity = isEnabled() ? 1.0 : 0.45;
    // A filled button keeps its onPrimary ink even in danger; an outlined one changes its label
    // but not its border.
    QColor ink = kind_ == Kind::Filled ? style.onPrimary : danger_ ? style.error : style.primary;
    ink = vaskFaded(ink, opacity);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    if (kind_ == Kind::Filled)
        painter.fillPath(shape, vaskFaded(style.primary, opacity));
    if (kind_ == Kind::Outlined) {
        painter.setPen(QPen(vaskFaded(style.primary, opacity), 1.3));
        painter.drawPath(shape);
    }
    if (isEnabled() && (isDown() || isHovered())) {
        const QColor layer = kind_ == Kind::Filled ? QColor(Qt::white) : ink;
        painter.fillPath(shape, vaskFaded(layer, isDown() ? 0.14 : 0.07));
    }
    const QFontMetrics metrics(font());
    const int textWidth = metrics.horizontalAdvance(text());
    int x = (width() - textWidth) / 2;
    if (busy_) {
        const int ring = 16;
        // Centres ring, gap and label as one group. In a width of 200 a label of 60 starts at 58 +
        // 24 = 82, the ring at 58, and 58 stay free on the right.
        x = (width() - textWidth - ring - 8) / 2 + ring + 8;
        const QRectF circle(x - ring - 8, height() / 2.0 - ring / 2.0, ring, ring);
        painter.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
        // drawArc() counts in sixteenths of a degree, anticlockwise; the minus makes the ring turn
        // clockwise, with a gap of 90 degrees.
        painter.drawArc(circle, static_cast<int>(-spin_->currentValue().toDouble() * 16), 270 * 16);
    }
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(QRect(x, 0, textWidth + 2, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}
