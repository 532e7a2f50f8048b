#pragma once

#include <QWidget>
#include <functional>

// A full-window page pushed over the window of the reader or the workspace: it follows the window's
// size, hands Escape to the page's own back rule and deletes itself once closed.
class WindowPageRoute final : public QWidget {
public:
    WindowPageRoute(QWidget* window, const QString& objectName);

    // What Escape does while the route is shown.
    void setOnEscape(std::function<void()> onEscape) { onEscape_ = std::move(onEscape); }
    // Puts `page` in, raises the route above what the window shows and gives the page the focus.
    void present(QWidget* page);
    // Hides the route at once and deletes it from the event loop.
    void dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<void()> onEscape_;
};
