#pragma once

#include "account/src/ui/modal_answer.h"

#include <QPointer>
#include <QSize>
#include <QWidget>

class PaperThemeController;
class QVariantAnimation;

// How a frame over the window is drawn: the barrier's darkness, the frame's fill, border and
// shadow, in the light themes and in the dark one.
struct DesktopModalLook {
    qreal barrierLight = 0.32;
    qreal barrierDark = 0.52;
    // The dark theme fills the frame with the page colour instead of the surface colour.
    bool darkFillIsPage = false;
    qreal borderAlpha = 0.9;
    qreal shadowLight = 0.16;
    qreal shadowDark = 0.45;
    int shadowBlur = 32;
    int shadowOffset = 12;
};

// A rounded frame centred over a window, with a barrier that asks to close it on a click: it
// fades in from 97 % of its size, takes the keyboard focus and keeps the window's other input away
// while it is open, follows the window's size and the paper theme, and fades out and deletes
// itself once closed. Subclasses fill `frame()` and decide its size and what Escape does.
class DesktopModalOverlay : public QWidget {
    Q_OBJECT

public:
    static constexpr qreal kRadius = 14;

    ~DesktopModalOverlay() override;

    QWidget* frame() const { return frame_; }
    // Given when the frame closes.
    const ModalAnswer<bool>& answer() const { return answer_; }
    bool closing() const { return closing_; }

    // Fades the frame out, then deletes it.
    void closeFrame();
    // The barrier's click and the close button: closes unless the subclass holds it open.
    virtual void requestClose() { closeFrame(); }
    // Escape's step.
    virtual void goBack() = 0;

protected:
    DesktopModalOverlay(QWidget* window, PaperThemeController& theme, DesktopModalLook look);

    // The frame's full size in a window of `window`.
    virtual QSize frameSizeIn(QSize window) const = 0;
    // Called once the subclass has filled the frame: shows it and starts the fade in.
    void open();
    PaperThemeController& theme() const { return theme_; }
    bool dark() const;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    void animateTo(qreal end);
    QRect frameBox() const;

    QPointer<QWidget> window_;
    PaperThemeController& theme_;
    DesktopModalLook look_;
    QWidget* frame_ = nullptr;
    QVariantAnimation* animation_ = nullptr;
    qreal shown_ = 0; // 0 hidden … 1 fully shown
    bool closing_ = false;
    ModalAnswer<bool> answer_;
};
