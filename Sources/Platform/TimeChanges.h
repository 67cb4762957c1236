#pragma once

#include <functional>

/// What moves the wall clock or the local time under a running program: the clock being set (by hand or by time
/// synchronisation), a change of the time zone, and the machine waking from suspend.
class TimeChanges {
public:
    virtual ~TimeChanges() = default;
    /// Calls `handler` on the main thread after each such change, as soon as the system tells of it.
    virtual void observeTimeChanges(std::function<void()> handler) = 0;
};
