/*
 * Turns mouse events into taps, long presses, pulls and kinetic scrolling, in place of the list
 * view's own mouse handling, and paints the refresh indicator over the rows. A press records where
 * and when it began, moves decide between pull and scroll, and the release clears the gesture
 * before it emits the outcome. Whoever answers a pull switches the spinning indicator on and off.
 */
#include "app/features/shell/phone/library_list_view.h"

#include "app/ui/touch_flick.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

namespace {

constexpr int kMoveSlop = 8;
constexpr int kIndicator = 22;

} // namespace

LibraryListView::LibraryListView(QWidget* parent)
    : QListView(parent)
    , accent_(Qt::darkRed)
{
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A phone list has no bar of its own: the wheel and a drag scroll it.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::NoFocus);
    // Rows are laid out a batch at a time, so a large library never holds up the event loop.
    setLayoutMode(QListView::Batched);
    setResizeMode(QListView::Adjust);
    setBatchSize(200);
    setMouseTracking(false);
    hold_.setSingleShot(true);
    hold_.setInterval(kLongPressMs);
    connect(&hold_, &QTimer::timeout, this, [this] {
        // A model reset during the press invalidates the persistent index, so a row replaced under
        // the finger gets no long press.
        if (!pressing_ || moved_ || !pressed_.isValid())
            return;
        held_ = true;
        Q_EMIT longPressed(pressed_);
    });
    // No overshoot: a drag down at the top is the pull to refresh. The list decides what is a drag
    // (kMoveSlop); the scroller follows from there.
    KineticDrag::prepare(viewport());
    spin_.setInterval(40);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // 36 steps of 10 degrees at 40 ms make one turn in 1.44 seconds. The repainted strip is 62
        // pixels high; the indicator's disc reaches down to 52 at its lowest.
        spinStep_ = (spinStep_ + 1) % 36;
        viewport()->update(0, 0, viewport()->width(), kIndicator + 40);
    });
}

void LibraryListView::setRefreshing(bool refreshing)
{
    refreshing_ = refreshing;
    if (refreshing)
        spin_.start();
    else
        spin_.stop();
    viewport()->update();
}

void LibraryListView::setAccent(const QColor& accent)
{
    accent_ = accent;
}

// Drops what is known about the current press. Refreshing isn't part of a gesture and stays as it
// is.
void LibraryListView::resetGesture()
{
    hold_.stop();
    pressing_ = false;
    drag_ = KineticDrag();
    stoppedGlide_ = false;
    moved_ = false;
    held_ = false;
    pullArmed_ = false;
    pull_ = 0;
    pressed_ = QPersistentModelIndex();
}

void LibraryListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // A press that stopped a glide arms neither the hold timer nor the pull, but it can still
    // become a scrolling drag.
    const bool gliding = KineticDrag::stopGlide(viewport());
    resetGesture();
    pressing_ = true;
    stoppedGlide_ = gliding;
    pressPos_ = event->position().toPoint();
    pressTime_ = event->timestamp();
    pressed_ = indexAt(pressPos_);
    pullArmed_ = !gliding && verticalScrollBar()->value() == verticalScrollBar()->minimum();
    if (pressed_.isValid() && !gliding)
        hold_.start();
    viewport()->update();
}

void LibraryListView::mouseMoveEvent(QMouseEvent* event)
{
    if (!pressing_)
        return;
    const QPoint delta = event->position().toPoint() - pressPos_;
    // The distance is horizontal plus vertical: (4, 4) is 8 and still a press, (5, 4) is 9 and a
    // drag. Moving back afterwards doesn't undo it.
    if (!moved_ && delta.manhattanLength() > kMoveSlop) {
        moved_ = true;
        hold_.stop();
    }
    if (!moved_)
        return;
    if (pullArmed_ && delta.y() > 0 && verticalScrollBar()->value() == verticalScrollBar()->minimum()) {
        pull_ = delta.y();
        viewport()->update(0, 0, viewport()->width(), kIndicator + 40);
        return;
    }
    // Any other drag scrolls the list, as a finger would, and may end in a flick.
    pullArmed_ = false;
    // The pull stays disarmed until the next press, so a drag that returns to the top goes on as
    // scrolling.
    if (pull_ > 0) {
        pull_ = 0;
        viewport()->update(0, 0, viewport()->width(), kIndicator + 40);
    }
    if (!drag_.active())
        drag_.begin(viewport(), QPointF(pressPos_), pressTime_, event->timestamp());
    drag_.move(event->position(), event->timestamp());
}

void LibraryListView::mouseReleaseEvent(QMouseEvent* event)
{
    if (!pressing_ || event->button() != Qt::LeftButton)
        return;
    if (drag_.active())
        drag_.end(event->position(), event->timestamp());
    const bool pulled = pullArmed_ && pull_ >= kPullThreshold;
    const bool tap = !moved_ && !held_ && !stoppedGlide_ && pressed_.isValid() &&
                     indexAt(event->position().toPoint()) == pressed_;
    // Copied before the reset clears pressed_. The signals go out last, so a slot finds no gesture
    // under way.
    const QModelIndex index = pressed_;
    resetGesture();
    viewport()->update();
    if (pulled)
        Q_EMIT pullRequested();
    else if (tap)
        Q_EMIT tapped(index);
}

void LibraryListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // A second click is a second tap.
    mousePressEvent(event);
}

void LibraryListView::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (!refreshing_ && pull_ <= 0)
        return;
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // A pull of 36 out of 72 pixels gives a share of 0.5: the box stands at 18 and the arc spans
    // 150 degrees.
    const double share = refreshing_ ? 1.0 : std::min(1.0, double(pull_) / kPullThreshold);
    const QRectF box(viewport()->width() / 2.0 - kIndicator / 2.0, 12 + 12 * share, kIndicator, kIndicator);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().base());
    painter.drawEllipse(box.adjusted(-6, -6, 6, 6));
    painter.setPen(QPen(accent_, 2.5, Qt::SolidLine, Qt::RoundCap));
    painter.setBrush(Qt::NoBrush);
    // drawArc counts in sixteenths of a degree, anticlockwise when positive: a pull's arc grows
    // clockwise from twelve o'clock, and the spinner's start moves clockwise too.
    const int start = refreshing_ ? -spinStep_ * 10 * 16 : 90 * 16;
    painter.drawArc(box.adjusted(2, 2, -2, -2), start, -int(300 * 16 * share));
}

void LibraryListView::resizeEvent(QResizeEvent* event)
{
    // The signal goes out ahead of the base class, whose layout then meets the new row width; a
    // change of height alone leaves that width as it was.
    if (event->size().width() != event->oldSize().width())
        Q_EMIT viewportWidthChanging(viewport()->width());
    QListView::resizeEvent(event);
}
