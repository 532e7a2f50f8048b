/*
 * Keeps one process-wide list of open sheet hosts, in the order they were opened, and filters the
 * application's events while that list is not empty. Each watched input event is traced from its
 * receiver to a widget, and from there to the last visible host over that widget's window. It
 * passes when the widget is that host or lies inside it; otherwise input is dropped. The
 * application object must exist before the first host is opened.
 */
#include "account/src/ui/vask_modal_guard.h"

#include "account/src/ui/vask_sheet_host.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

VaskModalGuard& VaskModalGuard::instance()
{
    // Allocated once and never deleted, so a host destroyed late in the process can still call
    // closed().
    static VaskModalGuard* const guard = new VaskModalGuard();
    return *guard;
}

void VaskModalGuard::open(VaskSheetHost* host)
{
    VaskModalGuard& guard = instance();
    guard.open_.append(host);
    if (!guard.filtering_) {
        QCoreApplication::instance()->installEventFilter(&guard);
        guard.filtering_ = true;
    }
}

void VaskModalGuard::closed(VaskSheetHost* host)
{
    VaskModalGuard& guard = instance();
    // Entries whose host is already destroyed go too. A second call for the same host finds
    // nothing to remove, which lets both close() and the destructor of the host call this.
    guard.open_.removeIf([host](const QPointer<VaskSheetHost>& open) { return !open || open == host; });
    if (guard.open_.isEmpty() && guard.filtering_) {
        QCoreApplication::instance()->removeEventFilter(&guard);
        guard.filtering_ = false;
    }
}

QList<VaskSheetHost*> VaskModalGuard::openOver(const QWidget* window)
{
    QList<VaskSheetHost*> over;
    for (const QPointer<VaskSheetHost>& host : instance().open_) {
        if (host && host->isVisible() && host->window() == window)
            over.append(host);
    }
    return over;
}

VaskSheetHost* VaskModalGuard::topmost(const QWidget* window)
{
    const QList<VaskSheetHost*> over = openOver(window);
    return over.isEmpty() ? nullptr : over.last();
}

QWidget* VaskModalGuard::widgetOf(QObject* receiver)
{
    for (QObject* at = receiver; at != nullptr; at = at->parent()) {
        if (at->isWidgetType())
            return static_cast<QWidget*>(at);
    }
    return nullptr;
}

bool VaskModalGuard::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::FocusIn:
        break;
    default:
        return false;
    }
    QWidget* widget = widgetOf(watched);
    if (widget == nullptr)
        return false;
    VaskSheetHost* host = topmost(widget->window());
    if (host == nullptr || host == widget || host->isAncestorOf(widget))
        return false;
    if (event->type() == QEvent::FocusIn) {
        // Queued, so the focus change under way finishes before the host takes the focus back.
        QMetaObject::invokeMethod(host, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return false;
    }
    return true;
}
