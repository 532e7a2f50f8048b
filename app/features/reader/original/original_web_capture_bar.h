#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

class ProgressSpinner;
class QLabel;

enum class CaptureActionBarPhase { idle, working, saved };

// The bar floating over the bottom of the source page while it may capture: "保存正文到Lumora" (a tap
// captures), "正在提取正文…" with a spinner (taps ignored), "正文已存好 · 去阅读" (a tap leaves for the
// reader). White on the theme's accent colour, rounded, with a soft shadow.
class CaptureActionBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 50;
    static constexpr int kSideMargin = 16;
    static constexpr int kBottomMargin = 12;

    CaptureActionBar(std::function<void()> onCapture, std::function<void()> onDone,
                     QWidget* parent = nullptr);

    void setPhase(CaptureActionBarPhase phase);
    CaptureActionBarPhase phase() const { return phase_; }
    void setAccent(const QColor& accent);
    QString text() const;
    // What a tap does in the current phase.
    void activate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void refresh();

    std::function<void()> onCapture_;
    std::function<void()> onDone_;
    CaptureActionBarPhase phase_ = CaptureActionBarPhase::idle;
    QColor accent_;
    QLabel* icon_;
    ProgressSpinner* spinner_;
    QLabel* label_;
};
