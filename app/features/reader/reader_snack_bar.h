#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

class Clock;
class ClockTimer;
class QLabel;
class QPushButton;

// The reader's one snack bar: a dark bar at the bottom of the reader with a message and one action
// (such as "撤销") in the reader's accent colour. A new one replaces the visible one; it goes after
// its time even though it carries an action, and at once after the action was pressed.
class ReaderSnackBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kDuration{5000};

    ReaderSnackBar(Clock& clock, QWidget* parent);
    ~ReaderSnackBar() override;

    // Without an action label the bar shows the message alone.
    void showMessage(const QString& text, const QString& actionLabel, QColor accent,
                     std::function<void()> action, std::chrono::milliseconds duration = kDuration);
    void dismiss();

    QString text() const;
    QPushButton* actionButton() const { return action_; }

    // Where it stands at the bottom of a reader of `area` size, `bottomGap` above its lower edge.
    void placeIn(const QSize& area, int bottomGap);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void runAction();
    void hideBar();

    Clock& clock_;
    QLabel* label_;
    QPushButton* action_;
    std::function<void()> onAction_;
    std::unique_ptr<ClockTimer> hideTimer_;
};
