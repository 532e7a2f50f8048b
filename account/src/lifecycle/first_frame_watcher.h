#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

class QWindow;

// Runs a callback once, on the event loop, right after the first frame that shows a widget: the
// first expose or repaint of its window while the widget is visible. A window that is never shown
// never runs it.
class FirstFrameWatcher : public QObject {
    Q_OBJECT

public:
    // The watcher belongs to `widget` and goes with it.
    static void watch(QWidget* widget, std::function<void()> callback);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FirstFrameWatcher(QWidget* widget, std::function<void()> callback);

    void watchWindowHandle();
    // Checks, once the frame of the event seen has been painted, whether it showed the widget.
    void checkSoon();
    void check();

    QPointer<QWidget> widget_;
    QPointer<QWidget> topLevel_;
    QPointer<QWindow> handle_;
    std::function<void()> callback_;
    bool checkPending_ = false;
    bool done_ = false;
};
