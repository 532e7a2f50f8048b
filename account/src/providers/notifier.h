#pragma once

#include <QObject>

// A holder of state that screens and services watch: `changed` follows every new state.
class Notifier : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

// A notifier whose state only its own operations change.
template <typename T>
class StateNotifier : public Notifier {
public:
    const T& state() const { return state_; }

protected:
    explicit StateNotifier(T initial)
        : state_(std::move(initial))
    {}

    void setState(T state)
    {
        state_ = std::move(state);
        Q_EMIT changed();
    }

private:
    T state_;
};

// A notifier whose value anyone holding it may set; a value equal to the current one is no change.
template <typename T>
class ValueNotifier : public StateNotifier<T> {
public:
    explicit ValueNotifier(T initial = T())
        : StateNotifier<T>(std::move(initial))
    {}

    void set(T value)
    {
        if (!(value == this->state()))
            this->setState(std::move(value));
    }
};
