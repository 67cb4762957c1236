/*
 * Forwards termination signals through a non-blocking pipe: the handler writes one byte, and a
 * notifier on the read end drains the pipe and calls the quit callback on the main thread.
 */
#include "TerminationSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};

void forwardSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    // The write end is non-blocking, so a full pipe drops the byte rather than stalling the
    // handler; one pending byte is enough to wake the notifier.
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool installSignalForwarding() {
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signalNumber, &action, nullptr);
    return true;
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> quit) {
    if (!installSignalForwarding())
        return;
    notifier_ = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [quit = std::move(quit)] {
        char buffer[64];
        // Draining until empty turns a burst of signals into a single quit call.
        while (::read(signalPipe[0], buffer, sizeof buffer) > 0) {
        }
        quit();
    });
}
