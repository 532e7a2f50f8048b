#pragma once

#include <QString>
#include <stdexcept>

// A failure whose message is meant for the user: a short Chinese text that a screen shows as it
// stands (as a toast). Every error of that kind derives from this one base.
class UserFacingError : public std::runtime_error {
public:
    explicit UserFacingError(const QString& message)
        : UserFacingError(message, message)
    {}

    // `description` is the error's text form for logs (what()), when it says more than `message`.
    UserFacingError(const QString& message, const QString& description)
        : std::runtime_error(description.toStdString())
        , message_(message)
    {}

    // The text for the user; may be empty when the failure has nothing to say (a cancelled call).
    const QString& message() const noexcept { return message_; }

private:
    QString message_;
};
