#pragma once

#include "LinuxWaylandWindows.h"

#include <memory>

/// The windows of KDE Plasma's compositor (KWin) through its window-management protocol: each window's app_id,
/// process id and active, minimised and fullscreen states arrive as events on the compositor's connection, read
/// whenever its socket is readable.
class LinuxPlasmaWindows final : public LinuxWaylandWindows {
public:
    /// Connects to the compositor named by $WAYLAND_DISPLAY and reads its windows once; nothing when there is none
    /// or it does not offer the protocol.
    static std::unique_ptr<LinuxPlasmaWindows> open();
    ~LinuxPlasmaWindows() override;
    LinuxPlasmaWindows(const LinuxPlasmaWindows&) = delete;
    LinuxPlasmaWindows& operator=(const LinuxPlasmaWindows&) = delete;

    /// The windows as of the last event read.
    QList<WaylandToplevel> toplevels() const override;
    /// Calls `changed` after each batch of events that changed the list.
    void observe(std::function<void()> changed) override;

    struct Connection;

private:
    explicit LinuxPlasmaWindows(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> connection_;
    std::function<void()> changed_;
};
