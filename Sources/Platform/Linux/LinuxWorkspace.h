#pragma once

#include "LinuxDesktopEntryIndex.h"
#include "ModalHold.h"
#include "Workspace.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class LinuxAppUnitWatch;
class LinuxX11Desktop;
struct X11WindowFacts;
class LinuxX11Fullscreen;
class LinuxWaylandWindows;
struct WaylandToplevel;
class QSocketNotifier;
class QTimer;

/// The desktop's applications, each named by its desktop-entry ID. Running are the applications of the X11 window
/// manager's managed windows or the Wayland compositor's windows, and those with processes in systemd app scopes;
/// the frontmost one is that of the X11 active window or the focused Wayland window. Changes are announced by the X
/// server (PropertyNotify), the compositor (sway's IPC, the wlroots foreign-toplevel protocol) and the systemd user
/// manager (UnitNew, UnitRemoved); only where none exists is /proc looked at on a timer. A Wayland compositor that
/// tells nothing of its windows (GNOME Shell) leaves the frontmost application unknown.
class LinuxWorkspace final : public Workspace {
public:
    /// Reads processes under `procRoot`, desktop entries under `applicationDirectories` (most important first),
    /// windows on the X display `display` (none when empty) and the user manager on `sessionBus`; without display
    /// and user manager, looks for changes every `fallbackInterval`.
    explicit LinuxWorkspace(QString procRoot = QStringLiteral("/proc"),
                            QStringList applicationDirectories = defaultApplicationDirectories(),
                            QByteArray display = defaultDisplay(),
                            QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                            std::chrono::milliseconds fallbackInterval = std::chrono::seconds(30));
    ~LinuxWorkspace() override;
    LinuxWorkspace(const LinuxWorkspace&) = delete;
    LinuxWorkspace& operator=(const LinuxWorkspace&) = delete;

    /// One entry per desktop-entry ID: first those found in the processes' app scopes, in process order, then those
    /// of managed windows, in window order. This application itself is an accessory; others are regular when they
    /// have a managed window or a visible desktop entry, background (prohibited) otherwise.
    QList<RunningApplication> runningApplications() const override;
    /// The application of the X11 active window, or nothing without X11 or without an active window.
    std::optional<RunningApplication> frontmostApplication() const override;
    /// The desktop file of the ID (with or without ".desktop"), or nothing.
    std::optional<QString> applicationLocation(const QString& identifier) const override;
    /// The application a desktop file describes, or nothing when the file is not an application entry.
    std::optional<ApplicationBundle> applicationAt(const QString& location) const override;
    /// Calls `handler` on the main thread once per change of the running applications or the frontmost one (a
    /// burst of events within a tenth of a second counts as one; where events announce the changes, the first one
    /// is passed on as a change); while a modal dialog is open, after it closes.
    void observeApplicationChanges(std::function<void()> handler) override;
    /// True while a window of the desktop is fullscreen.
    bool hasFullscreenWindow() const override;
    /// True where the desktop names its active window.
    bool knowsFrontmostApplication() const override;

    /// True when changes are announced by the X server or the user manager; false while /proc is polled (or
    /// before observing).
    bool isEventDriven() const;

    /// $XDG_DATA_HOME and $XDG_DATA_DIRS (with their defaults), each followed by "/applications".
    static QStringList defaultApplicationDirectories();
    /// $DISPLAY, except in a Wayland session, where X11 windows are not the desktop's windows.
    static QByteArray defaultDisplay();
    /// The desktop-entry ID of a systemd app scope or service named in /proc/PID/cgroup content
    /// ("app-gnome-org.gnome.Terminal-1234.scope" gives "org.gnome.Terminal"), or nothing.
    static std::optional<QString> desktopIdFromCgroup(const QByteArray& content);
    /// The desktop-entry ID of a unit name of the XDG application scheme, or nothing.
    static std::optional<QString> desktopIdFromUnit(const QString& unitName);
    /// The desktop-entry ID of the application whose windows have this class (WM_CLASS instance and class, or a
    /// Wayland app_id alone), looked up in the index of installed entries; nothing when no entry matches.
    std::optional<QString> desktopIdOfWindowClass(const QStringList& windowClass) const;

private:
    // What a managed window's application was found to be; kept for the window's lifetime.
    struct WindowApplication {
        QString identifier;
        QString className;
        // The window belongs to this process.
        bool own = false;
    };

    std::optional<QString> desktopIdOfProcess(qint64 pid) const;
    QStringList scopeApplications() const;
    QStringList runningIdentifiers(QSet<QString>& windowed, QSet<QString>& own) const;
    WindowApplication windowApplication(quint32 window) const;
    WindowApplication windowApplication(quint32 window, const X11WindowFacts& facts) const;
    QString desktopIdOfToplevel(const WaylandToplevel& toplevel) const;
    std::optional<RunningApplication> waylandFrontmost() const;
    RunningApplication describe(const QString& identifier) const;
    void takeX11Events(bool readSocket) const;
    void changeAnnounced() const;
    QString changeSignature() const;
    void checkForChanges();

    QString procRoot_;
    QStringList applicationDirectories_;
    LinuxDesktopEntryIndex entries_;
    QDBusConnection sessionBus_;
    std::chrono::milliseconds fallbackInterval_;
    std::unique_ptr<LinuxX11Desktop> x11_;
    std::unique_ptr<LinuxX11Fullscreen> x11Fullscreen_;
    std::unique_ptr<LinuxWaylandWindows> wayland_;
    // The X server is only Xwayland's, under a compositor that keeps its own windows to itself.
    bool xwaylandOnly_ = false;
    // What each Wayland window's app_id, class and process were found to name.
    mutable QHash<QString, QString> toplevelIds_;
    mutable QHash<quint32, WindowApplication> windows_;
    std::function<void()> handler_;
    std::unique_ptr<ModalHold::Source> changes_;
    std::unique_ptr<LinuxAppUnitWatch> units_;
    std::unique_ptr<QSocketNotifier> x11Notifier_;
    std::unique_ptr<QTimer> settle_;
    std::unique_ptr<QTimer> fallback_;
    // What the last look saw; none before the first look of an event-driven workspace.
    std::optional<QString> lastSignature_;
};
