/*
 * Keeps the three tab screens in one stack and decides which bar sits in the strip below it. A tab
 * tap goes through selectTab to showTab, which moves the stack and the tab bar together. A change
 * in bars_ reaches swapBottomBar, which sets incoming_ and outgoing_; the animation then feeds a
 * progress from 0 to 1 into placeBottom and ends in finishSwap. incoming_ names the bar that holds
 * the strip or is sliding in, while outgoing_ is cleared once a swap has ended.
 */
#include "app/features/shell/phone/phone_tab_shell.h"

#include "account/src/log/unified_log.h"
#include "app/features/shell/phone/library_screen.h"
#include "app/features/shell/phone/phone_tab_bar.h"
#include "app/ui/coming_soon_pane.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;

// Members initialise in header order, so deps_, bars_ and stack_ exist before library_ takes them,
// and bottom_ before tabBar_. The theme pointer is dereferenced here and must not be null.
PhoneTabShell::PhoneTabShell(PhoneTabShellDeps deps, StartupReady* startupReady, QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(deps))
    , stack_(new QStackedWidget(this))
    , library_(new LibraryScreen(deps_.library, startupReady, bars_, stack_))
    , bottom_(new QWidget(this))
    , tabBar_(new PhoneTabBar(*deps_.library.theme, deps_.thoughtsBadge, bottom_))
    , swap_(new QVariantAnimation(this))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(stack_, 1);
    column->addWidget(bottom_);
    bottom_->setFixedHeight(PhoneTabBar::kHeight);

    screens_ = {library_};
    const auto slotScreen = [this](const PhoneTabSlot& slot, const QString& title,
                                   LineIcon icon) -> QWidget* {
        // An empty make and a make that returns null both end at the pane, so screens_ holds a
        // widget for each tab.
        if (slot.make) {
            if (QWidget* made = slot.make(stack_))
                return made;
        }
        return new ComingSoonPane(title, icon, *deps_.library.theme, stack_);
    };
    screens_.append(slotScreen(deps_.collections, u"合集"_s, LineIcon::Folder));
    screens_.append(slotScreen(deps_.mine, u"我的"_s, LineIcon::Person));
    for (QWidget* screen : std::as_const(screens_))
        stack_->addWidget(screen);
    stack_->setCurrentIndex(0);

    // Set by hand, as no swap brings in the first bar; placeBottom needs it to give the tab bar
    // its geometry.
    incoming_ = tabBar_;
    placeBottom(1.0);
    swap_->setDuration(kSwapMs);
    swap_->setStartValue(0.0);
    swap_->setEndValue(1.0);
    connect(swap_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& value) { placeBottom(value.toDouble()); });
    connect(swap_, &QVariantAnimation::finished, this, &PhoneTabShell::finishSwap);
    // bottom_ has no layout, so its bars follow a new width only through eventFilter.
    bottom_->installEventFilter(this);
    connect(&bars_, &LibraryMultiSelectBarProvider::changed, this, &PhoneTabShell::swapBottomBar);
    connect(tabBar_, &PhoneTabBar::tabClicked, this, &PhoneTabShell::selectTab);
    setFocusPolicy(Qt::StrongFocus);
    library_->setFocus();
}

PhoneTabShell::~PhoneTabShell()
{
    // The screens go while the provider they publish to is still here; the shell no longer
    // follows it.
    disconnect(&bars_, nullptr, this, nullptr);
    // Left to the base class destructor, the stack would go after the member bars_ had been
    // destroyed.
    delete stack_;
}

QWidget* PhoneTabShell::tabScreen(int index) const
{
    return index >= 0 && index < screens_.size() ? screens_[index] : nullptr;
}

QWidget* PhoneTabShell::bottomBar() const
{
    return incoming_;
}

bool PhoneTabShell::swapRunning() const
{
    return swap_->state() == QAbstractAnimation::Running;
}

void PhoneTabShell::selectTab(int index)
{
    if (index == current_ || index < 0 || index >= kTabCount)
        return;
    showTab(index);
    UnifiedLog::behavior(u"tab_switched"_s, {.input = nlohmann::ordered_json{{"index", index}}});
    // The library at index 0 has no slot. A slot without make shows the pane, which onSelected is
    // not given.
    const PhoneTabSlot* slot = index == 1 ? &deps_.collections : index == 2 ? &deps_.mine : nullptr;
    if (slot && slot->onSelected && slot->make)
        slot->onSelected(screens_[index]);
}

void PhoneTabShell::showLibraryTab()
{
    if (current_ != 0)
        showTab(0);
}

void PhoneTabShell::showTab(int index)
{
    if (index < 0 || index >= kTabCount)
        return;
    current_ = index;
    stack_->setCurrentIndex(index);
    tabBar_->setCurrent(index);
}

void PhoneTabShell::swapBottomBar()
{
    // No published bar means the tab bar comes back.
    QWidget* wanted = bars_.bar() ? bars_.bar() : static_cast<QWidget*>(tabBar_);
    if (wanted == incoming_)
        return;
    // Changing the parent hides a widget, hence the show() further down.
    if (wanted->parentWidget() != bottom_)
        wanted->setParent(bottom_);
    // Only a change between the tab bar and the multi-select bar slides; a bar replacing another
    // of its kind takes its place at once.
    const bool kindsDiffer = (wanted == tabBar_) != (incoming_ == tabBar_);
    // stop() does not emit finished, so the cut-off swap is completed by hand. Otherwise its
    // outgoing_ would be overwritten without being hidden or deleted.
    if (swap_->state() == QAbstractAnimation::Running) {
        swap_->stop();
        finishSwap();
    }
    outgoing_ = incoming_;
    incoming_ = wanted;
    wanted->show();
    wanted->raise();
    if (!kindsDiffer || !isVisible()) {
        finishSwap();
        return;
    }
    swap_->start();
}

// The incoming bar rises from below the strip while the outgoing one sinks out of it. With a
// height of 64 and t = 0.5 the curves give 0.875 and 0.125, so both bars stand at y = 8. At t = 1
// the outgoing bar is left alone, since finishSwap hides it.
void PhoneTabShell::placeBottom(double t)
{
    const int height = bottom_->height();
    const int width = bottom_->width();
    if (incoming_) {
        const double in = QEasingCurve(QEasingCurve::OutCubic).valueForProgress(t);
        incoming_->setGeometry(0, int(height * (1.0 - in)), width, height);
    }
    if (outgoing_ && t < 1.0) {
        const double out = QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
        outgoing_->setGeometry(0, int(height * out), width, height);
    }
}

// Ends a swap whether it slid, was cut short or never ran; placing at 1.0 puts the incoming bar at
// the top of the strip in each case.
void PhoneTabShell::finishSwap()
{
    placeBottom(1.0);
    if (outgoing_) {
        outgoing_->hide();
        // A multi-select bar that left is done with; the tab bar stays for next time.
        if (outgoing_ != tabBar_)
            outgoing_->deleteLater();
    }
    outgoing_ = nullptr;
}

bool PhoneTabShell::eventFilter(QObject* watched, QEvent* event)
{
    // During a slide the current progress is used again, so a resize does not make the bars jump
    // to their end positions.
    if (watched == bottom_ && event->type() == QEvent::Resize)
        placeBottom(swapRunning() ? swap_->currentValue().toDouble() : 1.0);
    return QWidget::eventFilter(watched, event);
}

void PhoneTabShell::keyPressEvent(QKeyEvent* event)
{
    // Escape is the phone's back: it ends multi-select first.
    if (event->key() == Qt::Key_Escape && library_->handleBack()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}
