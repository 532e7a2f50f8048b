#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <functional>

class QEvent;
class QWidget;

// The phone's back gesture on a page: a swipe that starts at the page's left edge and travels
// to the right, more across than down, runs `back` once. Finger and mouse alike; the page's own
// widgets still get every event, also those of a web view inside it. Lives as long as the page.
class EdgeSwipeBack : public QObject {
    Q_OBJECT
public:
    static constexpr int kEdgeWidth = 24;
    static constexpr int kDistance = 80;

    EdgeSwipeBack(QWidget* page, std::function<void()> back);
    ~EdgeSwipeBack() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void press(QObject* watched, QPointF globalPos);
    void move(QPointF globalPos);

    QPointer<QWidget> page_;
    std::function<void()> back_;
    bool tracking_ = false;
    QPointF start_;
};
