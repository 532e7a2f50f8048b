#pragma once

#include <QString>
#include <type_traits>
#include <utility>

// Routes the errors that no code of the app caught into the log, with the tag "TovaniAccount":
// - framework errors: Qt's critical and fatal messages (printed as Qt prints them, then recorded
//   as "framework error: " and the message type), and exceptions that reach a slot or event
//   callback wrapped with guardedSlot ("framework error: " and the exception's type);
// - platform errors: an exception that nothing caught ends the process through std::terminate;
//   it is recorded as "platform error: " and its type, with the stack, and the log is flushed
//   before the usual report and the abort.
// Exceptions of detached tasks are logged by startDetached with the tag of their service.
namespace error_routing {

// Installs both handlers once per process; later calls do nothing.
void install();

// Inside a catch block: prints the exception being handled to the console and records it as a
// framework error.
void reportFrameworkError();

} // namespace error_routing

// Wraps a slot or callback so that an exception escaping it is reported as a framework error
// instead of crossing Qt's event loop. A callable without parameters ignores the signal's.
template <typename Callable>
auto guardedSlot(Callable callable)
{
    return [callable = std::move(callable)](auto&&... args) mutable {
        try {
            if constexpr (std::is_invocable_v<Callable&, decltype(args)...>)
                callable(std::forward<decltype(args)>(args)...);
            else
                callable();
        } catch (...) {
            error_routing::reportFrameworkError();
        }
    };
}
