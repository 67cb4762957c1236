#pragma once

#include "LinuxWaylandWindows.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

class LinuxWaylandConnection;
struct wl_registry;

/// The windows a compositor announces through a window-management protocol on a connection of their own, which is
/// read whenever its socket is readable. This holds the connection, its registry and the windows shown; each
/// protocol binds its manager and follows its windows.
class LinuxWaylandToplevelList : public LinuxWaylandWindows {
public:
    ~LinuxWaylandToplevelList() override;
    LinuxWaylandToplevelList(const LinuxWaylandToplevelList&) = delete;
    LinuxWaylandToplevelList& operator=(const LinuxWaylandToplevelList&) = delete;

    /// The windows as of the last event read.
    QList<WaylandToplevel> toplevels() const override;
    /// Calls `changed` after each batch of events that changed the list.
    void observe(std::function<void()> changed) override;

protected:
    LinuxWaylandToplevelList();
    /// Connects to the compositor named by $WAYLAND_DISPLAY, offers each of its globals to `bind`, and reads the
    /// windows the manager announces and their first states; false when no compositor answers.
    bool connect();
    /// Binds the protocol's manager when `interface` is its interface and none is bound yet.
    virtual void bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) = 0;
    /// Destroys every window's proxy and empties the list.
    virtual void dropWindows() = 0;

    /// Shows `window` (a window's proxy) as `state`, in place of what it showed before.
    void show(const void* window, const WaylandToplevel& state);
    /// Takes `window` out of the list.
    void hide(const void* window);
    /// Takes every window out of the list.
    void hideAll();

private:
    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, uint32_t name);

    // Destroyed last, after the proxies made on it.
    std::unique_ptr<LinuxWaylandConnection> wayland_;
    wl_registry* registry_ = nullptr;
    // Keyed by the windows' proxies, so in the compositor's order of announcing them.
    std::map<const void*, WaylandToplevel> shown_;
    bool changed_ = false;
    std::function<void()> observer_;
};
