#pragma once

#include "app/features/desktop/desktop_modal_overlay.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <QWidget>

class DesktopPageStack;
class PaperThemeController;
class QAbstractButton;
class QLabel;

// The frame's size in a window of `window`: the preferred size kept between 360 and what the
// window leaves (its width less 48, up to 960; 86 % of its height, up to 860).
QSize desktopModalFrameSize(QSize window, QSize preferred);

// A page built for a whole phone screen, shown in a centred frame over the window: a barrier that
// closes it on a click, a slim header with the title and "关闭 (Esc)", and a page stack of its own.
// Escape goes back one page, and on the first page closes the frame.
class DesktopModalShell : public DesktopModalOverlay {
    Q_OBJECT

public:
    static constexpr int kHeaderHeight = 38;

    DesktopModalShell(QWidget* window, QWidget* child, const QString& title, QSize preferred,
                      PaperThemeController& theme);

    DesktopPageStack* pages() const { return pages_; }
    QAbstractButton* closeButton() const { return closeButton_; }
    QString title() const;

    // Escape's step: back one page, or close on the first.
    void goBack() override;

protected:
    QSize frameSizeIn(QSize window) const override;

private:
    void applyTheme();

    QSize preferred_;
    QLabel* title_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    QWidget* hairline_ = nullptr;
    DesktopPageStack* pages_ = nullptr;
};

// Opens `child` in the frame over the window of `context`; completes when the frame is closed.
[[nodiscard]] QCoro::Task<> showDesktopModal(QWidget* context, QWidget* child, QString title, QSize preferred,
                                             PaperThemeController& theme);
