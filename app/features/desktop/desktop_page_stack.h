#pragma once

#include "account/src/ui/tovani_page_stack.h"

#include <QStackedWidget>

// A stack of pages of its own, for a frame that shows phone-sized pages on the desktop: pages
// pushed from inside stay inside, and going back pops the top one. The first page is never popped.
// Account screens open and close their pages on it as on any page host.
class DesktopPageStack : public QStackedWidget, public TovaniPageHost {
    Q_OBJECT

public:
    explicit DesktopPageStack(QWidget* first, QWidget* parent = nullptr);

    // Shows `page` over the others; the stack owns it.
    void push(QWidget* page);
    bool canPop() const { return count() > 1; }
    // Removes and deletes the top page; false on the first page.
    bool pop();
    int depth() const { return count(); }

    void pushPage(QWidget* page) override { push(page); }
    // The top page goes as pop() takes it; one further down is taken out where it stands.
    void removePage(QWidget* page) override;

    // The stack that holds `widget` (directly or further down), or null: how a page pushes inside
    // its own frame.
    static DesktopPageStack* of(const QWidget* widget);

Q_SIGNALS:
    void depthChanged(int depth);
};
