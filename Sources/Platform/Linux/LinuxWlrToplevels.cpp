/*
 * Follows the wlr foreign-toplevel manager. bind picks up the manager during connect, and each
 * toplevel event creates a Window keyed by its handle, with that Window as the handle's listener
 * data. The handle's events fill Window::pending until done hands it to show. closed and finished
 * take windows out again, and dropWindows destroys every handle proxy before emptying the shown
 * list.
 */
#include "LinuxWlrToplevels.h"

#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

#include <wayland-client.h>

#include <algorithm>
#include <cstring>

namespace {

// Version 2 added the fullscreen state; 3 the parent event, which is not needed.
constexpr uint32_t wantedVersion = 3;

} // namespace

// pending is never reset, so an app_id sent once is kept for every later done.
struct LinuxWlrToplevels::Window {
    LinuxWlrToplevels* list = nullptr;
    // Events come in batches ended by "done"; only then does the pending state hold.
    WaylandToplevel pending;
};

struct LinuxWlrToplevels::Events {
    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* self = static_cast<LinuxWlrToplevels*>(data);
        // windows_ owns the Window, and it is the listener data, so it must outlive the handle's
        // proxy.
        auto window = std::make_unique<Window>();
        window->list = self;
        static const zwlr_foreign_toplevel_handle_v1_listener listener{
            &Events::title, &Events::appId, &Events::outputEnter, &Events::outputLeave,
            &Events::state, &Events::done,  &Events::closed,      &Events::parent};
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, window.get());
        self->windows_.emplace(handle, std::move(window));
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        // The compositor stops telling: what we knew no longer holds.
        auto* self = static_cast<LinuxWlrToplevels*>(data);
        // Windows go before the manager, and manager_ becomes null so the destructor does not
        // destroy it again.
        self->dropWindows();
        zwlr_foreign_toplevel_manager_v1_destroy(self->manager_);
        self->manager_ = nullptr;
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
        // Each state event carries the whole set, so both flags are cleared before the array is
        // read; unknown states are ignored.
        window->pending.activated = false;
        window->pending.fullscreen = false;
        const auto* entries = static_cast<const uint32_t*>(states->data);
        // states->size counts bytes: a 12-byte array holds three entries.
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
    static void done(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        auto* window = static_cast<Window*>(data);
        // Only here does the list see the batch.
        window->list->show(handle, window->pending);
    }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1* handle) {
        LinuxWlrToplevels* self = static_cast<Window*>(data)->list;
        self->hide(handle);
        // The proxy is destroyed before its Window is erased, so no further event reaches freed
        // listener data.
        zwlr_foreign_toplevel_handle_v1_destroy(handle);
        self->windows_.erase(handle);
    }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}
};

std::unique_ptr<LinuxWlrToplevels> LinuxWlrToplevels::open() {
    std::unique_ptr<LinuxWlrToplevels> list(new LinuxWlrToplevels());
    // A compositor that answers but offers no manager yields nothing.
    if (!list->connect() || !list->manager_)
        return nullptr;
    return list;
}

LinuxWlrToplevels::LinuxWlrToplevels() = default;

LinuxWlrToplevels::~LinuxWlrToplevels() {
    // Runs before the base destructor, so handles and manager are destroyed while the registry and
    // connection still exist.
    dropWindows();
    if (manager_)
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
}

void LinuxWlrToplevels::bind(wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    if (manager_ || std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) != 0)
        return;
    manager_ = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, wantedVersion)));
    static const zwlr_foreign_toplevel_manager_v1_listener listener{&Events::toplevel, &Events::finished};
    zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &listener, this);
}

void LinuxWlrToplevels::dropWindows() {
    for (auto& entry : windows_)
        zwlr_foreign_toplevel_handle_v1_destroy(entry.first);
    windows_.clear();
    // hideAll flags a change only when windows were shown.
    hideAll();
}
