/*
 * Opens a private XCB connection, finds the root window of the screen the display string names,
 * and reads window properties with blocking requests. Atoms are interned by name, property bytes
 * are kept only when their type matches the one asked for, and cardinals cuts those bytes into
 * 32-bit items. The other reads rely on the connection and root that connect sets up.
 */
#include "LinuxX11Connection.h"

#include <cstdlib>
#include <cstring>

// A connection attempt leaves an object here even when it failed, so a failed connect is still
// freed.
LinuxX11Connection::~LinuxX11Connection() {
    if (connection)
        xcb_disconnect(connection);
}

bool LinuxX11Connection::connect(const QByteArray& display) {
    if (display.isEmpty())
        return false;
    int screenNumber = 0;
    connection = xcb_connect(display.constData(), &screenNumber);
    if (xcb_connection_has_error(connection))
        return false;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    // The display string picks the screen, e.g. ":0.1" gives 1 and one step here; the loop stops
    // early if the server has fewer screens.
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    // A screen number past the last screen fails; the connection is kept and freed by the
    // destructor.
    if (screens.rem == 0)
        return false;
    root = screens.data->root;
    return true;
}

xcb_atom_t LinuxX11Connection::atom(const char* name) const {
    // With only_if_exists 0 the server creates the atom when it is unknown, so a reply names an
    // atom whether or not any window uses it.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t result = reply->atom;
    std::free(reply);
    return result;
}

QByteArray LinuxX11Connection::property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs) const {
    if (name == XCB_ATOM_NONE)
        return {};
    const xcb_get_property_cookie_t cookie = xcb_get_property(connection, 0, window, name, type, 0, longs);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
    if (!reply)
        return {};
    QByteArray value;
    // A value of another type reads as empty, the same as a missing property.
    if (reply->type == type && xcb_get_property_value_length(reply) > 0)
        value =
            QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

QList<quint32> LinuxX11Connection::cardinals(xcb_window_t window, xcb_atom_t name, xcb_atom_t type,
                                             uint32_t longs) const {
    const QByteArray value = property(window, name, type, longs);
    QList<quint32> numbers;
    numbers.reserve(value.size() / qsizetype(sizeof(quint32)));
    // Only whole 32-bit items are taken, e.g. 10 bytes give 2 numbers and the last 2 bytes are
    // dropped.
    for (qsizetype offset = 0; offset + qsizetype(sizeof(quint32)) <= value.size();
         offset += qsizetype(sizeof(quint32))) {
        quint32 number = 0;
        std::memcpy(&number, value.constData() + offset, sizeof number);
        numbers.append(number);
    }
    return numbers;
}
