#pragma once

#include "LinuxWaylandWindows.h"

#include <memory>

/// The windows of a wlroots compositor (sway, Hyprland, labwc, Wayfire, river) through its foreign-toplevel
/// protocol: every window's app_id and its activated and fullscreen states arrive as events on the compositor's
/// connection, which is read whenever its socket is readable. The protocol gives no process ids.
class LinuxWlrToplevels final : public LinuxWaylandWindows {
public:
    /// Connects to the compositor named by $WAYLAND_DISPLAY and reads its windows once; nothing when there is none
    /// or it does not offer the protocol.
    static std::unique_ptr<LinuxWlrToplevels> open();
    ~LinuxWlrToplevels() override;
    LinuxWlrToplevels(const LinuxWlrToplevels&) = delete;
    LinuxWlrToplevels& operator=(const LinuxWlrToplevels&) = delete;

    /// The windows as of the last event read.
    QList<WaylandToplevel> toplevels() const override;
    /// Calls `changed` after each batch of events that changed the list.
    void observe(std::function<void()> changed) override;

    struct Connection;

private:
    explicit LinuxWlrToplevels(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
    std::function<void()> changed_;
};
