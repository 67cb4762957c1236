/*
 * Holds the connection, the registry and the shown map for subclasses. connect offers globals to
 * the virtual bind, and subclasses feed show, hide and hideAll from protocol events. Those set
 * changed_, which observe's batch callback turns into at most one observer call per batch.
 */
#include "LinuxWaylandToplevelList.h"

#include "LinuxWaylandConnection.h"

#include <wayland-client.h>

LinuxWaylandToplevelList::LinuxWaylandToplevelList() = default;

// The registry proxy is destroyed here, before the connection member it was made on.
LinuxWaylandToplevelList::~LinuxWaylandToplevelList() {
    if (registry_)
        wl_registry_destroy(registry_);
}

bool LinuxWaylandToplevelList::connect() {
    wayland_ = LinuxWaylandConnection::open();
    if (!wayland_)
        return false;
    registry_ = wl_display_get_registry(wayland_->display());
    static const wl_registry_listener listener{&LinuxWaylandToplevelList::global,
                                               &LinuxWaylandToplevelList::globalRemove};
    wl_registry_add_listener(registry_, &listener, this);
    // The globals, then the windows the manager announces at once, then their first states.
    if (!wayland_->roundtrips(3))
        return false;
    // The windows read during connect form the starting list, not a change.
    changed_ = false;
    return true;
}

void LinuxWaylandToplevelList::global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                                      uint32_t version) {
    static_cast<LinuxWaylandToplevelList*>(data)->bind(registry, name, interface, version);
}

void LinuxWaylandToplevelList::globalRemove(void*, wl_registry*, uint32_t) {}

QList<WaylandToplevel> LinuxWaylandToplevelList::toplevels() const {
    QList<WaylandToplevel> list;
    for (const auto& entry : shown_)
        list.append(entry.second);
    return list;
}

void LinuxWaylandToplevelList::observe(std::function<void()> changed) {
    observer_ = std::move(changed);
    // wayland_ is set only by a successful connect, which must come first.
    wayland_->watch(
        [this] {
            if (!changed_)
                return;
            changed_ = false;
            if (observer_)
                observer_();
        },
        // The compositor is gone, and its windows with it.
        [this] { dropWindows(); });
}

void LinuxWaylandToplevelList::show(const void* window, const WaylandToplevel& state) {
    // An unchanged state leaves changed_ alone, so a batch that only repeats a window's state
    // calls no observer.
    auto [entry, added] = shown_.try_emplace(window, state);
    if (!added && entry->second == state)
        return;
    entry->second = state;
    changed_ = true;
}

void LinuxWaylandToplevelList::hide(const void* window) {
    // Erasing an unknown window keeps changed_ as it was; erasing a known one sets it.
    changed_ = shown_.erase(window) > 0 || changed_;
}

void LinuxWaylandToplevelList::hideAll() {
    changed_ = changed_ || !shown_.empty();
    shown_.clear();
}
