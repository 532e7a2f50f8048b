/*
 * Paints a row of icon and label tabs, with a pill behind the current one and a dot on the tab at
 * index 2 while the badge counts new items. A click only emits tabClicked; the pill moves when
 * setCurrent() is called, which restarts its animation. paintEvent reads the animations' progress
 * and the current theme on each run, so a change needs no more than update() to show.
 */
#include "app/features/shell/phone/phone_tab_bar.h"

#include "app/core/theme/paper_theme_controller.h"
#include "app/features/thoughts/thoughts_badge.h"
#include "app/ui/line_icons.h"

#include <QEasingCurve>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIcon = 22;
constexpr int kPillWidth = 76;
constexpr int kPillHeight = 50;

// The order must stay in step with label() and with the dot, which paintEvent ties to index 2.
LineIcon tabIcon(int index)
{
    switch (index) {
    case 0:
        return LineIcon::Article;
    case 1:
        return LineIcon::Folder;
    default:
        return LineIcon::Person;
    }
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

PhoneTabBar::PhoneTabBar(PaperThemeController& theme, ThoughtsBadge* badge, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , badge_(badge)
    , pill_(new QVariantAnimation(this))
    , dot_(new QVariantAnimation(this))
{
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    pill_->setDuration(220);
    // Start and end are both 1 so that the first paint, before any switch, shows the current pill
    // at full strength.
    pill_->setStartValue(1.0);
    pill_->setEndValue(1.0);
    pill_->setEasingCurve(QEasingCurve::OutCubic);
    connect(pill_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    dot_->setDuration(220);
    dot_->setStartValue(0.0);
    dot_->setEndValue(1.0);
    dot_->setEasingCurve(QEasingCurve::OutBack);
    connect(dot_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
    if (badge_) {
        connect(badge_, &ThoughtsBadge::changed, this, [this] {
            const bool shown = dotShown();
            // The dot pops only on the step from hidden to shown; a count going from 2 to 3
            // doesn't replay it.
            if (shown && !dotWasShown_)
                dot_->start();
            dotWasShown_ = shown;
            update();
        });
        dotWasShown_ = dotShown();
    }
}

QString PhoneTabBar::label(int index)
{
    switch (index) {
    case 0:
        return u"文章"_s;
    case 1:
        return u"合集"_s;
    default:
        return u"我的"_s;
    }
}

bool PhoneTabBar::dotShown() const
{
    return badge_ && badge_->newCount() > 0;
}

void PhoneTabBar::setCurrent(int index)
{
    if (index == current_)
        return;
    previous_ = current_;
    current_ = index;
    // start() does nothing on a running animation, so without stop() a quick second switch would
    // carry on from the first one's progress.
    pill_->stop();
    pill_->setStartValue(0.0);
    pill_->setEndValue(1.0);
    pill_->start();
    update();
}

QSize PhoneTabBar::sizeHint() const
{
    return {390, kHeight};
}

QRectF PhoneTabBar::tabRect(int index) const
{
    // Divided as qreal so that rounding leaves no gap. With three tabs, a width of 390 gives 130
    // each, and index 1 spans 130 to 260.
    const qreal width = qreal(this->width()) / kTabs;
    return {index * width, 0, width, qreal(kHeight)};
}

QPoint PhoneTabBar::tabCentre(int index) const
{
    return tabRect(index).center().toPoint();
}

void PhoneTabBar::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < kTabs; ++i) {
        if (tabRect(i).contains(event->position()))
            Q_EMIT tabClicked(i);
    }
}

void PhoneTabBar::paintEvent(QPaintEvent*)
{
    const PaperThemeData colors = paperThemeData(theme_.current());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), colors.page);
    painter.fillRect(QRectF(0, 0, width(), 0.5), withAlpha(colors.border, 0.8));
    const double t = pill_->currentValue().toDouble();
    QFont font;
    font.setPixelSize(12);
    for (int i = 0; i < kTabs; ++i) {
        const QRectF tab = tabRect(i);
        const bool selected = i == current_;
        // The chosen pill grows in; the one left fades out.
        const double share = selected ? t : (i == previous_ ? 1.0 - t : 0.0);
        const QRectF pill(tab.center().x() - kPillWidth / 2.0, tab.center().y() - kPillHeight / 2.0,
                          kPillWidth, kPillHeight);
        if (share > 0) {
            QPainterPath path;
            path.addRoundedRect(pill, 16, 16);
            painter.fillPath(path, withAlpha(colors.accent, 0.1 * share));
            painter.setPen(QPen(withAlpha(colors.accent, 0.16 * share), 1));
            painter.drawPath(path);
        }
        const QColor color = selected ? colors.accent : colors.muted;
        const double scale = selected ? 0.75 + 0.25 * t : 1.0;
        // The icon grows about the centre of its 22 px slot: at t = 0 it is 16.5 px, moved down by
        // 2.75.
        const qreal size = kIcon * scale;
        const QRectF icon(tab.center().x() - size / 2, pill.top() + 6 + (kIcon - size) / 2, size, size);
        painter.save();
        painter.setOpacity(selected ? 0.4 + 0.6 * t : 1.0);
        paintLineIcon(painter, tabIcon(i), icon, color, selected);
        painter.restore();
        font.setWeight(selected ? QFont::Bold : QFont::Normal);
        painter.setFont(font);
        painter.setPen(color);
        painter.drawText(QRectF(tab.left(), pill.top() + 6 + kIcon + 2, tab.width(), 16), Qt::AlignCenter,
                         label(i));
        if (i == 2 && dotShown()) {
            const double pop =
                dot_->state() == QAbstractAnimation::Running ? dot_->currentValue().toDouble() : 1.0;
            const qreal r = 4 * pop;
            const QPointF centre(tab.center().x() + kIcon / 2.0, pill.top() + 7);
            painter.setPen(QPen(colors.page, 1.5));
            painter.setBrush(colors.accent);
            // The 1.5 px outline straddles the ellipse's edge. With r = 4 the radius is 4.75 and
            // the outline covers 4 to 5.5, which leaves an accent disc of radius 4 inside a
            // page-coloured ring.
            painter.drawEllipse(centre, r + 0.75, r + 0.75);
        }
    }
}
