/*
 * Draws the line icons of the account pages and the widgets built around them: a turning ring, a
 * round icon button and a rounded card. The button owns a ring as a child, and setBusy() shows it
 * while the button's own painting leaves the icon out. Setters that change the look store a value
 * and call update(); the paint handlers read the stored values afresh, so a new setter has to ask
 * for the repaint too. Two string helpers turn a session into the name and the initial to show.
 */
#include "account/src/ui/screens/account_widgets.h"

#include "account/src/models/account_session.h"
#include "account/src/ui/vask_style.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace {

void drawRefresh(QPainter& painter, const QRectF& box)
{
    const QRectF arc = box.adjusted(3.5, 3.5, -3.5, -3.5);
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock: this
    // arc runs from 60 to 350 degrees and leaves a 70 degree gap.
    painter.drawArc(arc, 60 * 16, 290 * 16);
    // The tip lies on the arc's start: cos 60° = 0.5 gives x, and (1 - sin 60°) / 2 = 0.067 gives
    // y as a share of the height. A new start angle needs new factors.
    const QPointF tip(arc.center().x() + arc.width() / 2 * 0.5, arc.top() + arc.height() * 0.067);
    painter.drawPolyline(QPolygonF{tip + QPointF(-4.5, -2.5), tip, tip + QPointF(-1.5, 4.5)});
}

void drawEdit(QPainter& painter, const QRectF& box)
{
    QPainterPath pen;
    // These offsets are plain pixels and do not grow with the box, unlike those of drawCopy().
    pen.moveTo(box.left() + 4, box.bottom() - 4);
    pen.lineTo(box.left() + 4.5, box.bottom() - 7.5);
    pen.lineTo(box.right() - 7, box.top() + 4);
    pen.lineTo(box.right() - 4, box.top() + 7);
    pen.lineTo(box.left() + 7.5, box.bottom() - 4.5);
    pen.closeSubpath();
    painter.drawPath(pen);
}

void drawCopy(QPainter& painter, const QRectF& box)
{
    // Two sheets, the front one lower right; sized by the box.
    const qreal unit = box.width() / 20;
    const QRectF front = box.adjusted(7 * unit, 7 * unit, -3 * unit, -3 * unit);
    painter.drawRoundedRect(front, 2 * unit, 2 * unit);
    const QPointF topLeft = box.topLeft() + QPointF(3 * unit, 3 * unit);
    // The back sheet is an open line; in a 20 px box it runs (4.5, 13.5), (3, 13.5), (3, 3),
    // (13.5, 3), (13.5, 4.5). Both ends stop 2.5 units short of the front sheet, so it looks
    // covered without any fill.
    painter.drawPolyline(QPolygonF{QPointF(front.left() - 2.5 * unit, box.bottom() - 6.5 * unit),
                                   QPointF(topLeft.x(), box.bottom() - 6.5 * unit), topLeft,
                                   QPointF(box.right() - 6.5 * unit, topLeft.y()),
                                   QPointF(box.right() - 6.5 * unit, front.top() - 2.5 * unit)});
}

void drawDelete(QPainter& painter, const QRectF& box)
{
    painter.drawLine(QPointF(box.left() + 3, box.top() + 5.5), QPointF(box.right() - 3, box.top() + 5.5));
    painter.drawPolyline(QPolygonF{
        QPointF(box.center().x() - 3, box.top() + 5.5), QPointF(box.center().x() - 2, box.top() + 2.5),
        QPointF(box.center().x() + 2, box.top() + 2.5), QPointF(box.center().x() + 3, box.top() + 5.5)});
    painter.drawRoundedRect(QRectF(box.left() + 5, box.top() + 5.5, box.width() - 10, box.height() - 8), 2,
                            2);
}

} // namespace

void drawAccountGlyph(QPainter& painter, AccountGlyph glyph, const QRectF& box, const QColor& color)
{
    // Saving the state gives the caller its own pen, brush and render hints back afterwards.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color, 1.7, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    switch (glyph) {
    case AccountGlyph::Refresh:
        drawRefresh(painter, box);
        break;
    case AccountGlyph::Chevron:
        painter.drawPolyline(QPolygonF{QPointF(box.center().x() - 2.5, box.center().y() - 5),
                                       QPointF(box.center().x() + 2.5, box.center().y()),
                                       QPointF(box.center().x() - 2.5, box.center().y() + 5)});
        break;
    case AccountGlyph::Edit:
        drawEdit(painter, box);
        break;
    case AccountGlyph::Copy:
        drawCopy(painter, box);
        break;
    case AccountGlyph::Delete:
        drawDelete(painter, box);
        break;
    case AccountGlyph::Close:
        painter.drawLine(box.topLeft() + QPointF(5, 5), box.bottomRight() - QPointF(5, 5));
        painter.drawLine(box.topRight() + QPointF(-5, 5), box.bottomLeft() + QPointF(5, -5));
        break;
    case AccountGlyph::ErrorMark:
        painter.drawEllipse(box.adjusted(2, 2, -2, -2));
        painter.drawLine(QPointF(box.center().x(), box.top() + box.height() * 0.28),
                         QPointF(box.center().x(), box.center().y() + box.height() * 0.06));
        // The pen's round cap turns this point into a dot. In a 20 px box the stroke above runs
        // from 5.6 to 11.2 and the dot sits at 14.4.
        painter.drawPoint(QPointF(box.center().x(), box.bottom() - box.height() * 0.28));
        break;
    }
    painter.restore();
}

bool accountIsDark(const QWidget* widget)
{
    return VaskStyle::of(widget).dark;
}

AccountProgressRing::AccountProgressRing(int side, QColor color, QWidget* parent)
    : QWidget(parent)
    , color_(color)
    , spin_(new QVariantAnimation(this))
{
    setFixedSize(side, side);
    // Mouse events pass to the widget beneath, so the ring does not shield a button it lies on.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    spin_->setStartValue(0.0);
    spin_->setEndValue(360.0);
    spin_->setDuration(900);
    // -1 repeats without end. Nothing in the class stops the animation, so showing or hiding the
    // ring is all its user has to do.
    spin_->setLoopCount(-1);
    connect(spin_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    spin_->start();
}

void AccountProgressRing::setColor(QColor color)
{
    color_ = color;
    update();
}

void AccountProgressRing::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A tenth of the side, but at least 2 px: a side of 20 gives 2, one of 40 gives 4.
    const qreal stroke = std::max(2.0, width() / 10.0);
    painter.setPen(QPen(color_, stroke, Qt::SolidLine, Qt::RoundCap));
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    // Positive angles run counter-clockwise, so the negated value turns the ring clockwise. At 90
    // the start is -1440, which is six o'clock.
    const int start = int(-spin_->currentValue().toDouble() * 16);
    painter.drawArc(box, start, 270 * 16);
}

AccountIconButton::AccountIconButton(AccountGlyph glyph, const QString& tooltip, int side, QWidget* parent)
    : HoverButton(parent)
    , glyph_(glyph)
    , side_(side)
    , ring_(new AccountProgressRing(20, QColor(), this))
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
    ring_->move((side - ring_->width()) / 2, (side - ring_->height()) / 2);
    // A child would otherwise appear together with the button. The ring has no valid colour yet;
    // setBusy() sets one before showing it.
    ring_->hide();
}

void AccountIconButton::setColor(QColor color)
{
    color_ = color;
    update();
}

void AccountIconButton::setGlyphSize(int size)
{
    glyphSize_ = size;
    update();
}

void AccountIconButton::setBusy(bool busy)
{
    busy_ = busy;
    // This also overrides an enabled state set elsewhere: setBusy(false) enables the button
    // whatever had disabled it.
    setEnabled(!busy);
    ring_->setColor(VaskStyle::of(this).primary);
    ring_->setVisible(busy);
    update();
}

void AccountIconButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isHovered() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(vaskFaded(color_, 0.12));
        painter.drawEllipse(QRectF(rect()));
    }
    if (busy_)
        return;
    // Centres the icon: a 20 px glyph in a 40 px button lands at (10, 10).
    const QRectF box(QPointF(0, 0), QSizeF(glyphSize_, glyphSize_));
    drawAccountGlyph(painter, glyph_, box.translated(QRectF(rect()).center() - box.center()), color_);
}

QString accountDisplayName(const AccountSession& session)
{
    return session.nickname.isEmpty() ? session.email : session.nickname;
}

QString accountInitial(const AccountSession& session)
{
    // The same choice as in accountDisplayName(); change both together, or the initial no longer
    // belongs to the name.
    const QString& source = session.nickname.isEmpty() ? session.email : session.nickname;
    if (source.isEmpty())
        return QStringLiteral("T");
    // A character outside the basic plane is two UTF-16 units.
    const int length = source.at(0).isHighSurrogate() && source.size() > 1 ? 2 : 1;
    return source.left(length).toUpper();
}

AccountCard::AccountCard(qreal radius, QWidget* parent)
    : QWidget(parent)
    , radius_(radius)
{}

void AccountCard::setFill(QColor fill, QColor border)
{
    // Drops an earlier gradient: of setFill() and setGradient(), the last call wins.
    gradient_ = false;
    fill_ = fill;
    border_ = border;
    update();
}

void AccountCard::setGradient(QColor from, QColor to)
{
    gradient_ = true;
    // fill_ doubles as the gradient's first colour. The border is cleared below, so one given to
    // setFill() does not survive the switch.
    fill_ = from;
    gradientEnd_ = to;
    border_ = Qt::transparent;
    update();
}

void AccountCard::setOnTap(std::function<void()> onTap)
{
    onTap_ = std::move(onTap);
    // Tests the member, because the parameter has been moved from. An empty function removes the
    // action and the hand cursor.
    setCursor(onTap_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void AccountCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inwards keeps the 1 px border, which straddles its path, whole inside the
    // widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (gradient_) {
        QLinearGradient fill(box.topLeft(), box.bottomRight());
        fill.setColorAt(0, fill_);
        fill.setColorAt(1, gradientEnd_);
        painter.setBrush(fill);
    } else {
        painter.setBrush(fill_);
    }
    painter.setPen(border_.alpha() > 0 ? QPen(border_, 1) : QPen(Qt::NoPen));
    painter.drawRoundedRect(box, radius_, radius_);
}

void AccountCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must fall inside the card, so dragging off before letting go cancels the tap.
    if (event->button() == Qt::LeftButton && onTap_ && rect().contains(event->position().toPoint())) {
        event->accept();
        onTap_();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}
