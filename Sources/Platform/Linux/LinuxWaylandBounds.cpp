/*
 * Opens a separate Wayland connection, binds the compositor and an xdg_wm_base of version 4, and
 * commits a toplevel with no buffer so the compositor configures it. Probe collects the globals
 * and any configure_bounds through static listener callbacks. After the surface's first configure,
 * or a few rounds without one, every proxy is destroyed and the connection closes, leaving only
 * the bounds.
 */
#include "LinuxWaylandBounds.h"

#include "LinuxWaylandConnection.h"
#include "xdg-shell-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// Bounds came with version 4; later versions add nothing this needs.
constexpr uint32_t boundsVersion = 4;
// A compositor answers a toplevel's first commit with its first configure; a few more rounds allow for one that
// sends it late. Each round is one exchange with the compositor, not a wait.
constexpr int configureRounds = 4;

// Listener data for the registry, shell, surface and toplevel callbacks; it lives on
// waylandWindowBounds's stack, so every proxy pointing at it is destroyed before that function
// returns.
struct Probe {
    wl_compositor* compositor = nullptr;
    xdg_wm_base* shell = nullptr;
    bool configured = false;
    std::optional<QSize> bounds;

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<Probe*>(data);
        if (!self->compositor && std::strcmp(interface, wl_compositor_interface.name) == 0) {
            self->compositor =
                static_cast<wl_compositor*>(wl_registry_bind(registry, name, &wl_compositor_interface, 1));
        } else if (!self->shell && std::strcmp(interface, xdg_wm_base_interface.name) == 0 &&
                   version >= boundsVersion) {
            // A shell below version 4 is skipped, so probe.shell stays null and no toplevel is
            // made; since version is at least 4 here, the bound version is always 4.
            self->shell = static_cast<xdg_wm_base*>(
                wl_registry_bind(registry, name, &xdg_wm_base_interface, std::min(version, boundsVersion)));
            static const xdg_wm_base_listener listener{&Probe::ping};
            xdg_wm_base_add_listener(self->shell, &listener, self);
        }
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}
    // Answering ping keeps the compositor from treating this client as unresponsive while the
    // probe waits.
    static void ping(void*, xdg_wm_base* shell, uint32_t serial) { xdg_wm_base_pong(shell, serial); }
    // The surface's configure ends each configure sequence, so the toplevel's events, bounds
    // included, have been handled by the time this sets configured.
    static void surfaceConfigure(void* data, xdg_surface*, uint32_t) { static_cast<Probe*>(data)->configured = true; }
    static void toplevelConfigure(void*, xdg_toplevel*, int32_t, int32_t, wl_array*) {}
    static void close(void*, xdg_toplevel*) {}
    // Bounds of 1920 by 1050 give QSize(1920, 1050); 0 by 0 leaves bounds empty, and a later
    // positive pair replaces an earlier one.
    static void configureBounds(void* data, xdg_toplevel*, int32_t width, int32_t height) {
        // Zero means the compositor knows no bounds.
        if (width > 0 && height > 0)
            static_cast<Probe*>(data)->bounds = QSize(width, height);
    }
    static void capabilities(void*, xdg_toplevel*, wl_array*) {}
};

} // namespace

std::optional<QSize> waylandWindowBounds() {
    const std::unique_ptr<LinuxWaylandConnection> wayland = LinuxWaylandConnection::open();
    if (!wayland)
        return std::nullopt;
    Probe probe;
    wl_registry* registry = wl_display_get_registry(wayland->display());
    static const wl_registry_listener registryListener{&Probe::global, &Probe::globalRemove};
    wl_registry_add_listener(registry, &registryListener, &probe);
    // One round trip delivers the globals, so compositor and shell are bound, or known to be
    // absent, before the check below.
    wayland->roundtrips(1);

    if (probe.compositor && probe.shell) {
        // A toplevel with no buffer attached is never mapped: the compositor configures it, and it shows nothing.
        wl_surface* surface = wl_compositor_create_surface(probe.compositor);
        xdg_surface* shellSurface = xdg_wm_base_get_xdg_surface(probe.shell, surface);
        static const xdg_surface_listener surfaceListener{&Probe::surfaceConfigure};
        xdg_surface_add_listener(shellSurface, &surfaceListener, &probe);
        xdg_toplevel* toplevel = xdg_surface_get_toplevel(shellSurface);
        static const xdg_toplevel_listener toplevelListener{&Probe::toplevelConfigure, &Probe::close,
                                                            &Probe::configureBounds, &Probe::capabilities};
        xdg_toplevel_add_listener(toplevel, &toplevelListener, &probe);
        wl_surface_commit(surface);
        // Stops once configured is set, after at most configureRounds round trips, or sooner when
        // the connection fails.
        for (int round = 0; round < configureRounds && !probe.configured; ++round)
            if (!wayland->roundtrips(1))
                break;
        // Toplevel, then its xdg_surface, then the wl_surface: the order xdg-shell requires for a
        // role's objects.
        xdg_toplevel_destroy(toplevel);
        xdg_surface_destroy(shellSurface);
        wl_surface_destroy(surface);
        // Sends the destroy requests and waits for them before the connection is closed.
        wayland->roundtrips(1);
    }
    if (probe.shell)
        xdg_wm_base_destroy(probe.shell);
    if (probe.compositor)
        wl_compositor_destroy(probe.compositor);
    wl_registry_destroy(registry);
    return probe.bounds;
}
