/*
 * Shows the wait before a code can be sent again, and becomes a clickable button once it is over.
 * It holds no timer: the caller passes the remaining seconds to setSecondsLeft(), which sets text,
 * enabled state and cursor, and paintEvent() picks the colour from the same number.
 */
#include "account/src/ui/screens/resend_control.h"

#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_style.h"

#include <QPainter>

using namespace Qt::StringLiterals;

ResendControl::ResendControl(QWidget* parent)
    : HoverButton(parent)
{
    setFixedSize(sizeHint());
    setFont(vaskPixelFont(VaskStyle::of(nullptr).body(), 13, QFont::Medium));
    // Sets the text and cursor of the idle state, which the default of seconds_ alone does not.
    setSecondsLeft(0);
}

void ResendControl::setSecondsLeft(int seconds)
{
    // Negative input becomes 0, so -1 shows "重发" and the test for 0 in paintEvent() holds.
    seconds_ = std::max(seconds, 0);
    const bool counting = seconds_ > 0;
    setText(counting ? QString::number(seconds_) + u"s"_s : u"重发"_s);
    setEnabled(!counting);
    setCursor(counting ? Qt::ArrowCursor : Qt::PointingHandCursor);
    update();
}

void ResendControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const VaskStyle style = VaskStyle::of(this);
    QColor ink = seconds_ > 0 ? style.onSurfaceVariant : style.primary;
    if (seconds_ == 0 && isHovered())
        ink = ink.darker(115);
    painter.setPen(ink);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, text());
}
