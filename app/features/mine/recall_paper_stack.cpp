/*
 * Paints a small pile of paper sheets and holds the card widget that lies on the top one. At rest
 * the card draws itself as a child widget over its sheet. An animated setCard replaces it for a
 * moment by two pictures, old and new, which paintEvent blends by progress_ until the animation
 * finishes and the real card is shown. Each sheet keeps its own cached pixmap, so the frames of a
 * swap don't draw the shadows again.
 */
#include "app/features/mine/recall_paper_stack.h"

#include "app/core/theme/paper_theme_controller.h"

#include <QEasingCurve>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>
#include <cmath>

namespace {

// Shift right and down, turn in radians, tint alpha over the surface in a light and a dark theme;
// back sheet first.
struct RecallSheetPlace {
    double shift;
    double turn;
    double lightAlpha;
    double darkAlpha;
};
constexpr RecallSheetPlace kRecallSheets[] = {
    {10, 0.018, 0.035, 0.04}, {6.5, 0.012, 0.02, 0.025}, {3.5, 0.006, 0.01, 0.012}};
// Room around the card for the turned sheets and the shadow.
constexpr int kRecallMargin = 14;

double recallLuminance(const QColor& color)
{
    // Undoes the sRGB curve first, since the weights below apply to linear light; black gives 0
    // and white 1.
    auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) +
           0.0722 * channel(color.blueF());
}

QColor recallTint(const QColor& surface, bool dark, double alpha)
{
    const QColor over = dark ? QColor(Qt::white) : QColor(Qt::black);
    return QColor::fromRgbF(float(surface.redF() * (1 - alpha) + over.redF() * alpha),
                            float(surface.greenF() * (1 - alpha) + over.greenF() * alpha),
                            float(surface.blueF() * (1 - alpha) + over.blueF() * alpha));
}

} // namespace

bool recallDarkPage(const QColor& page)
{
    // The limit is in linear light: a grey of 0.4 per channel gives about 0.13 and is dark, one of
    // 0.5 gives about 0.21 and is not.
    return recallLuminance(page) < 0.2;
}

void RecallPaperSheet::paint(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& border)
{
    // Must exceed the shadow's reach, 12 for the widest ring plus 4 for the shift down, or the
    // pixmap would cut it off.
    const int pad = 24;
    const QSize size = rect.size().toSize();
    if (cache_.isNull() || size != size_ || fill != fill_ || border != border_) {
        size_ = size;
        fill_ = fill;
        border_ = border;
        const qreal ratio = painter.device()->devicePixelRatioF();
        // Sized in device pixels: a 300 x 400 sheet at ratio 2 needs 696 x 896.
        cache_ = QPixmap((size + QSize(2 * pad, 2 * pad)) * ratio);
        cache_.setDevicePixelRatio(ratio);
        cache_.fill(Qt::transparent);
        QPainter sheet(&cache_);
        sheet.setRenderHint(QPainter::Antialiasing);
        const QRectF body(pad, pad, size.width(), size.height());
        // A soft shadow, 4 down, fading over about 12 px.
        sheet.setPen(Qt::NoPen);
        // The rings overlap, so their faint alphas add up towards the sheet, from about 0.0008 for
        // the outermost to 0.01 for the innermost.
        for (int ring = 12; ring >= 1; --ring) {
            QColor shade(0, 0, 0);
            shade.setAlphaF(0.04f * float(13 - ring) / 12.0f / 4.0f);
            sheet.setBrush(shade);
            sheet.drawRoundedRect(body.translated(0, 4).adjusted(-ring, -ring, ring, ring), 3 + ring,
                                  3 + ring);
        }
        sheet.setBrush(fill);
        sheet.setPen(QPen(border, 1));
        // The half-pixel inset puts the 1 px border on whole pixels.
        sheet.drawRoundedRect(body.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
    painter.drawPixmap(rect.topLeft() - QPointF(pad, pad), cache_);
}

RecallPaperStack::RecallPaperStack(PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , swap_(new QVariantAnimation(this))
{
    swap_->setDuration(kSwapMs);
    swap_->setStartValue(0.0);
    swap_->setEndValue(1.0);
    connect(swap_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        progress_ = value.toDouble();
        update();
    });
    // Drops the pictures and brings back the card that setCard hid for the swap.
    connect(swap_, &QVariantAnimation::finished, this, [this] {
        progress_ = 1.0;
        outgoing_ = {};
        incoming_ = {};
        if (card_)
            card_->show();
        update();
    });
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

bool RecallPaperStack::swapRunning() const
{
    return swap_->state() == QAbstractAnimation::Running;
}

QRect RecallPaperStack::cardRect() const
{
    // Leaves more room on the right and below, where the sheets shift to: a widget of 314 x 414
    // gives a card of 293 x 393 at (7, 7).
    return rect().adjusted(kRecallMargin / 2, kRecallMargin / 2, -kRecallMargin, -kRecallMargin);
}

// Takes over the card, which must be a new non-null widget, as the one held before is deleted.
// Without a previous card or while the stack is hidden, it is shown at once.
void RecallPaperStack::setCard(QWidget* card, bool animated)
{
    QPointer<QWidget> previous = card_;
    card_ = card;
    card->setParent(this);
    card->setGeometry(cardRect());
    if (!animated || !previous || !isVisible()) {
        delete previous;
        card->show();
        return;
    }
    // Ends a swap still under way; the new pictures then replace both of its own.
    swap_->stop();
    // The old card has to be pictured before it is deleted.
    outgoing_ = previous->grab();
    delete previous;
    // Applies style and fonts first, so the picture matches the card shown later.
    card->ensurePolished();
    incoming_ = card->grab();
    card->hide();
    progress_ = 0.0;
    swap_->start();
}

void RecallPaperStack::resizeEvent(QResizeEvent*)
{
    if (card_)
        card_->setGeometry(cardRect());
}

void RecallPaperStack::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    const bool dark = recallDarkPage(colors.page);
    const QRectF area = cardRect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < 3; ++i) {
        const RecallSheetPlace& place = kRecallSheets[i];
        painter.save();
        // Shifting before turning makes each sheet turn about its own top left corner.
        painter.translate(area.topLeft() + QPointF(place.shift, place.shift));
        painter.rotate(place.turn * 180.0 / M_PI);
        sheets_[i].paint(painter, QRectF(QPointF(0, 0), area.size()),
                         recallTint(colors.surface, dark, dark ? place.darkAlpha : place.lightAlpha),
                         colors.border);
        painter.restore();
    }
    // The card's own sheet; its content is the card widget (or, mid-swap, the two pictures).
    cardSheet_.paint(painter, area, colors.surface, colors.border);
    if (!swapRunning())
        return;
    // Halfway, out is 0.125 and in is 0.875: the old card is still at opacity 0.875 and, at a
    // height of 400, has risen 3 px.
    const double out = QEasingCurve(QEasingCurve::InCubic).valueForProgress(progress_);
    const double in = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(progress_);
    if (!outgoing_.isNull()) {
        painter.setOpacity(1.0 - out);
        painter.drawPixmap(area.topLeft() - QPointF(0, 0.06 * area.height() * out), outgoing_);
    }
    if (!incoming_.isNull()) {
        painter.setOpacity(in);
        const double scale = 0.97 + 0.03 * in;
        // Moves the origin to the centre and back, so the new card grows from its middle and not
        // from a corner.
        painter.translate(area.center());
        painter.scale(scale, scale);
        painter.translate(-area.center());
        painter.drawPixmap(area.topLeft(), incoming_);
    }
}
