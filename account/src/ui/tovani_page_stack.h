#pragma once

#include <QStackedWidget>

// Where the account screens open their pages and from which they close themselves: the page stack
// of the place that shows the account screen (on the desktop the hub's account pane). Screens find
// the nearest host above them, so a page opened from a page stays in the same place.
class TovaniPageHost {
public:
    virtual ~TovaniPageHost() = default;

    // Shows `page` over the page shown now; the host owns it.
    virtual void pushPage(QWidget* page) = 0;
    // Takes `page` away (deleted later) and shows the one below it.
    virtual void removePage(QWidget* page) = 0;

    // The host holding `widget`, or null.
    static TovaniPageHost* of(const QWidget* widget);
    // Opens `page` on the host of `context`; without one the page is dropped and the fault logged.
    static void open(const QWidget* context, QWidget* page);
    // Closes `page` on its host; without one it is hidden and deleted later.
    static void close(QWidget* page);
};

// A plain page stack that is a host: the first page stays, pages pushed later are removed again.
class TovaniPageStack : public QStackedWidget, public TovaniPageHost {
    Q_OBJECT

public:
    explicit TovaniPageStack(QWidget* first, QWidget* parent = nullptr);

    void pushPage(QWidget* page) override;
    void removePage(QWidget* page) override;
};
