#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

// Completion of the app shell's start-up wiring. The library screens wait for it before their
// first load; it is set once and never fails.
class StartupReady : public QObject {
    Q_OBJECT
public:
    explicit StartupReady(QObject* parent = nullptr);

    bool isReady() const { return ready_; }
    // Returns at once when already set.
    QCoro::Task<> wait();
    void markReady();

Q_SIGNALS:
    void ready();

private:
    bool ready_ = false;
};
