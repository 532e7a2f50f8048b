/*
 * Covers a widget with a dimmed barrier and places a panel with the current sheet on it. A
 * subclass calls setContent() and then open(), which registers the host with VaskModalGuard and
 * shows it. Resizes of the covered widget and layout requests of the sheet arrive through the
 * event filter and lead to place(), which computes the geometry. Barrier clicks, Escape and users
 * of the scope end in close(), which gives the answer once and schedules the deletion.
 */
#include "account/src/ui/vask_sheet_host.h"

#include "account/src/ui/vask_modal_guard.h"

#include <QAbstractButton>
#include <QBoxLayout>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

// The panel the sheet sits on; the sheet paints no background of its own.
class VaskPanel : public QWidget {
public:
    VaskPanel(QColor fill, qreal radius, bool roundBottom, QWidget* parent)
        : QWidget(parent)
        , fill_(std::move(fill))
        , radius_(radius)
        , roundBottom_(roundBottom)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area(rect());
        QPainterPath shape;
        if (roundBottom_) {
            shape.addRoundedRect(area, radius_, radius_);
        } else {
            // The bottom corners go below the panel's edge and are cut off.
            shape.addRoundedRect(area.adjusted(0, 0, 0, radius_), radius_, radius_);
            painter.setClipRect(area);
        }
        painter.fillPath(shape, fill_);
    }

private:
    QColor fill_;
    qreal radius_;
    bool roundBottom_;
};

} // namespace

VaskSheetHost::VaskSheetHost(QWidget* host, VaskStyle style, VaskClosable closable, VaskSheetFrame frame)
    : QWidget(host)
    , host_(host)
    , style_(std::move(style))
    , closable_(closable)
    , frame_(frame)
    , answer_(this)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_DeleteOnClose, false);
    panel_ = new VaskPanel(style_.surface, frame_.radius, frame_.centred, this);
    if (frame_.centred) {
        auto* shadow = new QGraphicsDropShadowEffect(panel_);
        shadow->setBlurRadius(48);
        shadow->setOffset(0, 16);
        shadow->setColor(QColor(0, 0, 0, style_.dark ? 120 : 70));
        panel_->setGraphicsEffect(shadow);
    }
    auto* layout = new QVBoxLayout(panel_);
    layout->setContentsMargins(0, frame_.topInset, 0, 0);
    // The covered widget's resizes are seen only through this filter; without it the barrier would
    // keep its old size.
    host->installEventFilter(this);
}

VaskSheetHost::~VaskSheetHost()
{
    // Needed when the host is destroyed without close(), for example together with its window.
    // After close() the entry is already gone and this changes nothing.
    VaskModalGuard::closed(this);
}

VaskSheetHost* VaskSheetHost::topmost(const QWidget* window)
{
    return VaskModalGuard::topmost(window);
}

void VaskSheetHost::setContent(VaskSheetContent content, const VaskBodyBuilder& body)
{
    // A forced sheet loses its close button whatever the content asks for; the other policies keep
    // the content's choice.
    if (closable_ == VaskClosable::Forced)
        content.showClose = false;
    // Hiding takes the old sheet out of the panel's layout at once, while its deletion waits for
    // the event loop.
    if (sheet_) {
        // The old sheet may be the one whose button is being clicked: it goes once that is over.
        sheet_->hide();
        sheet_->removeEventFilter(this);
        sheet_->deleteLater();
    }
    sheet_ = new VaskSheet(*this, std::move(content), body, style_, panel_);
    panel_->layout()->addWidget(sheet_);
    sheet_->installEventFilter(this);
    place();
}

void VaskSheetHost::open()
{
    // Registered before it takes the focus: the guard then finds this host on top once it is
    // shown, and a sheet opened earlier on the same window does not pull the focus back.
    VaskModalGuard::open(this);
    place();
    show();
    raise();
    setFocus(Qt::PopupFocusReason);
}

void VaskSheetHost::close(std::any value)
{
    // Only the first close counts; the value of a later call is dropped.
    if (closed_)
        return;
    closed_ = true;
    hide();
    // The host is hidden and unregistered before the answer goes out, so code that reacts to it no
    // longer finds this host among the open ones.
    VaskModalGuard::closed(this);
    answer_.give(std::move(value));
    // Deferred because close() can run inside this host's own mouse or key handler.
    deleteLater();
}

void VaskSheetHost::place()
{
    if (!host_ || !sheet_)
        return;
    setGeometry(host_->rect());
    // With a maximum of 520 and margins of 24, a host 400 wide gives 400 - 48 = 352 and one 1000
    // wide gives 520. A host narrower than its margins gives 0, not a negative width.
    const int width = qMin(frame_.maxWidth, qMax(0, this->width() - 2 * frame_.sideMargin));
    const int maxHeight = static_cast<int>(this->height() * frame_.maxHeightRatio);
    const int wanted = frame_.topInset + (sheet_->hasHeightForWidth() ? sheet_->heightForWidth(width)
                                                                      : sheet_->sizeHint().height());
    const int height = qMin(wanted, maxHeight);
    // A panel 300 high on a barrier 800 high starts at 250 when centred and at 500 when it stands
    // on the bottom edge.
    const int top = frame_.centred ? (this->height() - height) / 2 : this->height() - height;
    panel_->setGeometry((this->width() - width) / 2, top, width, height);
}

bool VaskSheetHost::eventFilter(QObject* watched, QEvent* event)
{
    // The host changed size, or the sheet's content asks for another height.
    if ((watched == host_ && event->type() == QEvent::Resize) ||
        (watched == sheet_ && event->type() == QEvent::LayoutRequest))
        place();
    return QWidget::eventFilter(watched, event);
}

void VaskSheetHost::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), style_.barrier);
}

void VaskSheetHost::mousePressEvent(QMouseEvent* event)
{
    // Only the Dismissible policy closes on a barrier click, while Escape also closes a Prompted
    // sheet.
    if (!panel_->geometry().contains(event->position().toPoint()) && closable_ == VaskClosable::Dismissible)
        close();
    // Accepted in every case, so the press does not travel on to the covered widget.
    event->accept();
}

void VaskSheetHost::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        if (closable_ == VaskClosable::Dismissible || closable_ == VaskClosable::Prompted)
            close();
        event->accept();
        return;
    }
    // Outside a dialog a button takes only Space; Enter presses the focused one too.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    auto* button = qobject_cast<QAbstractButton*>(focusWidget());
    // The keypad's Enter carries the keypad modifier, so that one is ignored; with Ctrl, Shift or
    // another modifier the key goes to the base class.
    if (enter && !(event->modifiers() & ~Qt::KeypadModifier) && button && isAncestorOf(button) &&
        button->isEnabled()) {
        button->click();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
