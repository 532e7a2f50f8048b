/*
 * Turns termination signals into a Qt signal by way of a socket pair. The handler writes one byte
 * to wakeFds[1], the notifier on wakeFds[0] wakes the event loop, and drain() emits requested()
 * there, where ordinary code may run.
 */
#include "termination_requests.h"

#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// [0] is read on the UI thread, [1] written by the handler; -1 while no instance listens.
int wakeFds[2] = {-1, -1};

extern "C" void onTerminationSignal(int)
{
    // write() may change errno under the code that was interrupted.
    const int saved = errno;
    if (wakeFds[1] >= 0) {
        const char byte = 1;
        // Only async-signal-safe calls here; a full pipe already holds a pending request.
        [[maybe_unused]] const ssize_t written = ::write(wakeFds[1], &byte, 1);
    }
    errno = saved;
}

} // namespace

TerminationRequests::TerminationRequests(QObject* parent)
    : QObject(parent)
{
    // A second instance, or a failed socketpair(), leaves notifier_ null and the signal handling
    // untouched.
    if (wakeFds[0] >= 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, wakeFds) != 0)
        return;
    notifier_ = new QSocketNotifier(wakeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &TerminationRequests::drain);

    struct sigaction action = {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

TerminationRequests::~TerminationRequests()
{
    if (!notifier_)
        return;
    // Default handling returns before the descriptors close, so the handler cannot write to a
    // closed one.
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
    delete notifier_;
    ::close(std::exchange(wakeFds[0], -1));
    ::close(std::exchange(wakeFds[1], -1));
}

void TerminationRequests::drain()
{
    char bytes[64];
    bool any = false;
    // Reads until the non-blocking socket is empty: three quick signals can end in one
    // requested().
    while (::read(wakeFds[0], bytes, sizeof bytes) > 0)
        any = true;
    if (any)
        Q_EMIT requested();
}
