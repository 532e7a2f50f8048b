/*
 * Draws a row of small custom-painted cells for choosing a highlight's type and colour, and turns
 * clicks on them into signals. The strip holds the selection and accent; its cells keep no copy
 * and read both from the strip each time they paint. A click only emits a signal, and the marked
 * cell changes once setSelection() is called. The cells are placed by hand in layoutCells(), and
 * paintEvent() draws only the divider between the two groups.
 */
#include "app/features/reader/selection/highlight_style_strip.h"

#include "app/core/theme/app_theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// The order here is the order on screen, and also the index into typeButtons_ and colorDots_,
// which the constructor fills from these arrays.
constexpr std::array kStripTypes{HighlightType::Marker, HighlightType::Straight, HighlightType::Wavy};
constexpr std::array kStripColors{HighlightColor::Red, HighlightColor::Purple, HighlightColor::Blue,
                                  HighlightColor::Green, HighlightColor::Yellow};
constexpr int kStripTypeWidth = 36;
constexpr int kStripTypeHeight = 32;
constexpr int kStripPadding = 6;
constexpr int kStripDividerGap = 8;
constexpr int kStripDotCell = 30;
constexpr double kStripDotDiameter = 18;
constexpr QRgb kStripMarkerStroke = 0xFFECA542;

QColor stripTint(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

// One type: the letter "A" drawn the way the type marks text; filled when selected.
class StripTypeButton final : public QWidget {
public:
    StripTypeButton(HighlightType type, HighlightStyleStrip* strip)
        : QWidget(strip)
        , type_(type)
        , strip_(strip)
    {
        setObjectName(u"highlightType-"_s + highlightTypeName(type));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kStripTypeWidth, kStripTypeHeight);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The click counts on release and only inside the cell, so pressing and then dragging off
        // the cell cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Q_EMIT strip_->typeSelected(type_);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = strip_->accent();
        const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
        if (strip_->selectedType() == type_) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(stripTint(accent, 0.18));
            painter.drawRoundedRect(box, 8, 8);
        }
        const QPointF centre = box.center();
        // Painted before the letter so that the letter stays on top. In the 36 by 32 cell the
        // centre is (18, 16), which puts the bar at x 9 to 27 and y 12 to 24, behind the lower
        // part of the "A".
        if (type_ == HighlightType::Marker) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(stripTint(QColor::fromRgba(kStripMarkerStroke), 0.35));
            painter.drawRoundedRect(QRectF(centre.x() - 9, centre.y() - 4, 18, 12), 3, 3);
        }
        QFont font = AppTheme::font();
        font.setPixelSize(15);
        font.setWeight(QFont::ExtraBold);
        painter.setFont(font);
        painter.setPen(accent);
        const QRectF letter(centre.x() - 10, centre.y() - 11, 20, 18);
        painter.drawText(letter, Qt::AlignCenter, u"A"_s);
        // Both underlines sit below the centre: the straight one fills y 24 to 26, the wavy one
        // runs along y 25, the middle of its 4 high area.
        if (type_ == HighlightType::Straight) {
            painter.fillRect(QRectF(centre.x() - 7, centre.y() + 8, 14, 2), accent);
        } else if (type_ == HighlightType::Wavy) {
            WavyLinePainter(accent).paint(painter, QRectF(centre.x() - 8, centre.y() + 7, 16, 4));
        }
    }

private:
    HighlightType type_;
    HighlightStyleStrip* strip_;
};

// One colour: a filled dot with a soft shadow, a white check mark on the selected one.
class StripColorDot final : public QWidget {
public:
    StripColorDot(HighlightColor color, HighlightStyleStrip* strip)
        : QWidget(strip)
        , color_(color)
        , strip_(strip)
    {
        setObjectName(u"highlightColor-"_s + highlightColorName(color));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(kStripDotCell, kStripDotCell);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            Q_EMIT strip_->colorSelected(color_);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPointF centre = QRectF(rect()).center();
        const QRectF dot(centre.x() - kStripDotDiameter / 2, centre.y() - kStripDotDiameter / 2,
                         kStripDotDiameter, kStripDotDiameter);
        painter.setPen(Qt::NoPen);
        // The shadow is three faint black discs, 1.8, 1.2 and 0.6 larger than the dot on each side
        // and moved down by 1. Where they overlap the black adds up, so it is darkest next to the
        // dot and fades outwards. The dot itself is painted last and covers their middle.
        for (int ring = 3; ring >= 1; --ring) {
            painter.setBrush(QColor(0, 0, 0, 22));
            painter.drawEllipse(
                dot.translated(0, 1).adjusted(-ring * 0.6, -ring * 0.6, ring * 0.6, ring * 0.6));
        }
        painter.setBrush(highlightDotColor(color_));
        painter.drawEllipse(dot);
        if (strip_->selectedColor() != color_)
            return;
        QPen pen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        painter.setPen(pen);
        QPainterPath check;
        check.moveTo(centre.x() - 4.5, centre.y() + 0.2);
        check.lineTo(centre.x() - 1.2, centre.y() + 3.4);
        check.lineTo(centre.x() + 4.6, centre.y() - 3.2);
        // The brush still holds the dot's colour, so the area drawPath() fills inside the open
        // check cannot be seen against the dot.
        painter.drawPath(check);
    }

private:
    HighlightColor color_;
    HighlightStyleStrip* strip_;
};

} // namespace

QColor highlightDotColor(HighlightColor color)
{
    switch (color) {
    case HighlightColor::Red:
        return QColor::fromRgba(0xFFE05344);
    case HighlightColor::Purple:
        return QColor::fromRgba(0xFF9C77DC);
    case HighlightColor::Blue:
        return QColor::fromRgba(0xFF4A90E2);
    case HighlightColor::Green:
        return QColor::fromRgba(0xFF4EBA75);
    case HighlightColor::Yellow:
        return QColor::fromRgba(0xFFECA542);
    }
    // Reached only by a value outside the enum, which gets the red of the first case.
    return QColor::fromRgba(0xFFE05344);
}

void WavyLinePainter::paint(QPainter& painter, const QRectF& area) const
{
    constexpr double kWaveSegment = 3.2;
    constexpr double kWaveAmplitude = 1.4;
    const double middle = area.top() + area.height() / 2;
    QPainterPath path(QPointF(area.left(), middle));
    double x = 0;
    bool up = true;
    // Each pass adds one arc that starts and ends on the middle line, and the last is cut to fit:
    // a width of 10 gives three arcs up to 9.6 and one of 0.4. The control point lies 1.4 off the
    // line, but a quadratic curve reaches only half of that, so the wave swings 0.7 to each side.
    // An area without width adds no arc.
    while (x < area.width()) {
        const double next = std::min(x + kWaveSegment, area.width());
        const double control = middle + (up ? -kWaveAmplitude : kWaveAmplitude);
        path.quadTo(QPointF(area.left() + (x + next) / 2, control), QPointF(area.left() + next, middle));
        up = !up;
        x = next;
    }
    // The caller's pen and brush come back afterwards. Without NoBrush the arcs would be filled
    // with whatever brush was set.
    painter.save();
    painter.setPen(QPen(color_, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

HighlightStyleStrip::HighlightStyleStrip(HighlightType selectedType, HighlightColor selectedColor,
                                         QColor accent, QWidget* parent)
    : QWidget(parent)
    , type_(selectedType)
    , color_(selectedColor)
    , accent_(accent)
{
    setObjectName(u"highlightStyleStrip"_s);
    setAttribute(Qt::WA_NoSystemBackground);
    for (HighlightType type : kStripTypes)
        typeButtons_.append(new StripTypeButton(type, this));
    for (HighlightColor color : kStripColors)
        colorDots_.append(new StripColorDot(color, this));
    setMinimumHeight(kHeight);
    layoutCells();
}

void HighlightStyleStrip::setSelection(HighlightType type, HighlightColor color)
{
    // No signal is sent from here, so an owner can call this while handling typeSelected or
    // colorSelected without starting a loop.
    if (type == type_ && color == color_)
        return;
    type_ = type;
    color_ = color;
    update();
    // All cells are asked to repaint, since one loses the mark while another gains it.
    for (QWidget* cell : typeButtons_ + colorDots_)
        cell->update();
}

void HighlightStyleStrip::setAccent(QColor accent)
{
    if (accent == accent_)
        return;
    accent_ = accent;
    update();
    // The dots are left out because they do not use the accent.
    for (QWidget* cell : std::as_const(typeButtons_))
        cell->update();
}

QWidget* HighlightStyleStrip::typeButton(HighlightType type) const
{
    // A type that is not in the array gives an index equal to its size, for which value() returns
    // null.
    const auto index = std::find(kStripTypes.begin(), kStripTypes.end(), type) - kStripTypes.begin();
    return typeButtons_.value(index);
}

QWidget* HighlightStyleStrip::colorDot(HighlightColor color) const
{
    const auto index = std::find(kStripColors.begin(), kStripColors.end(), color) - kStripColors.begin();
    return colorDots_.value(index);
}

QSize HighlightStyleStrip::sizeHint() const
{
    const int types = int(kStripTypes.size()) * kStripTypeWidth;
    const int dots = int(kStripColors.size()) * kStripDotCell;
    // 12 for the padding, 108 for the types, 17 for the divider with its gaps and 150 for the dots
    // make 287.
    return {kStripPadding * 2 + types + kStripDividerGap * 2 + 1 + dots, kHeight};
}

void HighlightStyleStrip::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutCells();
}

// The types keep their width at the left; the dots spread evenly over the rest.
void HighlightStyleStrip::layoutCells()
{
    int x = kStripPadding;
    for (QWidget* button : std::as_const(typeButtons_)) {
        button->move(x, (height() - kStripTypeHeight) / 2);
        x += kStripTypeWidth;
    }
    const int dotsLeft = x + kStripDividerGap * 2 + 1;
    // The dots start at x 131. At a width of 337 they share 200, so each gets a step of 40 and is
    // centred in it: the first at 136, the second at 176. Below a width of 287 the step stays at
    // 30, so the dots run past the right edge instead of overlapping.
    const int dotsWidth =
        std::max(width() - kStripPadding - dotsLeft, int(colorDots_.size()) * kStripDotCell);
    const double step = double(dotsWidth) / double(colorDots_.size());
    for (int i = 0; i < colorDots_.size(); ++i)
        colorDots_[i]->move(dotsLeft + int(step * i + (step - kStripDotCell) / 2),
                            (height() - kStripDotCell) / 2);
}

void HighlightStyleStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Must agree with layoutCells(): the line is at x 122, and 1 for the line plus a gap of 8
    // leads to the first dot's space at 131.
    const int dividerX = kStripPadding + int(kStripTypes.size()) * kStripTypeWidth + kStripDividerGap;
    painter.fillRect(QRect(dividerX, height() / 2 - 10, 1, 20), stripTint(accent_, 0.15));
}
