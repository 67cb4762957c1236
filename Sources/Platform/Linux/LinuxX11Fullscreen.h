#pragma once

#include <QByteArray>
#include <QSet>

#include <functional>
#include <memory>

class QSocketNotifier;

/// Whether a window managed by the X11 window manager is fullscreen (_NET_WM_STATE_FULLSCREEN and not hidden).
/// A window's state changes are announced on the window itself, never on the root window, so every managed window's
/// properties are watched, and the list of managed windows (_NET_CLIENT_LIST on the root window) to find new ones.
/// Uses a connection of its own, so that its event selection is its own.
class LinuxX11Fullscreen {
public:
    /// Connects to the display; nothing when the name is empty or no server answers.
    static std::unique_ptr<LinuxX11Fullscreen> open(const QByteArray& display);
    ~LinuxX11Fullscreen();
    LinuxX11Fullscreen(const LinuxX11Fullscreen&) = delete;
    LinuxX11Fullscreen& operator=(const LinuxX11Fullscreen&) = delete;

    /// Starts watching; calls `changed` on the main thread whenever a window enters or leaves fullscreen.
    void observe(std::function<void()> changed);
    /// True while some managed window is fullscreen; read afresh before observing, from the events after.
    bool hasFullscreenWindow() const;

private:
    struct Connection;
    explicit LinuxX11Fullscreen(std::unique_ptr<Connection> connection);
    void takeEvents();
    void readClientList();
    bool isFullscreen(quint32 window) const;

    std::unique_ptr<Connection> connection_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void()> changed_;
    QSet<quint32> clients_;
    QSet<quint32> fullscreen_;
};
