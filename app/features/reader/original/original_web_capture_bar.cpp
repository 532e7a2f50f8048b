/*
 * Draws the capture bar and turns a tap on it into one of two callbacks, chosen by the phase. The
 * phase is set from outside through setPhase() and does not advance on a tap; refresh() brings
 * icon, spinner, text and cursor in line with it. The accent colour is kept apart from the phase
 * and matters only to paintEvent().
 */
#include "app/features/reader/original/original_web_capture_bar.h"

#include "app/core/theme/app_theme.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

CaptureActionBar::CaptureActionBar(std::function<void()> onCapture, std::function<void()> onDone,
                                   QWidget* parent)
    : QWidget(parent)
    , onCapture_(std::move(onCapture))
    , onDone_(std::move(onDone))
    , accent_(0xC3, 0x3E, 0x2B)
    , icon_(new QLabel(this))
    , spinner_(new ProgressSpinner(16, 2, this))
    , label_(new QLabel(this))
{
    setObjectName(u"captureActionBar"_s);
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(8);
    // Stretches at both ends keep the group centred; a hidden widget takes no room, so icon and
    // spinner share one place.
    row->addStretch(1);
    row->addWidget(icon_);
    row->addWidget(spinner_);
    row->addWidget(label_);
    row->addStretch(1);
    spinner_->setColor(Qt::white);
    label_->setFont(AppTheme::font(15, QFont::DemiBold));
    AppTheme::setTextColor(label_, Qt::white);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(18);
    shadow->setOffset(0, 4);
    shadow->setColor(QColor(0, 0, 0, 60));
    setGraphicsEffect(shadow);
    refresh();
}

void CaptureActionBar::setPhase(CaptureActionBarPhase phase)
{
    // The screen sets the phase on each refresh, load progress included, so an unchanged one costs
    // nothing.
    if (phase_ == phase)
        return;
    phase_ = phase;
    refresh();
}

void CaptureActionBar::setAccent(const QColor& accent)
{
    accent_ = accent;
    update();
}

QString CaptureActionBar::text() const
{
    return label_->text();
}

// Either callback may be empty, and then the tap does nothing.
void CaptureActionBar::activate()
{
    switch (phase_) {
    case CaptureActionBarPhase::idle:
        if (onCapture_)
            onCapture_();
        break;
    case CaptureActionBarPhase::working:
        break;
    case CaptureActionBarPhase::saved:
        if (onDone_)
            onDone_();
        break;
    }
}

void CaptureActionBar::refresh()
{
    const bool working = phase_ == CaptureActionBarPhase::working;
    spinner_->setVisible(working);
    icon_->setVisible(!working);
    // The working phase leaves the pixmap as it was, since the icon is hidden then.
    switch (phase_) {
    case CaptureActionBarPhase::idle:
        icon_->setPixmap(lineIconPixmap(LineIcon::Download, Qt::white, 18));
        label_->setText(u"保存正文到Lumora"_s);
        break;
    case CaptureActionBarPhase::working:
        label_->setText(u"正在提取正文…"_s);
        break;
    case CaptureActionBarPhase::saved:
        icon_->setPixmap(lineIconPixmap(LineIcon::Article, Qt::white, 18));
        label_->setText(u"正文已存好 · 去阅读"_s);
        break;
    }
    setCursor(working ? Qt::ArrowCursor : Qt::PointingHandCursor);
}

void CaptureActionBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 14, 14);
    painter.fillPath(shape, accent_);
}

void CaptureActionBar::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must still lie inside: in a bar 368 by 50, one at (100, 20) counts, and one
    // dragged off to (100, 60) cancels the tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    QWidget::mouseReleaseEvent(event);
}
