/*
 * Watches the events of the whole application and keeps one overlay widget around the control that
 * the keyboard reached. The event filter maintains two facts, whether the keyboard is in charge
 * and which widget has the focus, and refresh derives the ring's place from them. refresh can run
 * at any time: it computes the box anew, hides the ring when there is none, and otherwise moves
 * the ring to the right window and raises it. The filter passes each event on, so controls behave
 * as they would without it.
 */
#include "app/ui/focus_ring.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QWidget>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

constexpr int kRingPenWidth = 2;
// Between a control's edge and the ring's inner edge.
constexpr int kRingGap = 2;
// A control 100 x 36 gets a box of 108 x 44. The pen covers the outer 2 px of it, which leaves 2
// px free before the control.
constexpr int kRingOutset = kRingPenWidth + kRingGap;
// A widget that takes more of its window than this is where focus waits (a sheet's barrier, a
// page), not a control: a ring round it would only frame the window.
constexpr double kLargestRingedShare = 0.6;

class RingWidget final : public QWidget {
public:
    explicit RingWidget(QWidget* window)
        : QWidget(window)
    {
        setObjectName(u"focusRing"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

    void setRadius(qreal radius)
    {
        if (radius_ != radius) {
            radius_ = radius;
            update();
        }
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(QApplication::palette().color(QPalette::Highlight), kRingPenWidth));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path, so the path is drawn half a pen width inside the widget to
        // keep the stroke from being cut off.
        const qreal half = kRingPenWidth / 2.0;
        painter.drawRoundedRect(QRectF(rect()).adjusted(half, half, -half, -half), radius_, radius_);
    }

private:
    qreal radius_ = 8;
};

bool isKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason ||
           reason == Qt::ShortcutFocusReason;
}

bool movesInAList(int key)
{
    switch (key) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return true;
    default:
        return false;
    }
}

// The corner radius the control draws itself with, so the ring follows its outline.
qreal controlRadius(const QWidget* widget)
{
    // A button 30 px high gives 15, a full pill end, while one 50 px high is capped at 18.
    if (qobject_cast<const QPushButton*>(widget))
        return std::min(widget->height() / 2.0, 18.0);
    if (qobject_cast<const QCheckBox*>(widget))
        return 6;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QComboBox*>(widget))
        return 10;
    return 8;
}

// The part of `widget` its ancestors leave in view, in `window` coordinates.
QRect shownRect(const QWidget* widget, const QWidget* window)
{
    // A control 40 px high that starts at y = 280 in a scroll area ending at 300 keeps 20 px. One
    // scrolled fully out of view gives an empty rectangle, and no ring.
    QRect shown(widget->mapTo(window, QPoint()), widget->size());
    for (const QWidget* at = widget->parentWidget(); at != nullptr && at != window; at = at->parentWidget())
        shown &= QRect(at->mapTo(window, QPoint()), at->size());
    return shown & window->rect();
}

} // namespace

FocusRing::FocusRing(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

FocusRing::~FocusRing()
{
    qApp->removeEventFilter(this);
    // The ring is a child of a window and not of this object. If that window has already deleted
    // it, the pointer is null and the delete does nothing.
    delete ring_.data();
}

QWidget* FocusRing::visibleRing() const
{
    return ring_ && ring_->isVisible() ? ring_.data() : nullptr;
}

QWidget* FocusRing::ringedWidget() const
{
    return visibleRing() ? target_.data() : nullptr;
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::FocusIn:
        if (auto* widget = qobject_cast<QWidget*>(watched)) {
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            // Other reasons, such as the window becoming active again, leave the flag as it was,
            // so a ring comes back after switching windows but does not appear after a click.
            if (isKeyboardReason(reason))
                keyboard_ = true;
            else if (reason == Qt::MouseFocusReason)
                keyboard_ = false;
            follow(widget);
        }
        break;
    case QEvent::FocusOut:
        if (watched == target_)
            follow(nullptr);
        break;
    case QEvent::KeyPress:
        // Arrow keys move the row inside a list without any focus change, so this is where a
        // clicked list gets its ring. The filter runs before the list handles the key: the ring
        // starts at the old row and follows with the next repaint.
        if (!keyboard_ && movesInAList(static_cast<QKeyEvent*>(event)->key()) &&
            qobject_cast<QAbstractItemView*>(QApplication::focusWidget())) {
            keyboard_ = true;
            follow(QApplication::focusWidget());
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TouchBegin:
        if (keyboard_) {
            keyboard_ = false;
            refresh();
        }
        break;
    case QEvent::Paint:
        // A list repaints when its current row moves or it scrolls.
        if (auto* view = qobject_cast<QAbstractItemView*>(target_.data());
            view && watched == view->viewport())
            refresh();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
        // refresh moves and shows the ring itself, and reacting to those events would call it
        // again from within. An ancestor counts as well as the target, because its move, resize or
        // hiding changes what is in view.
        if (target_ && watched != ring_) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget && (widget == target_ || widget->isAncestorOf(target_)))
                refresh();
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void FocusRing::follow(QWidget* widget)
{
    // The old target's connection goes first, or its later destruction would clear a newer target.
    for (const QMetaObject::Connection& watch : std::as_const(watches_))
        disconnect(watch);
    watches_.clear();
    target_ = widget;
    // The QPointer turns null silently when the widget dies, so this signal is what gets the ring
    // hidden.
    if (widget)
        watches_.append(connect(widget, &QObject::destroyed, this, [this] { follow(nullptr); }));
    refresh();
}

void FocusRing::refresh()
{
    QWidget* target = target_;
    QWidget* window = target ? target->window() : nullptr;
    QRect box;
    qreal radius = 0;
    if (keyboard_ && target && window && target != window && target->isVisible()) {
        const QRect shown = shownRect(target, window);
        auto* view = qobject_cast<QAbstractItemView*>(target);
        const QModelIndex current = view ? view->currentIndex() : QModelIndex();
        // The row is clipped to the viewport. A current row scrolled out of view comes out empty,
        // and the list as a whole is then considered for the ring.
        const QRect row = current.isValid() ? view->visualRect(current) & view->viewport()->rect() : QRect();
        if (!row.isEmpty()) {
            // A row is ringed inside its own bounds, so its neighbours stay clear.
            box = QRect(view->viewport()->mapTo(window, row.topLeft()), row.size()) & shown;
            radius = 8;
        } else if (!shown.isEmpty() && shown.width() * double(shown.height()) <=
                                           kLargestRingedShare * window->width() * window->height()) {
            box = shown.adjusted(-kRingOutset, -kRingOutset, kRingOutset, kRingOutset);
            // The radius grows with the outset to keep the two curves parallel: a button with
            // radius 18 gets a ring with 22.
            radius = controlRadius(target) + kRingOutset;
        }
    }
    if (box.isEmpty()) {
        if (ring_)
            ring_->hide();
        return;
    }
    // A ring can only cover its own window, so a target in another window needs a new one.
    // Deleting the old one also nulls ring_, which leads into the creation below.
    if (ring_ && ring_->parentWidget() != window)
        delete ring_.data();
    if (!ring_)
        ring_ = new RingWidget(window);
    auto* ring = static_cast<RingWidget*>(ring_.data());
    ring->setRadius(radius);
    if (ring->geometry() != box)
        ring->setGeometry(box);
    if (!ring->isVisible())
        ring->show();
    // Above what opened over the control since (a sheet, a toast); raising only when something
    // is above it keeps the window from repainting for nothing.
    const QObjectList& siblings = window->children();
    // Later children are stacked higher, so the search from the end finds the topmost widget,
    // skipping layouts and other plain objects.
    const auto top = std::find_if(siblings.crbegin(), siblings.crend(),
                                  [](const QObject* child) { return child->isWidgetType(); });
    if (top == siblings.crend() || *top != ring)
        ring->raise();
}
