#pragma once

#include "LinuxWaylandToplevelList.h"

#include <map>
#include <memory>

struct zwlr_foreign_toplevel_handle_v1;
struct zwlr_foreign_toplevel_manager_v1;

/// The windows of a wlroots compositor (sway, Hyprland, labwc, Wayfire, river) through its foreign-toplevel
/// protocol: every window's app_id and its activated and fullscreen states arrive as events on the compositor's
/// connection, which is read whenever its socket is readable. The protocol gives no process ids.
class LinuxWlrToplevels final : public LinuxWaylandToplevelList {
public:
    /// Connects to the compositor named by $WAYLAND_DISPLAY and reads its windows once; nothing when there is none
    /// or it does not offer the protocol.
    static std::unique_ptr<LinuxWlrToplevels> open();
    ~LinuxWlrToplevels() override;

private:
    struct Window;
    struct Events;

    LinuxWlrToplevels();
    void bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) override;
    void dropWindows() override;

    zwlr_foreign_toplevel_manager_v1* manager_ = nullptr;
    std::map<zwlr_foreign_toplevel_handle_v1*, std::unique_ptr<Window>> windows_;
};
