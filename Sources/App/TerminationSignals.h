#pragma once

#include <QSocketNotifier>

#include <functional>
#include <memory>

/// Turns SIGTERM, SIGINT and SIGHUP into an ordinary quit on the main thread, through a pipe, so that the session is
/// stopped (and the sleep flag given back) by the usual termination path rather than in a signal handler.
class TerminationSignals {
public:
    /// Installs the handlers; `quit` runs on the main thread once per batch of signals. Without a pipe, the signals
    /// keep their default action.
    explicit TerminationSignals(std::function<void()> quit);

private:
    std::unique_ptr<QSocketNotifier> notifier_;
};
