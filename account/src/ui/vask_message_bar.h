#pragma once

#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <optional>

// The account screens' short outcome line at the bottom of the window: one at a time, a new one
// replaces the one shown, and it goes by itself after its duration.
class VaskMessageBar : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kDefaultDuration{4000};

    // Shows `text` at the bottom of `context`'s window in place of any message shown there, on
    // `fill` with white text when given (a success in green), else in the inverse of the page.
    // Null without a window.
    static VaskMessageBar* show(QWidget* context, const QString& text,
                                std::chrono::milliseconds duration = kDefaultDuration,
                                std::optional<QColor> fill = std::nullopt);
    // The message shown over `context`'s window, if any.
    static VaskMessageBar* current(const QWidget* context);
    static void hideCurrent(const QWidget* context);

    const QString& text() const { return text_; }
    std::chrono::milliseconds duration() const { return duration_; }
    QColor fill() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    VaskMessageBar(QWidget* window, QString text, std::chrono::milliseconds duration,
                   std::optional<QColor> fill);
    void place();

    QString text_;
    bool dark_ = false;
    std::chrono::milliseconds duration_;
    std::optional<QColor> fill_;
    QTimer expiry_;
};
