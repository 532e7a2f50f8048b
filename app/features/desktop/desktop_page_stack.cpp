/*
 * Shows the last page of the stack and signals the new depth after each push and removal; pop and
 * removePage both leave the first page in place.
 */
#include "app/features/desktop/desktop_page_stack.h"

DesktopPageStack::DesktopPageStack(QWidget* first, QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(QStringLiteral("desktopPageStack"));
    addWidget(first);
}

void DesktopPageStack::push(QWidget* page)
{
    setCurrentIndex(addWidget(page));
    page->setFocus(Qt::OtherFocusReason);
    Q_EMIT depthChanged(count());
}

bool DesktopPageStack::pop()
{
    if (!canPop())
        return false;
    QWidget* top = widget(count() - 1);
    removeWidget(top);
    // Deferred, because the page going away may be the one whose click handler led here.
    top->deleteLater();
    setCurrentIndex(count() - 1);
    Q_EMIT depthChanged(count());
    return true;
}

DesktopPageStack* DesktopPageStack::of(const QWidget* widget)
{
    // Starts at the parent, so a stack passed in finds the one around it, not itself.
    for (QWidget* at = widget ? widget->parentWidget() : nullptr; at != nullptr; at = at->parentWidget())
        if (auto* stack = qobject_cast<DesktopPageStack*>(at))
            return stack;
    return nullptr;
}

void DesktopPageStack::removePage(QWidget* page)
{
    const int at = indexOf(page);
    if (at <= 0)
        return;
    if (at == count() - 1) {
        pop();
        return;
    }
    removeWidget(page);
    page->deleteLater();
    Q_EMIT depthChanged(count());
}
