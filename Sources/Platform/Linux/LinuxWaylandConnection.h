#pragma once

#include <functional>
#include <memory>

class QSocketNotifier;
struct wl_display;

/// A client connection to the Wayland compositor named by $WAYLAND_DISPLAY, read on the main thread whenever its
/// socket is readable.
class LinuxWaylandConnection {
public:
    /// Connects; nothing when no compositor answers.
    static std::unique_ptr<LinuxWaylandConnection> open();
    /// Disconnects; every proxy made on the connection must be destroyed before.
    ~LinuxWaylandConnection();
    LinuxWaylandConnection(const LinuxWaylandConnection&) = delete;
    LinuxWaylandConnection& operator=(const LinuxWaylandConnection&) = delete;

    /// The display, for binding globals and making requests.
    wl_display* display() const;
    /// Waits for the compositor to answer everything asked so far, `count` times over; false when it has gone.
    bool roundtrips(int count);
    /// From now on dispatches the compositor's events as they arrive and calls `dispatched` after each batch, also
    /// once at once for the events already read; `lost` once the compositor has gone.
    void watch(std::function<void()> dispatched, std::function<void()> lost);

private:
    explicit LinuxWaylandConnection(wl_display* display);
    void takeEvents(bool readSocket);

    wl_display* display_ = nullptr;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> dispatched_;
    std::function<void()> lost_;
};
