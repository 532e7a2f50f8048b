/*
 * Turns the pointer's enter and leave events into one hover flag and calls the virtual
 * hoverChanged() when that flag flips, before the base class handles the event.
 */
#include "account/src/ui/hover_button.h"

#include <QEnterEvent>

HoverButton::HoverButton(QWidget* parent)
    : QAbstractButton(parent)
{}

void HoverButton::hoverChanged()
{
    update();
}

void HoverButton::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QAbstractButton::enterEvent(event);
}

void HoverButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void HoverButton::setHovered(bool hovered)
{
    if (hovered_ == hovered)
        return;
    hovered_ = hovered;
    hoverChanged();
}
