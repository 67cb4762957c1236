#pragma once

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

// A connection of our own to the X server, apart from Qt's, with its root window and the reads of window
// properties that the desktop watchers share.
struct LinuxX11Connection {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = 0;

    LinuxX11Connection() = default;
    LinuxX11Connection(const LinuxX11Connection&) = delete;
    LinuxX11Connection& operator=(const LinuxX11Connection&) = delete;
    ~LinuxX11Connection();

    // Connects to `display` and finds its default screen's root; false when there is no such display.
    bool connect(const QByteArray& display);

    xcb_atom_t atom(const char* name) const;

    // The raw value of a window property, empty when absent or of another type. `longs` is the most read.
    QByteArray property(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs = 1024) const;

    // A property of 32-bit items (cardinals, windows, atoms), empty when absent or of another type.
    QList<quint32> cardinals(xcb_window_t window, xcb_atom_t name, xcb_atom_t type, uint32_t longs) const;
};
