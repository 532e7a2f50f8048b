#include "account/src/ui/vask_sheet_overlay.h"

#include "account/src/ui/vask_modal_guard.h"

#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The rounded card the sheet sits on.
class VaskCard : public QWidget {
public:
    VaskCard(QColor surface, qreal radius, QWidget* parent)
        : QWidget(parent)
        , surface_(std::move(surface))
        , radius_(radius)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), radius_, radius_);
        painter.fillPath(shape, surface_);
    }

private:
    QColor surface_;
    qreal radius_;
};

} // namespace

VaskSheetOverlay::VaskSheetOverlay(QWidget* window, VaskSheetContent content, const VaskBodyBuilder& body,
                                   VaskClosable closable, double heightRatio)
    : QWidget(window)
    , window_(window)
    , closable_(closable)
    , heightRatio_(heightRatio)
    , outcome_(std::make_shared<VaskSheetOutcome>())
{
    const VaskStyle style = VaskStyle::of(window);
    barrier_ = style.barrier;
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose, false);

    card_ = new VaskCard(style.surface, kRadius, this);
    auto* shadow = new QGraphicsDropShadowEffect(card_);
    shadow->setBlurRadius(48);
    shadow->setOffset(0, 16);
    shadow->setColor(QColor(0, 0, 0, style.dark ? 120 : 70));
    card_->setGraphicsEffect(shadow);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 0, 0, 0);
    if (closable_ == VaskClosable::Forced)
        content.showClose = false;
    sheet_ = new VaskSheet(*this, std::move(content), body, style, card_);
    layout->addWidget(sheet_);

    window->installEventFilter(this);
    sheet_->installEventFilter(this);
    VaskModalGuard::open(this);
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

VaskSheetOverlay::~VaskSheetOverlay()
{
    VaskModalGuard::closed(this);
    // A window that goes away takes its sheet with it: the caller hears "nothing".
    if (!outcome_->closed) {
        outcome_->closed = true;
        deliver();
    }
}

VaskSheetOverlay* VaskSheetOverlay::topmost(const QWidget* window)
{
    return VaskModalGuard::topmost(window);
}

void VaskSheetOverlay::close(std::any value)
{
    if (outcome_->closed)
        return;
    outcome_->closed = true;
    outcome_->value = std::move(value);
    hide();
    VaskModalGuard::closed(this);
    deliver();
    deleteLater();
}

void VaskSheetOverlay::deliver()
{
    // Handed over from the event loop, never from inside a click handler or a destructor.
    QMetaObject::invokeMethod(
        outcome_.get(),
        [outcome = outcome_] {
            outcome->delivered = true;
            Q_EMIT outcome->finished();
        },
        Qt::QueuedConnection);
}

void VaskSheetOverlay::place()
{
    if (!window_)
        return;
    setGeometry(window_->rect());
    const int width = qMin(kMaxWidth, qMax(0, this->width() - 2 * kMargin));
    const int maxHeight = static_cast<int>(this->height() * heightRatio_);
    const int wanted =
        sheet_->hasHeightForWidth() ? sheet_->heightForWidth(width) : sheet_->sizeHint().height();
    const int height = qMin(wanted, maxHeight);
    card_->setGeometry((this->width() - width) / 2, (this->height() - height) / 2, width, height);
}

bool VaskSheetOverlay::eventFilter(QObject* watched, QEvent* event)
{
    // The window changed size, or the sheet's content asks for another height.
    if ((watched == window_ && event->type() == QEvent::Resize) ||
        (watched == sheet_ && event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void VaskSheetOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), barrier_);
}

void VaskSheetOverlay::mousePressEvent(QMouseEvent* event)
{
    if (!card_->geometry().contains(event->position().toPoint()) && closable_ == VaskClosable::Dismissible)
        close();
    event->accept();
}

void VaskSheetOverlay::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (closable_ == VaskClosable::Dismissible || closable_ == VaskClosable::Prompted)
            close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
