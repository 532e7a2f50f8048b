#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <vector>

// Completion of the app shell's start-up wiring. The library screens wait for it before their
// first load; it is set once and never fails.
class StartupReady : public QObject {
    Q_OBJECT
public:
    explicit StartupReady(QObject* parent = nullptr);
    // Ends every wait still open with "not ready".
    ~StartupReady() override;

    bool isReady() const { return ready_; }
    // True once set (at once when already set); false when this is destroyed first, so that a
    // waiter never hangs on a shell that went away.
    [[nodiscard]] QCoro::Task<bool> wait();
    void markReady();

Q_SIGNALS:
    void ready();

private:
    struct Waiter;

    void settle(bool ready);

    bool ready_ = false;
    std::vector<Waiter*> waiters_;
};
