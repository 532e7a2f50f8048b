/*
 * Wraps a widget in a vertical scroller that reports the content's own height as its wish, so a
 * layout gives it full height when it can and it scrolls otherwise.
 */
#include "account/src/ui/vask_body_scroll.h"

#include <QEvent>

VaskBodyScroll::VaskBodyScroll(QWidget* content, QWidget* parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidgetResizable(true);
    setWidget(content);
    // The sheet's surface shows through.
    viewport()->setAutoFillBackground(false);
    // Must follow setWidget, which switches the content's background filling on.
    content->setAutoFillBackground(false);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a parent layout would not ask heightForWidth, and wrapped text would be
    // measured at the wrong width.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int VaskBodyScroll::heightForWidth(int width) const
{
    const QWidget* content = widget();
    if (content == nullptr)
        return 0;
    return content->hasHeightForWidth() ? content->heightForWidth(width) : content->sizeHint().height();
}

QSize VaskBodyScroll::sizeHint() const
{
    const QWidget* content = widget();
    return content ? content->sizeHint() : QSize();
}

QSize VaskBodyScroll::minimumSizeHint() const
{
    // May be squeezed well below the content; it scrolls then.
    return {0, qMin(sizeHint().height(), 48)};
}

bool VaskBodyScroll::viewportEvent(QEvent* event)
{
    // Arrives when the content's size wish changes; updateGeometry passes that on to the layout
    // outside.
    if (event->type() == QEvent::LayoutRequest)
        updateGeometry();
    return QScrollArea::viewportEvent(event);
}
