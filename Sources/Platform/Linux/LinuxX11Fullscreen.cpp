/*
 * Tracks whether any window managed by the X11 window manager is fullscreen and not hidden. Before
 * observe is called, hasFullscreenWindow reads _NET_CLIENT_LIST and each client's _NET_WM_STATE
 * afresh on every call. After that, it answers from fullscreen_, which takeEvents keeps current
 * from the PropertyNotify events that the socket notifier signals. readClientList selects property
 * changes on each new client, reads its state, and drops departed windows from both sets. changed_
 * runs only when the answer flips between none and some.
 */
#include "LinuxX11Fullscreen.h"
#include "LinuxX11Connection.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>

// Open resolves these atoms by name once; every later property read and event match compares
// against them.
struct LinuxX11Fullscreen::Connection : LinuxX11Connection {
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t fullscreen = XCB_ATOM_NONE;
    xcb_atom_t hidden = XCB_ATOM_NONE;
};

std::unique_ptr<LinuxX11Fullscreen> LinuxX11Fullscreen::open(const QByteArray& display) {
    auto x11 = std::make_unique<Connection>();
    if (!x11->connect(display))
        return nullptr;
    x11->clientList = x11->atom("_NET_CLIENT_LIST");
    x11->state = x11->atom("_NET_WM_STATE");
    x11->fullscreen = x11->atom("_NET_WM_STATE_FULLSCREEN");
    x11->hidden = x11->atom("_NET_WM_STATE_HIDDEN");
    return std::unique_ptr<LinuxX11Fullscreen>(new LinuxX11Fullscreen(std::move(x11)));
}

LinuxX11Fullscreen::LinuxX11Fullscreen(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

LinuxX11Fullscreen::~LinuxX11Fullscreen() = default;

bool LinuxX11Fullscreen::isFullscreen(quint32 window) const {
    const QList<quint32> states = connection_->cardinals(window, connection_->state, XCB_ATOM_ATOM, 64);
    // A minimised fullscreen window shows nothing.
    return states.contains(connection_->fullscreen) && !states.contains(connection_->hidden);
}

bool LinuxX11Fullscreen::hasFullscreenWindow() const {
    // Once observing, the event-fed set is current, so no round trip is needed.
    if (notifier_)
        return !fullscreen_.isEmpty();
    // Unobserved, each call costs one list read plus one state read per client, stopping at the
    // first fullscreen one.
    const QList<quint32> clients =
        connection_->cardinals(connection_->root, connection_->clientList, XCB_ATOM_WINDOW, 16384);
    for (const quint32 window : clients) {
        if (isFullscreen(window))
            return true;
    }
    return false;
}

void LinuxX11Fullscreen::observe(std::function<void()> changed) {
    changed_ = std::move(changed);
    // A second call only swaps the callback and keeps the existing selection and notifier.
    if (notifier_)
        return;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the list is read, so a list change between the two still arrives as an
    // event.
    xcb_change_window_attributes(connection_->connection, connection_->root, XCB_CW_EVENT_MASK, &mask);
    readClientList();
    notifier_ =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_->connection), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { takeEvents(); });
    // Events that arrived while the list was read are already queued and would never wake the notifier.
    takeEvents();
}

void LinuxX11Fullscreen::readClientList() {
    const QList<quint32> list =
        connection_->cardinals(connection_->root, connection_->clientList, XCB_ATOM_WINDOW, 16384);
    // The set form drops any duplicate window ids from the list.
    const QSet<quint32> clients(list.cbegin(), list.cend());
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (const quint32 window : clients) {
        // Known clients are already selected and followed by events; e.g. clients_ {A,B} and list
        // {B,C} reads only C, then the intersect drops A.
        if (clients_.contains(window))
            continue;
        // Selected before the state is read, so that no change falls between the two.
        xcb_change_window_attributes(connection_->connection, window, XCB_CW_EVENT_MASK, &mask);
        if (isFullscreen(window))
            fullscreen_.insert(window);
    }
    fullscreen_.intersect(clients);
    clients_ = clients;
    // The selection requests expect no reply, so they are sent now rather than waiting for a later
    // read.
    xcb_flush(connection_->connection);
}

void LinuxX11Fullscreen::takeEvents() {
    // Remembered so that changed_ fires only on a flip.
    const bool before = !fullscreen_.isEmpty();
    xcb_connection_t* connection = connection_->connection;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        // The high bit marks events sent by another client, so those count too.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            if (property->window == connection_->root && property->atom == connection_->clientList) {
                readClientList();
            } else if (property->atom == connection_->state && clients_.contains(property->window)) {
                if (isFullscreen(property->window))
                    fullscreen_.insert(property->window);
                else
                    fullscreen_.remove(property->window);
            }
        }
        // Events from xcb_poll_for_event are malloc'd and belong to the caller.
        std::free(event);
    }
    if (xcb_connection_has_error(connection)) {
        // A closed connection stays readable for ever; nothing is fullscreen on a display that is gone.
        notifier_->setEnabled(false);
        fullscreen_.clear();
    }
    // E.g. two fullscreen windows and one leaves: no call; the last one leaves: before true, now
    // false, so changed_ runs.
    if (before != !fullscreen_.isEmpty() && changed_)
        changed_();
}
