#include "account/src/ui/vask_modal_guard.h"

#include "account/src/ui/vask_sheet_overlay.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWidget>

VaskModalGuard& VaskModalGuard::instance()
{
    static VaskModalGuard* const guard = new VaskModalGuard();
    return *guard;
}

void VaskModalGuard::open(VaskSheetOverlay* overlay)
{
    VaskModalGuard& guard = instance();
    guard.open_.append(overlay);
    if (!guard.filtering_) {
        QCoreApplication::instance()->installEventFilter(&guard);
        guard.filtering_ = true;
    }
}

void VaskModalGuard::closed(VaskSheetOverlay* overlay)
{
    VaskModalGuard& guard = instance();
    guard.open_.removeIf(
        [overlay](const QPointer<VaskSheetOverlay>& open) { return !open || open == overlay; });
    if (guard.open_.isEmpty() && guard.filtering_) {
        QCoreApplication::instance()->removeEventFilter(&guard);
        guard.filtering_ = false;
    }
}

VaskSheetOverlay* VaskModalGuard::topmost(const QWidget* window)
{
    const VaskModalGuard& guard = instance();
    for (qsizetype i = guard.open_.size() - 1; i >= 0; --i) {
        VaskSheetOverlay* overlay = guard.open_[i];
        if (overlay && overlay->isVisible() && overlay->window() == window)
            return overlay;
    }
    return nullptr;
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
    VaskSheetOverlay* overlay = topmost(widget->window());
    if (overlay == nullptr || overlay == widget || overlay->isAncestorOf(widget))
        return false;
    if (event->type() == QEvent::FocusIn) {
        QMetaObject::invokeMethod(overlay, qOverload<>(&QWidget::setFocus), Qt::QueuedConnection);
        return false;
    }
    return true;
}
