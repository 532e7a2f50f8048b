/*
 * Paints a two-part switch and turns a mouse release on the other part into the new choice.
 * Painting and hit testing share partRect, so the drawn and the clickable areas agree. A new
 * choice or a changed theme ends in a repaint.
 */
#include "app/features/thoughts/thoughts_view_switch.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"

#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;

ThoughtsViewSwitch::ThoughtsViewSwitch(PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(36);
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

// Emits no viewChosen, which only a click does, so a slot may call this without setting off
// another signal.
void ThoughtsViewSwitch::setView(ThoughtsView view)
{
    if (view == view_)
        return;
    view_ = view;
    update();
}

QRect ThoughtsViewSwitch::partRect(ThoughtsView view) const
{
    const QRect inner = rect().adjusted(3, 3, -3, -3);
    // The division rounds down and the right part takes the rest: a width of 240 leaves 234, so
    // 117 each; 241 leaves 235, so 117 and 118.
    const int half = inner.width() / 2;
    return view == ThoughtsView::Timeline
               ? QRect(inner.left(), inner.top(), half, inner.height())
               : QRect(inner.left() + half, inner.top(), inner.width() - half, inner.height());
}

QSize ThoughtsViewSwitch::sizeHint() const
{
    return {240, 36};
}

void ThoughtsViewSwitch::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colors.panel);
    painter.drawRoundedRect(QRectF(rect()), 10, 10);
    const QRect chosen = partRect(view_);
    painter.setBrush(colors.surface);
    painter.setPen(QPen(colors.border, 1));
    // The half-pixel inset keeps the 1 px border inside the part and on whole pixels.
    painter.drawRoundedRect(QRectF(chosen).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    for (ThoughtsView view : {ThoughtsView::Timeline, ThoughtsView::ByArticle}) {
        QFont font = AppTheme::font();
        font.setPixelSize(13);
        font.setWeight(view == view_ ? QFont::Bold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(view == view_ ? colors.accent : colors.muted);
        painter.drawText(partRect(view), Qt::AlignCenter,
                         view == ThoughtsView::Timeline ? u"时间流"_s : u"按文章"_s);
    }
}

void ThoughtsViewSwitch::mouseReleaseEvent(QMouseEvent* event)
{
    for (ThoughtsView view : {ThoughtsView::Timeline, ThoughtsView::ByArticle}) {
        if (view != view_ && partRect(view).contains(event->position().toPoint())) {
            // Stored before the signal, so a slot that reads view() gets the new choice.
            view_ = view;
            update();
            Q_EMIT viewChosen(view);
        }
    }
}
