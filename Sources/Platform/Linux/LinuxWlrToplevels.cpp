#include "LinuxWlrToplevels.h"

#include "LinuxWaylandConnection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <cstring>
#include <map>

namespace {

// Version 2 added the fullscreen state; 3 the parent event, which is not needed.
constexpr uint32_t wantedVersion = 3;

} // namespace

struct LinuxWlrToplevels::Connection {
    struct Window {
        Connection* connection = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        // Events come in batches ended by "done"; only then does the pending state hold.
        WaylandToplevel pending;
        WaylandToplevel current;
        bool shown = false;
    };

    // Destroyed last, after the proxies made on it.
    std::unique_ptr<LinuxWaylandConnection> wayland;
    wl_registry* registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* manager = nullptr;
    std::map<zwlr_foreign_toplevel_handle_v1*, std::unique_ptr<Window>> windows;
    bool changed = false;

    ~Connection() {
        dropWindows();
        if (manager)
            zwlr_foreign_toplevel_manager_v1_destroy(manager);
        if (registry)
            wl_registry_destroy(registry);
    }

    void dropWindows() {
        for (auto& entry : windows)
            zwlr_foreign_toplevel_handle_v1_destroy(entry.first);
        changed = changed || !windows.empty();
        windows.clear();
    }

    QList<WaylandToplevel> toplevels() const {
        QList<WaylandToplevel> list;
        for (const auto& entry : windows) {
            if (entry.second->shown)
                list.append(entry.second->current);
        }
        return list;
    }

    static void global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
        auto* self = static_cast<Connection*>(data);
        if (self->manager || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
            return;
        self->manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, wantedVersion)));
        static const zwlr_foreign_toplevel_manager_v1_listener listener{&Connection::toplevel, &Connection::finished};
        zwlr_foreign_toplevel_manager_v1_add_listener(self->manager, &listener, self);
    }
    static void globalRemove(void*, wl_registry*, uint32_t) {}

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<Connection*>(data);
        auto window = std::make_unique<Window>();
        window->connection = self;
        window->handle = handle;
        static const zwlr_foreign_toplevel_handle_v1_listener listener{
            &Connection::title, &Connection::appId, &Connection::outputEnter, &Connection::outputLeave,
            &Connection::state, &Connection::done,  &Connection::closed,      &Connection::parent};
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, window.get());
        self->windows.emplace(handle, std::move(window));
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        // The compositor stops telling: what we knew no longer holds.
        auto* self = static_cast<Connection*>(data);
        self->dropWindows();
        zwlr_foreign_toplevel_manager_v1_destroy(self->manager);
        self->manager = nullptr;
    }

    static void title(void*, zwlr_foreign_toplevel_handle_v1*, const char*) {}
    static void appId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId) {
        static_cast<Window*>(data)->pending.appId = QString::fromUtf8(appId);
    }
    static void outputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void outputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        auto* window = static_cast<Window*>(data);
        bool minimized = false;
        window->pending.activated = false;
        window->pending.fullscreen = false;
        const auto* entries = static_cast<const uint32_t*>(states->data);
        for (size_t index = 0; index < states->size / sizeof(uint32_t); ++index) {
            switch (entries[index]) {
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED:
                window->pending.activated = true;
                break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN:
                window->pending.fullscreen = true;
                break;
            case ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED:
                minimized = true;
                break;
            default:
                break;
            }
        }
        // A minimised fullscreen window shows nothing.
        if (minimized)
            window->pending.fullscreen = false;
    }
    static void done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        auto* window = static_cast<Window*>(data);
        if (window->shown && window->current == window->pending)
            return;
        window->current = window->pending;
        window->shown = true;
        window->connection->changed = true;
    }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* window = static_cast<Window*>(data);
        Connection* self = window->connection;
        self->changed = self->changed || window->shown;
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        self->windows.erase(handle);
    }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
};

std::unique_ptr<LinuxWlrToplevels> LinuxWlrToplevels::open() {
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
    return std::unique_ptr<LinuxWlrToplevels>(new LinuxWlrToplevels(std::move(connection)));
}

LinuxWlrToplevels::LinuxWlrToplevels(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

LinuxWlrToplevels::~LinuxWlrToplevels() = default;

QList<WaylandToplevel> LinuxWlrToplevels::toplevels() const {
    return connection_->toplevels();
}

void LinuxWlrToplevels::observe(std::function<void()> changed) {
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
