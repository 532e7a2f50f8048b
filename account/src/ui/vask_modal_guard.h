#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;
class VaskSheetHost;

// Keeps the input of a window inside its topmost open sheet: keys, clicks, wheels and shortcuts
// meant for the window's other widgets are dropped, and focus that leaves the sheet comes back.
class VaskModalGuard : public QObject {
    Q_OBJECT

public:
    static void open(VaskSheetHost* host);
    static void closed(VaskSheetHost* host);
    // The open hosts over `window`, the topmost last.
    static QList<VaskSheetHost*> openOver(const QWidget* window);
    static VaskSheetHost* topmost(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static VaskModalGuard& instance();
    // The widget an event for `receiver` concerns: the receiver, or the widget that owns it (a
    // shortcut's or an action's).
    static QWidget* widgetOf(QObject* receiver);

    QList<QPointer<VaskSheetHost>> open_;
    bool filtering_ = false;
};
