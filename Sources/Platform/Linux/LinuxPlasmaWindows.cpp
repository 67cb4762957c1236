#include "LinuxPlasmaWindows.h"

#include "LinuxWaylandConnection.h"
#include "plasma-window-management-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

// Version 4 brought initial_state (a window's first states are complete) and the destroy request; versions from
// 11 on announce windows by UUID as well, which is not needed.
constexpr uint32_t wantedVersion = 10;

} // namespace

struct LinuxPlasmaWindows::Connection {
    struct Window {
        Connection* connection = nullptr;
        org_kde_plasma_window* window = nullptr;
        WaylandToplevel state;
        // Shown once its first states are known.
        bool ready = false;
    };

    // Destroyed last, after the proxies made on it.
    std::unique_ptr<LinuxWaylandConnection> wayland;
    wl_registry* registry = nullptr;
    org_kde_plasma_window_management* manager = nullptr;
    std::map<org_kde_plasma_window*, std::unique_ptr<Window>> windows;
    bool changed = false;

    ~Connection() {
        dropWindows();
        if (manager)
            org_kde_plasma_window_management_destroy(manager);
        if (registry)
            wl_registry_destroy(registry);
    }

    void dropWindows() {
        for (auto& entry : windows)
            org_kde_plasma_window_destroy(entry.first);
        changed = changed || !windows.empty();
        windows.clear();
    }

    QList<WaylandToplevel> toplevels() const {
        QList<WaylandToplevel> list;
        for (const auto& entry : windows) {
            if (entry.second->ready)
                list.append(entry.second->state);
        }
        return list;
    }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<Connection*>(data);
        if (self->manager || std::strcmp(interface, org_kde_plasma_window_management_interface.name) != 0)
            return;
        self->manager = static_cast<org_kde_plasma_window_management*>(wl_registry_bind(
            registry, name, &org_kde_plasma_window_management_interface, std::min(version, wantedVersion)));
        static const org_kde_plasma_window_management_listener listener{
            &Connection::showDesktopChanged, &Connection::window, &Connection::stackingOrder,
            &Connection::stackingOrderUuid, &Connection::windowWithUuid};
        org_kde_plasma_window_management_add_listener(self->manager, &listener, self);
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    static void showDesktopChanged(void*, org_kde_plasma_window_management*, uint32_t) {}
    static void stackingOrder(void*, org_kde_plasma_window_management*, wl_array*) {}
    static void stackingOrderUuid(void*, org_kde_plasma_window_management*, const char*) {}
    static void windowWithUuid(void*, org_kde_plasma_window_management*, uint32_t, const char*) {}
    static void window(void* data, org_kde_plasma_window_management* manager, uint32_t id) {
        auto* self = static_cast<Connection*>(data);
        auto window = std::make_unique<Window>();
        window->connection = self;
        window->window = org_kde_plasma_window_management_get_window(manager, id);
        static const org_kde_plasma_window_listener listener{
            &Connection::title,        &Connection::appId,        &Connection::stateChanged,
            &Connection::desktop,      &Connection::iconName,     &Connection::unmapped,
            &Connection::initialState, &Connection::parentWindow, &Connection::geometry,
            &Connection::iconChanged,  &Connection::pidChanged,   &Connection::desktopEntered,
            &Connection::desktopLeft,  &Connection::menu,         &Connection::activityEntered,
            &Connection::activityLeft, &Connection::resourceName};
        org_kde_plasma_window_add_listener(window->window, &listener, window.get());
        self->windows.emplace(window->window, std::move(window));
    }

    static Window* of(void* data) { return static_cast<Window*>(data); }
    static void touched(Window* window) {
        if (window->ready)
            window->connection->changed = true;
    }

    static void title(void*, org_kde_plasma_window*, const char*) {}
    static void appId(void* data, org_kde_plasma_window*, const char* appId) {
        const QString value = QString::fromUtf8(appId);
        if (of(data)->state.appId == value)
            return;
        of(data)->state.appId = value;
        touched(of(data));
    }
    static void stateChanged(void* data, org_kde_plasma_window*, uint32_t flags) {
        Window* window = of(data);
        const bool activated = flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_ACTIVE;
        // A minimised fullscreen window shows nothing.
        const bool fullscreen = (flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_FULLSCREEN) &&
                                !(flags & ORG_KDE_PLASMA_WINDOW_MANAGEMENT_STATE_MINIMIZED);
        if (window->state.activated == activated && window->state.fullscreen == fullscreen)
            return;
        window->state.activated = activated;
        window->state.fullscreen = fullscreen;
        touched(window);
    }
    static void desktop(void*, org_kde_plasma_window*, int32_t) {}
    static void iconName(void*, org_kde_plasma_window*, const char*) {}
    static void unmapped(void* data, org_kde_plasma_window* handle) {
        Connection* self = of(data)->connection;
        self->changed = self->changed || of(data)->ready;
        org_kde_plasma_window_destroy(handle);
        self->windows.erase(handle);
    }
    static void initialState(void* data, org_kde_plasma_window*) {
        of(data)->ready = true;
        of(data)->connection->changed = true;
    }
    static void parentWindow(void*, org_kde_plasma_window*, org_kde_plasma_window*) {}
    static void geometry(void*, org_kde_plasma_window*, int32_t, int32_t, uint32_t, uint32_t) {}
    static void iconChanged(void*, org_kde_plasma_window*) {}
    static void pidChanged(void* data, org_kde_plasma_window*, uint32_t pid) {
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
    auto connection = std::make_unique<Connection>();
    connection->wayland = LinuxWaylandConnection::open();
    if (!connection->wayland)
        return nullptr;
    connection->registry = wl_display_get_registry(connection->wayland->display());
    static const wl_registry_listener listener{&Connection::global, &Connection::globalRemove};
    wl_registry_add_listener(connection->registry, &listener, connection.get());
    // The globals, then the windows the manager announces at once, then their first states.
    if (!connection->wayland->roundtrips(3) || !connection->manager)
        return nullptr;
    connection->changed = false;
    return std::unique_ptr<LinuxPlasmaWindows>(new LinuxPlasmaWindows(std::move(connection)));
}

LinuxPlasmaWindows::LinuxPlasmaWindows(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

LinuxPlasmaWindows::~LinuxPlasmaWindows() = default;

QList<WaylandToplevel> LinuxPlasmaWindows::toplevels() const {
    return connection_->toplevels();
}

void LinuxPlasmaWindows::observe(std::function<void()> changed) {
    changed_ = std::move(changed);
    connection_->wayland->watch(
        [this] {
            if (!connection_->changed)
                return;
            connection_->changed = false;
            if (changed_)
                changed_();
        },
        // The compositor is gone, and its windows with it.
        [this] { connection_->dropWindows(); });
}
