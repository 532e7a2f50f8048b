/*
 * Covers a window with a child widget that holds one page: the constructor ties it to the window
 * through an event filter, present() fills and shows it, and dismiss() ends it.
 */
#include "app/features/reader/window_page_route.h"

#include <QEvent>
#include <QShortcut>
#include <QVBoxLayout>

WindowPageRoute::WindowPageRoute(QWidget* window, const QString& objectName)
    : QWidget(window)
{
    setObjectName(objectName);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // The context takes in child widgets because present() gives the focus to the page, not to the
    // route.
    escape->setContext(Qt::WidgetWithChildrenShortcut);
    connect(escape, &QShortcut::activated, this, [this] {
        if (onEscape_)
            onEscape_();
    });
    window->installEventFilter(this);
    setGeometry(window->rect());
}

void WindowPageRoute::present(QWidget* page)
{
    layout()->addWidget(page);
    raise();
    show();
    page->setFocus(Qt::OtherFocusReason);
}

void WindowPageRoute::dismiss()
{
    hide();
    close();
}

bool WindowPageRoute::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}
