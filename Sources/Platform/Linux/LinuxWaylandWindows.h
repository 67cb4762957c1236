#pragma once

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

/// One window of a Wayland compositor, as the compositor describes it.
struct WaylandToplevel {
    /// The client's app_id (for a Qt or GTK application its desktop-file ID), or empty.
    QString appId;
    /// An Xwayland window's WM_CLASS class, or empty.
    QString windowClass;
    /// The owner's process id, where the compositor tells it.
    std::optional<qint64> pid;
    /// The window has the keyboard focus.
    bool activated = false;
    /// The window is fullscreen.
    bool fullscreen = false;

    bool operator==(const WaylandToplevel&) const = default;
};

/// The windows of a Wayland compositor and their states, as the compositor announces them.
class LinuxWaylandWindows {
public:
    virtual ~LinuxWaylandWindows() = default;
    /// The windows known now, in the compositor's order.
    virtual QList<WaylandToplevel> toplevels() const = 0;
    /// Calls `changed` on the main thread whenever a window appears, closes, or changes its app_id, focus or
    /// fullscreen state.
    virtual void observe(std::function<void()> changed) = 0;

    /// What this session offers: sway's IPC where $SWAYSOCK names it (it gives process ids), else the wlroots
    /// foreign-toplevel protocol, else KDE's window management; nothing outside a Wayland session, on a
    /// compositor that offers none of them (GNOME Shell), or without the Wayland module beside the tray module,
    /// which holds these and is loaded only here.
    static std::unique_ptr<LinuxWaylandWindows> open();
};
