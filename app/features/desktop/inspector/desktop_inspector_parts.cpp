/*
 * Holds the drawing and styling that the inspector's tabs and header share: colours for a theme,
 * styled boxes and labels, the tab pill and the clipped quote. Boxes and labels get their colours
 * through style sheets, while the pill and the quote paint themselves. In InspectorQuote, linesFor
 * does the line breaking for both the height and the painting, so the two agree at the same width.
 */
#include "app/features/desktop/inspector/desktop_inspector_parts.h"

#include "app/core/theme/app_theme.h"
#include "app/features/desktop/desktop_widgets.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kQuoteBarWidth = 3;
constexpr int kQuoteGap = 8;

} // namespace

InspectorLook inspectorLook(PaperTheme theme)
{
    const AppThemeRoles roles = AppTheme::forPaperTheme(theme).roles();
    // Fills the fields by position, so their order in InspectorLook matters.
    return {paperThemeData(theme), roles.onPrimary, roles.error};
}

QString inspectorCss(const QColor& color)
{
    // Writes alpha as a fraction from 0 to 1: opaque red becomes rgba(255,0,0,1).
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

QFrame* inspectorBox(const QString& name, const QColor& fill, const QColor& border, int radius,
                     QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setObjectName(name);
    const QString borderCss = border.isValid() ? u"1px solid "_s + inspectorCss(border) : u"none"_s;
    // A QLabel is a QFrame too, so the name in the selector keeps labels inside the box from
    // getting its border and fill.
    box->setStyleSheet(u"QFrame#%1 { background: %2; border: %3; border-radius: %4px; }"_s.arg(
        name, inspectorCss(fill), borderCss, QString::number(radius)));
    return box;
}

QLabel* inspectorLabel(const QString& text, double pixelSize, QFont::Weight weight, const QColor& color,
                       QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    label->setFont(desktopFont(pixelSize, weight));
    label->setStyleSheet(
        u"QLabel { color: %1; background: transparent; border: none; }"_s.arg(inspectorCss(color)));
    return label;
}

InspectorTabPill::InspectorTabPill(const QString& text, QWidget* parent)
    : QAbstractButton(parent)
{
    setText(text);
    setCheckable(true);
    // Exclusive among buttons with the same parent, so the pills of one group must be siblings.
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void InspectorTabPill::setLook(const InspectorLook& look)
{
    look_ = look;
    update();
}

QSize InspectorTabPill::sizeHint() const
{
    // Measured in the bolder font of the selected state, so selecting a pill doesn't change its
    // width. The 20 px leave 10 on each side.
    const QFontMetrics metrics(desktopFont(12, QFont::DemiBold));
    return {metrics.horizontalAdvance(text()) + 20, 28};
}

void InspectorTabPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(desktopWithOpacity(look_.paper.accent, 0.12));
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }
    painter.setFont(desktopFont(12, selected ? QFont::DemiBold : QFont::Medium));
    painter.setPen(selected ? look_.paper.accent : look_.paper.muted);
    painter.drawText(rect(), Qt::AlignCenter, text());
}

InspectorQuote::InspectorQuote(QString text, int maxLines, double pixelSize, double lineHeight,
                               QWidget* parent)
    : QWidget(parent)
    , text_(std::move(text))
    , maxLines_(maxLines)
    , lineHeight_(lineHeight)
{
    setFont(desktopFont(pixelSize));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void InspectorQuote::setColors(const QColor& bar, const QColor& text)
{
    bar_ = bar;
    color_ = text;
    update();
}

int InspectorQuote::lineStep() const
{
    // A line height is a multiple of the type size, never less than the font's own line.
    const QFontMetricsF metrics(font());
    // With a pixel size of 12, a factor of 1.48 and a metrics height of 17, 17.76 wins and becomes
    // 18.
    return qCeil(qMax(metrics.height(), font().pixelSize() * lineHeight_));
}

QStringList InspectorQuote::linesFor(int width) const
{
    // A width of 260 leaves 249 for the text; the floor of 20 keeps very narrow widths from
    // reaching zero or less.
    const int textWidth = qMax(20, width - kQuoteBarWidth - kQuoteGap);
    const QString flat = QString(text_).replace(u'\n', u' ');
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidth);
        // The last allowed line gets the whole remaining text, cut with an ellipsis if it is too
        // wide. With a limit of 4 this happens once three lines are stored.
        if (lines.size() == maxLines_ - 1) {
            const QString rest = flat.mid(line.textStart());
            lines.append(QFontMetrics(font()).elidedText(rest, Qt::ElideRight, textWidth));
            break;
        }
        lines.append(flat.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

QStringList InspectorQuote::shownLines() const
{
    return linesFor(width());
}

int InspectorQuote::heightForWidth(int width) const
{
    // At least one line, even for an empty quote; three lines at a step of 18 give 54.
    return qMax<qsizetype>(1, linesFor(width).size()) * lineStep();
}

QSize InspectorQuote::sizeHint() const
{
    // 260 stands in when the widget has no width to measure with.
    return {200, heightForWidth(width() > 0 ? width() : 260)};
}

void InspectorQuote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(bar_);
    painter.drawRoundedRect(QRectF(0, 1, 2.5, height() - 2), 1.25, 1.25);
    painter.setPen(color_);
    const int step = lineStep();
    const QStringList lines = shownLines();
    // Rows use the same step as heightForWidth, so the lines fill the height it asks for.
    for (int index = 0; index < lines.size(); ++index)
        painter.drawText(
            QRect(kQuoteBarWidth + kQuoteGap, index * step, width() - kQuoteBarWidth - kQuoteGap, step),
            Qt::AlignLeft | Qt::AlignVCenter, lines.at(index));
}

void InspectorQuote::mouseReleaseEvent(QMouseEvent* event)
{
    // The event isn't passed on, so a card around the quote doesn't see this release and has to
    // connect to clicked.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT clicked();
}
