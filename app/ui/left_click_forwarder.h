#pragma once

#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPoint>
#include <functional>

// Hands each left-button release on the watched widget (a list's viewport) to `onClick` with its
// position; the event goes on as usual.
class LeftClickForwarder final : public QObject {
public:
    LeftClickForwarder(std::function<void(QPoint)> onClick, QObject* parent)
        : QObject(parent)
        , onClick_(std::move(onClick))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton)
                onClick_(mouse->position().toPoint());
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void(QPoint)> onClick_;
};
