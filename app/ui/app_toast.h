#pragma once

#include <QIcon>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>

class Clock;
class ClockTimer;
class QWidget;

// How long a toast shows and its mark. Every toast stands in the same place (see AppToast).
struct ToastOptions {
    std::chrono::milliseconds duration{1400};
    // White artwork at 16 px; a null icon draws the default check mark in a circle.
    QIcon icon;
};

// A toast that tells of something that did not work: the information mark in place of the check
// mark of a success.
ToastOptions failureToastOptions(ToastOptions options = {});

// How long `text` needs to stay to be read through: a short toast's time for a few words, more for
// a sentence that says what went wrong and what to do.
std::chrono::milliseconds toastReadingTime(const QString& text);

// One short message capsule over the current window, at most one at a time for the whole app (its
// root builds the one every screen uses): a new toast replaces the visible one. The capsule never
// takes pointer input. It stands at the bottom centre of the window, where no list, sheet or
// dialog keeps what the user is reading; when an open sheet reaches down there, at the top centre.
class AppToast {
public:
    // `clock` times how long a toast shows.
    explicit AppToast(Clock& clock);
    ~AppToast();
    AppToast(const AppToast&) = delete;
    AppToast& operator=(const AppToast&) = delete;

    // Shows `text` over the window of `context`; without a context nothing is shown, and the
    // visible toast goes all the same. Returns at once.
    void show(QWidget* context, const QString& text, ToastOptions options = {});

    // The visible capsule, if any.
    QWidget* visibleToast() const { return visible_; }
    // The visible capsule carries the check mark of a success.
    bool visibleToastShowsCheckMark() const;

private:
    void hide();

    Clock& clock_;
    QPointer<QWidget> visible_;
    std::unique_ptr<ClockTimer> hideTimer_;
};
