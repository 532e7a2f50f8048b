/*
 * Carries out the app's window requests on one top-level widget that it does not own. Every
 * request reaches the widget through window(), which throws once the widget is destroyed. Two
 * callbacks report back: focus gains arrive through an event filter, screen changes through signal
 * connections that move along with the window.
 */
#include "app/core/window_manager.h"

#include <QEvent>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <stdexcept>

QtWindowManager::QtWindowManager(QWidget* window)
    : window_(window)
{}

QWidget& QtWindowManager::window() const
{
    // The QPointer turns null by itself when the widget is deleted, so a late call ends in an
    // exception and not in a dangling access.
    if (!window_)
        throw std::logic_error("the main window is gone");
    return *window_;
}

void QtWindowManager::restoreNormalState()
{
    window().setWindowState(Qt::WindowNoState);
}

void QtWindowManager::setSize(QSize size)
{
    window().resize(size);
}

void QtWindowManager::centerOnScreen()
{
    QWidget& w = window();
    const QScreen* screen = w.screen();
    if (!screen)
        throw std::runtime_error("the window has no screen");
    // Uses the present size, so setSize() belongs before this call. A 1000x600 window in a
    // 1920x1040 area that starts at 0,0 lands at 460,220.
    w.setGeometry(
        QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, w.size(), screen->availableGeometry()));
}

void QtWindowManager::setMinimumSize(QSize size)
{
    window().setMinimumSize(size);
}

QSize QtWindowManager::availableScreenSize() const
{
    const QScreen* screen = window().screen();
    if (!screen)
        throw std::runtime_error("the window has no screen");
    return screen->availableGeometry().size();
}

void QtWindowManager::setScreenListener(std::function<void()> listener)
{
    screenListener_ = std::move(listener);
    QWidget& w = window();
    // The native window exists from here on, so its screen changes can be followed.
    w.winId();
    QWindow* native = w.windowHandle();
    if (!native)
        throw std::runtime_error("the window has no native window");
    // The new screen is followed before the listener runs.
    connect(native, &QWindow::screenChanged, this, [this](QScreen* screen) {
        followScreen(screen);
        if (screenListener_)
            screenListener_();
    });
    followScreen(native->screen());
}

void QtWindowManager::followScreen(QScreen* screen)
{
    // Drops the previous screen, so its later size changes are no longer reported. On the first
    // call there is no connection yet and this does nothing.
    disconnect(screenSizeChanges_);
    if (!screen)
        return;
    screenSizeChanges_ = connect(screen, &QScreen::availableGeometryChanged, this, [this] {
        if (screenListener_)
            screenListener_();
    });
}

void QtWindowManager::setTransparentBackground()
{
    // The root view paints the whole window, so the window's own background never shows; a
    // translucent top-level would only cost a compositing pass on X11.
    window().setAutoFillBackground(false);
}

void QtWindowManager::setTitle(const QString& title)
{
    window().setWindowTitle(title);
}

void QtWindowManager::show()
{
    window().show();
}

void QtWindowManager::focus()
{
    QWidget& w = window();
    // raise() only changes the stacking order; activateWindow() asks for the keyboard focus.
    w.raise();
    w.activateWindow();
}

void QtWindowManager::setFocusListener(std::function<void()> listener)
{
    focusListener_ = std::move(listener);
    window().installEventFilter(this);
}

bool QtWindowManager::eventFilter(QObject* watched, QEvent* event)
{
    // The event is only observed: the base call returns false, so the widget still receives it.
    if (watched == window_ && event->type() == QEvent::WindowActivate && focusListener_)
        focusListener_();
    return QObject::eventFilter(watched, event);
}
