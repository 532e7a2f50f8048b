#pragma once

#include "account/src/ui/modal_answer.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

class DesktopPageStack;
class PaperThemeController;
class QAbstractButton;
class QLabel;
class QVariantAnimation;

// The frame's size in a window of `window`: the preferred size kept between 360 and what the
// window leaves (its width less 48, up to 960; 86 % of its height, up to 860).
QSize desktopModalFrameSize(QSize window, QSize preferred);

// A page built for a whole phone screen, shown in a centred frame over the window: a barrier that
// closes it on a click, a slim header with the title and "关闭 (Esc)", and a page stack of its own.
// Escape goes back one page, and on the first page closes the frame. It follows the window's
// size and the paper theme while open, and deletes itself once closed.
class DesktopModalShell : public QWidget {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 38;
    static constexpr qreal kRadius = 14;

    DesktopModalShell(QWidget* window, QWidget* child, const QString& title, QSize preferred,
                      PaperThemeController& theme);
    ~DesktopModalShell() override;

    DesktopPageStack* pages() const { return pages_; }
    QWidget* frame() const { return frame_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    QString title() const;
    // Given when the frame closes.
    const ModalAnswer<bool>& answer() const { return answer_; }
    bool closing() const { return closing_; }

    // Fades the frame out, then deletes it.
    void closeFrame();
    // Escape's step: back one page, or close on the first.
    void goBack();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyTheme();
    void place();
    void animateTo(qreal end);
    QRect frameBox() const;

    QPointer<QWidget> window_;
    PaperThemeController& theme_;
    QSize preferred_;
    QWidget* frame_ = nullptr;
    QLabel* title_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    QWidget* hairline_ = nullptr;
    DesktopPageStack* pages_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    qreal shown_ = 0; // 0 hidden … 1 fully shown
    bool closing_ = false;
    ModalAnswer<bool> answer_;
};

// Opens `child` in the frame over the window of `context`; completes when the frame is closed.
[[nodiscard]] QCoro::Task<> showDesktopModal(QWidget* context, QWidget* child, QString title, QSize preferred,
                                             PaperThemeController& theme);
