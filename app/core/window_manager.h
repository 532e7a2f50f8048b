#pragma once

#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>

class QScreen;
class QWidget;

// What the app asks of the window it runs in. The Qt implementation drives the host's main
// window; tests substitute a failing one.
class WindowManager {
public:
    virtual ~WindowManager() = default;

    // Brings the window out of full-screen, maximised or minimised state.
    virtual void restoreNormalState() = 0;
    virtual void setSize(QSize size) = 0;
    virtual void centerOnScreen() = 0;
    virtual void setMinimumSize(QSize size) = 0;
    // The part of the window's screen that windows may take (without panels and docks).
    virtual QSize availableScreenSize() const = 0;
    virtual void setTransparentBackground() = 0;
    virtual void setTitle(const QString& title) = 0;
    virtual void show() = 0;
    virtual void focus() = 0;
    // Called each time the window gains the focus.
    virtual void setFocusListener(std::function<void()> listener) = 0;
    // Called each time the window moves to another screen or its screen's available size changes.
    virtual void setScreenListener(std::function<void()> listener) = 0;
};

class QtWindowManager final : public QObject, public WindowManager {
    Q_OBJECT
public:
    explicit QtWindowManager(QWidget* window);

    void restoreNormalState() override;
    void setSize(QSize size) override;
    void centerOnScreen() override;
    void setMinimumSize(QSize size) override;
    QSize availableScreenSize() const override;
    void setTransparentBackground() override;
    void setTitle(const QString& title) override;
    void show() override;
    void focus() override;
    void setFocusListener(std::function<void()> listener) override;
    void setScreenListener(std::function<void()> listener) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window() const;
    void followScreen(QScreen* screen);

    QPointer<QWidget> window_;
    std::function<void()> focusListener_;
    std::function<void()> screenListener_;
    QMetaObject::Connection screenSizeChanges_;
};
