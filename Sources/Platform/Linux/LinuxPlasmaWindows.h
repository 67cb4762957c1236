#pragma once

#include "LinuxWaylandToplevelList.h"

#include <map>
#include <memory>

struct org_kde_plasma_window;
struct org_kde_plasma_window_management;

/// The windows of KDE Plasma's compositor (KWin) through its window-management protocol: each window's app_id,
/// process id and active, minimised and fullscreen states arrive as events on the compositor's connection, read
/// whenever its socket is readable.
class LinuxPlasmaWindows final : public LinuxWaylandToplevelList {
public:
    /// Connects to the compositor named by $WAYLAND_DISPLAY and reads its windows once; nothing when there is none
    /// or it does not offer the protocol.
    static std::unique_ptr<LinuxPlasmaWindows> open();
    ~LinuxPlasmaWindows() override;

private:
    struct Window;
    struct Events;

    LinuxPlasmaWindows();
    void bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) override;
    void dropWindows() override;

    org_kde_plasma_window_management* manager_ = nullptr;
    std::map<org_kde_plasma_window*, std::unique_ptr<Window>> windows_;
};
