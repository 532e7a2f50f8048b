/*
 * Finds the page host above a widget and hands pages to it, with a simple stack widget as one such
 * host. The static open and close calls look up the host first and fall back to deferred deletion
 * when there is none.
 */
#include "account/src/ui/tovani_page_stack.h"

#include "account/src/log/unified_log.h"

using namespace Qt::StringLiterals;

TovaniPageHost* TovaniPageHost::of(const QWidget* widget)
{
    // Starts at the parent, so a widget that is itself a host gets the host around it.
    for (QWidget* at = widget ? widget->parentWidget() : nullptr; at != nullptr; at = at->parentWidget()) {
        if (auto* host = dynamic_cast<TovaniPageHost*>(at))
            return host;
    }
    return nullptr;
}

void TovaniPageHost::open(const QWidget* context, QWidget* page)
{
    if (TovaniPageHost* host = of(context)) {
        host->pushPage(page);
        return;
    }
    UnifiedLog::warn(u"TovaniPageHost"_s, u"no page host for "_s + page->objectName());
    page->deleteLater();
}

void TovaniPageHost::close(QWidget* page)
{
    if (TovaniPageHost* host = of(page)) {
        host->removePage(page);
        return;
    }
    page->hide();
    page->deleteLater();
}

TovaniPageStack::TovaniPageStack(QWidget* first, QWidget* parent)
    : QStackedWidget(parent)
{
    setObjectName(u"tovaniPageStack"_s);
    addWidget(first);
}

void TovaniPageStack::pushPage(QWidget* page)
{
    setCurrentIndex(addWidget(page));
}

void TovaniPageStack::removePage(QWidget* page)
{
    const int index = indexOf(page);
    // Index 0 is the permanent first page and -1 a page not in this stack; both are left alone.
    if (index <= 0)
        return;
    removeWidget(page);
    page->hide();
    page->deleteLater();
    setCurrentIndex(count() - 1);
}
