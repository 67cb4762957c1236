#include "LinuxX11Fullscreen.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

struct LinuxX11Fullscreen::Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t state = XCB_ATOM_NONE;
    xcb_atom_t fullscreen = XCB_ATOM_NONE;
    xcb_atom_t hidden = XCB_ATOM_NONE;

    ~Connection() {
        if (connection)
            xcb_disconnect(connection);
    }

    xcb_atom_t atom(const char* name) const {
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
        if (!reply)
            return XCB_ATOM_NONE;
        const xcb_atom_t result = reply->atom;
        std::free(reply);
        return result;
    }

    QList<quint32> atomsOrWindows(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs) const {
        QList<quint32> values;
        const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, longs);
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        if (!reply)
            return values;
        if (reply->type == type && reply->format == 32) {
            const int count = xcb_get_property_value_length(reply) / int(sizeof(quint32));
            const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
            values.reserve(count);
            for (int index = 0; index < count; ++index)
                values.append(data[index]);
        }
        std::free(reply);
        return values;
    }
};

std::unique_ptr<LinuxX11Fullscreen> LinuxX11Fullscreen::open(const QByteArray& display) {
    if (display.isEmpty())
        return nullptr;
    auto x11 = std::make_unique<Connection>();
    int screenNumber = 0;
    x11->connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(x11->connection))
        return nullptr;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x11->connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return nullptr;
    x11->root = screens.data->root;
    x11->clientList = x11->atom("_NET_CLIENT_LIST");
    x11->state = x11->atom("_NET_WM_STATE");
    x11->fullscreen = x11->atom("_NET_WM_STATE_FULLSCREEN");
    x11->hidden = x11->atom("_NET_WM_STATE_HIDDEN");
    return std::unique_ptr<LinuxX11Fullscreen>(new LinuxX11Fullscreen(std::move(x11)));
}

LinuxX11Fullscreen::LinuxX11Fullscreen(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

LinuxX11Fullscreen::~LinuxX11Fullscreen() = default;

bool LinuxX11Fullscreen::isFullscreen(quint32 window) const {
    const QList<quint32> states = connection_->atomsOrWindows(window, connection_->state, XCB_ATOM_ATOM, 64);
    // A minimised fullscreen window shows nothing.
    return states.contains(connection_->fullscreen) && !states.contains(connection_->hidden);
}

bool LinuxX11Fullscreen::hasFullscreenWindow() const {
    if (notifier_)
        return !fullscreen_.isEmpty();
    const QList<quint32> clients =
        connection_->atomsOrWindows(connection_->root, connection_->clientList, XCB_ATOM_WINDOW, 16384);
    for (const quint32 window : clients) {
        if (isFullscreen(window))
            return true;
    }
    return false;
}

void LinuxX11Fullscreen::observe(std::function<void()> changed) {
    changed_ = std::move(changed);
    if (notifier_)
        return;
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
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
        connection_->atomsOrWindows(connection_->root, connection_->clientList, XCB_ATOM_WINDOW, 16384);
    const QSet<quint32> clients(list.cbegin(), list.cend());
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    for (const quint32 window : clients) {
        if (clients_.contains(window))
            continue;
        // Selected before the state is read, so that no change falls between the two.
        xcb_change_window_attributes(connection_->connection, window, XCB_CW_EVENT_MASK, &mask);
        if (isFullscreen(window))
            fullscreen_.insert(window);
    }
    fullscreen_.intersect(clients);
    clients_ = clients;
    xcb_flush(connection_->connection);
}

void LinuxX11Fullscreen::takeEvents() {
    const bool before = !fullscreen_.isEmpty();
    xcb_connection_t* connection = connection_->connection;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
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
        std::free(event);
    }
    if (xcb_connection_has_error(connection)) {
        // A closed connection stays readable for ever; nothing is fullscreen on a display that is gone.
        notifier_->setEnabled(false);
        fullscreen_.clear();
    }
    if (before != !fullscreen_.isEmpty() && changed_)
        changed_();
}
