#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

/// What a window says about the application that owns it.
struct X11WindowFacts {
    /// The owner's process id from _NET_WM_PID, if set.
    std::optional<qint64> pid;
    /// _GTK_APPLICATION_ID, or empty.
    QString gtkApplicationId;
    /// _KDE_NET_WM_DESKTOP_FILE, or empty.
    QString kdeDesktopFile;
    /// WM_CLASS: instance, then class; empty when unset.
    QStringList windowClass;
};

/// The X11 window manager's view of the desktop (EWMH): the managed windows, the active one, their properties,
/// and the root window's PropertyNotify events that announce changes of either.
class LinuxX11Desktop {
public:
    /// Connects to the display; nothing when the name is empty or no server answers.
    static std::unique_ptr<LinuxX11Desktop> open(const QByteArray& display);
    ~LinuxX11Desktop();
    LinuxX11Desktop(const LinuxX11Desktop&) = delete;
    LinuxX11Desktop& operator=(const LinuxX11Desktop&) = delete;

    /// The connection's socket, readable when events arrive.
    int fileDescriptor() const;
    /// Asks the server for the root window's PropertyNotify events.
    void watchRootProperties();
    /// Takes every event that has arrived (from the socket when `readSocket`, else only those already read while
    /// waiting for replies); true when one of them changed the managed windows or the active window.
    bool takeEvents(bool readSocket);

    /// True once the connection has failed (the server went away); nothing more arrives then.
    bool hasFailed() const;

    /// The windows the window manager manages (_NET_CLIENT_LIST), oldest first.
    QList<quint32> clientWindows() const;
    /// The active window (_NET_ACTIVE_WINDOW), or nothing.
    std::optional<quint32> activeWindow() const;
    /// The properties of a window that name its application.
    X11WindowFacts facts(quint32 window) const;
    /// The same for several windows, asked for all at once so that the answers come in one round trip.
    QList<X11WindowFacts> facts(const QList<quint32>& windows) const;

private:
    struct Connection;
    explicit LinuxX11Desktop(std::unique_ptr<Connection> connection);
    std::unique_ptr<Connection> connection_;
};
