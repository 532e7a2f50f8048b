#pragma once

#include "account/src/utils/user_facing_error.h"

#include <QString>
#include <exception>
#include <variant>

// A value that is still loading, has arrived, or failed (with its stack trace when one is known).
template <typename T>
class AsyncValue {
public:
    static AsyncValue loading() { return AsyncValue(Loading{}); }
    static AsyncValue data(T value) { return AsyncValue(std::move(value)); }
    static AsyncValue error(std::exception_ptr error, QString stack = {})
    {
        return AsyncValue(Error{std::move(error), std::move(stack)});
    }

    bool isLoading() const { return std::holds_alternative<Loading>(state_); }
    bool hasData() const { return std::holds_alternative<T>(state_); }
    bool hasError() const { return std::holds_alternative<Error>(state_); }

    // The value when it has arrived.
    const T* value() const { return std::get_if<T>(&state_); }
    std::exception_ptr error() const { return hasError() ? std::get<Error>(state_).error : nullptr; }
    QString stack() const { return hasError() ? std::get<Error>(state_).stack : QString(); }

    // The failure's text: the user-facing message when it has one, else what() .
    QString errorMessage() const
    {
        const std::exception_ptr failure = error();
        if (!failure)
            return {};
        try {
            std::rethrow_exception(failure);
        } catch (const UserFacingError& e) {
            return e.message();
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
            return QStringLiteral("unknown error");
        }
    }

private:
    struct Loading {};
    struct Error {
        std::exception_ptr error;
        QString stack;
    };

    template <typename State>
    explicit AsyncValue(State state)
        : state_(std::move(state))
    {}

    std::variant<Loading, T, Error> state_;
};
