/*
 * Follows the X window manager's view of the desktop. open connects and interns the EWMH and
 * toolkit atoms that the reads ask about. watchRootProperties subscribes to root property changes,
 * and the caller waits on fileDescriptor and calls takeEvents, which says whether the active
 * window or client list changed. clientWindows and activeWindow read the root, and facts reads
 * each window's pid, GTK application ID, KDE desktop file and WM_CLASS.
 */
#include "LinuxX11Desktop.h"
#include "LinuxX11Connection.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

// The connection to the X server and the atoms it is asked about.
struct LinuxX11Desktop::Connection : LinuxX11Connection {
    xcb_atom_t activeWindow = XCB_ATOM_NONE;
    xcb_atom_t clientList = XCB_ATOM_NONE;
    xcb_atom_t wmPid = XCB_ATOM_NONE;
    xcb_atom_t gtkApplicationId = XCB_ATOM_NONE;
    xcb_atom_t kdeDesktopFile = XCB_ATOM_NONE;
    xcb_atom_t utf8String = XCB_ATOM_NONE;
};

std::unique_ptr<LinuxX11Desktop> LinuxX11Desktop::open(const QByteArray& display) {
    auto x11 = std::make_unique<Connection>();
    // Without a display, null is returned and the caller goes without X11.
    if (!x11->connect(display))
        return nullptr;
    x11->activeWindow = x11->atom("_NET_ACTIVE_WINDOW");
    x11->clientList = x11->atom("_NET_CLIENT_LIST");
    x11->wmPid = x11->atom("_NET_WM_PID");
    x11->gtkApplicationId = x11->atom("_GTK_APPLICATION_ID");
    x11->kdeDesktopFile = x11->atom("_KDE_NET_WM_DESKTOP_FILE");
    x11->utf8String = x11->atom("UTF8_STRING");
    return std::unique_ptr<LinuxX11Desktop>(new LinuxX11Desktop(std::move(x11)));
}

LinuxX11Desktop::LinuxX11Desktop(std::unique_ptr<Connection> connection) : connection_(std::move(connection)) {}

LinuxX11Desktop::~LinuxX11Desktop() = default;

int LinuxX11Desktop::fileDescriptor() const {
    return xcb_get_file_descriptor(connection_->connection);
}

void LinuxX11Desktop::watchRootProperties() {
    const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(connection_->connection, connection_->root, XCB_CW_EVENT_MASK, &mask);
    // XCB buffers requests, so without the flush the subscription may not reach the server and no
    // PropertyNotify arrives.
    xcb_flush(connection_->connection);
}

bool LinuxX11Desktop::takeEvents(bool readSocket) {
    bool relevant = false;
    xcb_connection_t* connection = connection_->connection;
    while (xcb_generic_event_t* event =
               readSocket ? xcb_poll_for_event(connection) : xcb_poll_for_queued_event(connection)) {
        // The high bit marks events sent by another client, which count the same.
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            const auto* property = reinterpret_cast<xcb_property_notify_event_t*>(event);
            relevant =
                relevant || property->atom == connection_->activeWindow || property->atom == connection_->clientList;
        }
        std::free(event);
    }
    return relevant;
}

bool LinuxX11Desktop::hasFailed() const {
    return xcb_connection_has_error(connection_->connection) != 0;
}

QList<quint32> LinuxX11Desktop::clientWindows() const {
    // Far more windows than any desktop shows.
    return connection_->cardinals(connection_->root, connection_->clientList, XCB_ATOM_WINDOW, 16384);
}

std::optional<quint32> LinuxX11Desktop::activeWindow() const {
    const QList<quint32> windows =
        connection_->cardinals(connection_->root, connection_->activeWindow, XCB_ATOM_WINDOW, 1);
    // Window 0 (None) means no window is active.
    if (windows.isEmpty() || windows.constFirst() == 0)
        return std::nullopt;
    return windows.constFirst();
}

X11WindowFacts LinuxX11Desktop::facts(quint32 window) const {
    // The single-window read goes through the batched one.
    return facts(QList<quint32>{window}).value(0);
}

// Every request is sent before any reply is awaited, so the whole list costs one round trip
// instead of four per window. The result lists facts in the order of windows.
QList<X11WindowFacts> LinuxX11Desktop::facts(const QList<quint32>& windows) const {
    xcb_connection_t* connection = connection_->connection;
    // Texts are asked for in any type and taken when UTF8_STRING or STRING: one request each, not two.
    const auto ask = [connection](xcb_window_t window, xcb_atom_t name, uint32_t longs) {
        return xcb_get_property(connection, 0, window, name, XCB_GET_PROPERTY_TYPE_ANY, 0, longs);
    };
    struct Asked {
        xcb_get_property_cookie_t pid, gtk, kde, windowClass;
    };
    QList<Asked> asked;
    asked.reserve(windows.size());
    for (const quint32 window : windows)
        asked.append({ask(window, connection_->wmPid, 1), ask(window, connection_->gtkApplicationId, 256),
                      ask(window, connection_->kdeDesktopFile, 256), ask(window, XCB_ATOM_WM_CLASS, 256)});
    // The reply is freed whether or not it is kept; a missing reply or an unlisted type gives an
    // empty value.
    const auto take = [connection](xcb_get_property_cookie_t cookie, std::initializer_list<xcb_atom_t> types) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
        QByteArray value;
        if (reply && std::find(types.begin(), types.end(), reply->type) != types.end() &&
            xcb_get_property_value_length(reply) > 0)
            value = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                               xcb_get_property_value_length(reply));
        std::free(reply);
        return value;
    };
    const auto text = [](const QByteArray& value) {
        // Only the text before the first NUL is kept, with surrounding spaces trimmed.
        return QString::fromUtf8(value).section(QChar(0), 0, 0).trimmed();
    };
    const xcb_atom_t utf8 = connection_->utf8String;
    QList<X11WindowFacts> all;
    all.reserve(windows.size());
    for (const Asked& cookies : asked) {
        X11WindowFacts facts;
        const QByteArray pid = take(cookies.pid, {XCB_ATOM_CARDINAL});
        quint32 number = 0;
        if (pid.size() >= qsizetype(sizeof number)) {
            std::memcpy(&number, pid.constData(), sizeof number);
            // A pid of 0 is left unset, as if the window named no process.
            if (number != 0)
                facts.pid = number;
        }
        facts.gtkApplicationId = text(take(cookies.gtk, {utf8, XCB_ATOM_STRING}));
        facts.kdeDesktopFile = text(take(cookies.kde, {utf8, XCB_ATOM_STRING}));
        // WM_CLASS holds "instance\0class\0".
        for (const QByteArray& part : take(cookies.windowClass, {XCB_ATOM_STRING}).split('\0')) {
            if (!part.isEmpty())
                facts.windowClass.append(QString::fromLocal8Bit(part));
        }
        all.append(facts);
    }
    return all;
}
