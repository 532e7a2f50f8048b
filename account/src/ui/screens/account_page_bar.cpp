/*
 * Lays out a fixed-height bar whose back arrow closes the page it was given, and decides at each
 * showing whether that arrow has a page to go back to.
 */
#include "account/src/ui/screens/account_page_bar.h"

#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/tovani_page_stack.h"

#include <QHBoxLayout>
#include <QStackedWidget>

using namespace Qt::StringLiterals;

AccountPageBar::AccountPageBar(const QString& title, QWidget* page, QWidget* parent)
    : QWidget(parent)
    , page_(page)
{
    setFixedHeight(52);
    row_ = new QHBoxLayout(this);
    row_->setContentsMargins(8, 6, 12, 6);
    row_->setSpacing(6);
    back_ = new AuthBackButton(this);
    back_->setObjectName(u"accountPageBack"_s);
    back_->setAccessibleName(u"返回"_s);
    // Stays hidden until showEvent can look up the page's index.
    back_->hide();
    connect(back_, &QAbstractButton::clicked, this, [this] { TovaniPageHost::close(page_); });
    row_->addWidget(back_);
    auto* heading = new AboutText(title, 18, AboutInk::Strong, 1, QFont::Bold, this);
    heading->setObjectName(u"accountPageTitle"_s);
    row_->addSpacing(8);
    row_->addWidget(heading, 1, Qt::AlignVCenter);
}

void AccountPageBar::addAction(QWidget* action)
{
    // Stretch 0 beside the title's 1: an action keeps its own width at the end of the row, in call
    // order.
    row_->addWidget(action, 0, Qt::AlignVCenter);
}

void AccountPageBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A page pushed over another can go back to it; the first page of its place cannot.
    const auto* stack = qobject_cast<const QStackedWidget*>(page_->parentWidget());
    // Index 0 is the bottom page and -1 means not in the stack, so both hide the arrow; index 1
    // shows it.
    back_->setVisible(stack != nullptr && stack->indexOf(page_) > 0);
}
