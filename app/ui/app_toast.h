#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

class Clock;
class ClockTimer;
class QWidget;

// Where and how long a toast shows.
struct ToastOptions {
    Qt::Alignment alignment = Qt::AlignCenter;
    std::chrono::milliseconds duration{1400};
    // White artwork at 16 px; a null icon draws the default check mark in a circle.
    QIcon icon;
};

// One short message capsule over the current window, at most one at a time for the whole process:
// a new toast replaces the visible one. The capsule never takes pointer input.
class AppToast {
public:
    explicit AppToast(Clock& clock);
    ~AppToast();
    AppToast(const AppToast&) = delete;
    AppToast& operator=(const AppToast&) = delete;

    // Over the system clock.
    static AppToast& instance();

    // Shows `text` over the window of `context`; without a context nothing is shown, and the
    // visible toast goes all the same. Returns at once.
    void show(QWidget* context, const QString& text, ToastOptions options = {});

    // The visible capsule, if any.
    QWidget* visibleToast() const { return visible_; }

private:
    void hide();

    Clock& clock_;
    QPointer<QWidget> visible_;
    std::unique_ptr<ClockTimer> hideTimer_;
};
