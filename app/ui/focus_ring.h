#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

class QWidget;

// The application's one keyboard focus ring: a 2 px ring in the theme's accent (the palette's
// highlight) around the widget that the keyboard moved focus to (Tab, Shift+Tab, a shortcut, an
// arrow key), and around the current row where that widget is a list. A click ends it until the
// keyboard moves focus again, so the pointer never leaves rings behind. The root makes one for
// the life of the application.
class FocusRing final : public QObject {
    Q_OBJECT
public:
    explicit FocusRing(QObject* parent = nullptr);
    ~FocusRing() override;
    FocusRing(const FocusRing&) = delete;
    FocusRing& operator=(const FocusRing&) = delete;

    // The ring while it shows, else null.
    QWidget* visibleRing() const;
    // The widget the ring is around (a list's viewport for a row), else null.
    QWidget* ringedWidget() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow(QWidget* widget);
    void refresh();

    bool keyboard_ = false;
    QPointer<QWidget> target_;
    QPointer<QWidget> ring_;
    QList<QMetaObject::Connection> watches_;
};
