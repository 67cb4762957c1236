/*
 * Tracks KWin's windows through the plasma window-management protocol and feeds them to the
 * LinuxWaylandToplevelList base. bind() takes the first manager global the registry offers. Each
 * window event from it creates a Window record, attaches a per-window listener and stores the
 * record in windows_, keyed by its protocol handle. Per-window events update the record's
 * WaylandToplevel, which is passed to show() only once initial_state has arrived. unmapped hides,
 * destroys and erases its window, and dropWindows() and the destructor destroy every remaining
 * handle.
 */
#include "LinuxPlasmaWindows.h"

#include "plasma-window-management-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// Version 4 brought initial_state (a window's first states are complete) and the destroy request; versions from
// 11 on announce windows by UUID as well, which is not needed.
constexpr uint32_t wantedVersion = 10;

} // namespace

// One record per announced window. list lets the static handlers, which receive only this record
// as user data, reach the owning list.
struct LinuxPlasmaWindows::Window {
    LinuxPlasmaWindows* list = nullptr;
    org_kde_plasma_window* window = nullptr;
    // Accumulates app id, pid and states, and is handed to show() whole on every change.
    WaylandToplevel state;
    // Shown once its first states are known.
    bool ready = false;
};

struct LinuxPlasmaWindows::Events {
    // Unused events still need handlers, because the listener tables are filled positionally.
    static void showDesktopChanged(void*, org_kde_plasma_window_management*, uint32_t) {}
    static void stackingOrder(void*, org_kde_plasma_window_management*, wl_array*) {}
    static void stackingOrderUuid(void*, org_kde_plasma_window_management*, const char*) {}
    static void windowWithUuid(void*, org_kde_plasma_window_management*, uint32_t, const char*) {}
    static void window(void* data, org_kde_plasma_window_management* manager, uint32_t id) {
        auto* self = static_cast<LinuxPlasmaWindows*>(data);
        auto window = std::make_unique<Window>();
        window->list = self;
        window->window = org_kde_plasma_window_management_get_window(manager, id);
        // Static, so the table outlives every window it is attached to. Its order must match the
        // protocol's event order, or events would reach the wrong handler.
        static const org_kde_plasma_window_listener listener{
            &Events::title,       &Events::appId,       &Events::stateChanged,    &Events::desktop,
            &Events::iconName,    &Events::unmapped,    &Events::initialState,    &Events::parentWindow,
            &Events::geometry,    &Events::iconChanged, &Events::pidChanged,      &Events::desktopEntered,
            &Events::desktopLeft, &Events::menu,        &Events::activityEntered, &Events::activityLeft,
            &Events::resourceName};
        // The record's address is the user data; owned by windows_, it stays put until unmapped
        // erases it.
        org_kde_plasma_window_add_listener(window->window, &listener, window.get());
        self->windows_.emplace(window->window, std::move(window));
    }

    static Window* of(void* data) { return static_cast<Window*>(data); }
    static void touched(Window* window) {
        // Before initial_state the states may be partial, so changes are only stored.
        if (window->ready)
            window->list->show(window->window, window->state);
    }

    static void title(void*, org_kde_plasma_window*, const char*) {}
    static void appId(void* data, org_kde_plasma_window*, const char* appId) {
        of(data)->state.appId = QString::fromUtf8(appId);
        touched(of(data));
    }
    static void stateChanged(void* data, org_kde_plasma_window*, uint32_t flags) {
        Window* window = of(data);
        // For example, flags holding FULLSCREEN and MINIMIZED give fullscreen false.
        window->state.activated = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
        // A minimised fullscreen window shows nothing.
        window->state.fullscreen = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN) &&
                                   !(flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED);
        touched(window);
    }
    static void desktop(void*, org_kde_plasma_window*, int32_t) {}
    static void iconName(void*, org_kde_plasma_window*, const char*) {}
    static void unmapped(void* data, org_kde_plasma_window* handle) {
        // Read before erase, because erasing frees the record that data points to.
        LinuxPlasmaWindows* self = of(data)->list;
        self->hide(handle);
        // The proxy is destroyed before the record is freed, so no later event carries a dangling
        // pointer.
        org_kde_plasma_window_destroy(handle);
        self->windows_.erase(handle);
    }
    static void initialState(void* data, org_kde_plasma_window*) {
        of(data)->ready = true;
        touched(of(data));
    }
    static void parentWindow(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
    static void geometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}
    static void iconChanged(void*, org_kde_plasma_window*) {}
    static void pidChanged(void* data, org_kde_plasma_window*, uint32_t pid) {
        // A pid of 0 is stored as no pid: 1234 gives 1234, 0 gives nullopt.
        of(data)->state.pid = pid > 0 ? std::optional<qint64>(pid) : std::nullopt;
        touched(of(data));
    }
    static void desktopEntered(void*, org_kde_plasma_window*, const char*) {}
    static void desktopLeft(void*, org_kde_plasma_window*, const char*) {}
    static void menu(void*, org_kde_plasma_window*, const char*, const char*) {}
    static void activityEntered(void*, org_kde_plasma_window*, const char*) {}
    static void activityLeft(void*, org_kde_plasma_window*, const char*) {}
    static void resourceName(void*, org_kde_plasma_window*, const char*) {}
};

std::unique_ptr<LinuxPlasmaWindows> LinuxPlasmaWindows::open() {
    // Uses new because the constructor is private.
    std::unique_ptr<LinuxPlasmaWindows> list(new LinuxPlasmaWindows());
    // Fails when connect() fails, or when no registry global bound a manager during it.
    if (!list->connect() || !list->manager_)
        return nullptr;
    return list;
}

LinuxPlasmaWindows::LinuxPlasmaWindows() = default;

LinuxPlasmaWindows::~LinuxPlasmaWindows() {
    // Window handles are destroyed before the manager that announced them.
    dropWindows();
    if (manager_)
        org_kde_plasma_window_management_destroy(manager_);
}

void LinuxPlasmaWindows::bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    // Only the first matching global is bound; later ones and every other interface are ignored.
    if (manager_ || std::strcmp(interface, org_kde_plasma_window_management_interface.name) != 0)
        return;
    manager_ = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
        registry, name, &org_kde_plasma_window_management_interface, std::min(version, wantedVersion)));
    static const org_kde_plasma_window_management_listener listener{&Events::showDesktopChanged, &Events::window,
                                                                    &Events::stackingOrder, &Events::stackingOrderUuid,
                                                                    &Events::windowWithUuid};
    // this is the data that Events::window casts back to LinuxPlasmaWindows.
    org_kde_plasma_window_management_add_listener(manager_, &listener, this);
}

void LinuxPlasmaWindows::dropWindows() {
    for (auto& entry : windows_)
        org_kde_plasma_window_destroy(entry.first);
    windows_.clear();
    // Called after the handles are gone, so the base hides every window it had shown.
    hideAll();
}
