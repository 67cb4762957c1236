#pragma once

#include "Workspace.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QSocketNotifier;
class QTimer;

/// The desktop's applications: running ones from the systemd app scopes of processes, the frontmost one from the
/// X11 window manager's active window when an X display is there, and applications on disk as desktop entries.
class LinuxWorkspace final : public Workspace {
public:
    /// Reads processes under `procRoot`, desktop entries under `applicationDirectories` (most important first)
    /// and the active window on the X display `display` (none when empty); polls for changes every `pollInterval`.
    explicit LinuxWorkspace(QString procRoot = QStringLiteral("/proc"),
                            QStringList applicationDirectories = defaultApplicationDirectories(),
                            QByteArray display = qgetenv("DISPLAY"),
                            std::chrono::milliseconds pollInterval = std::chrono::seconds(3));
    ~LinuxWorkspace() override;
    LinuxWorkspace(const LinuxWorkspace&) = delete;
    LinuxWorkspace& operator=(const LinuxWorkspace&) = delete;

    /// One entry per desktop-entry ID found in the processes' app scopes, in process order: regular when the ID has
    /// a visible desktop entry, background (prohibited) otherwise.
    QList<RunningApplication> runningApplications() const override;
    /// The application of the X11 active window, or nothing without X11 or without an active window.
    std::optional<RunningApplication> frontmostApplication() const override;
    /// The desktop file of the ID (with or without ".desktop"), or nothing.
    std::optional<QString> applicationLocation(const QString& identifier) const override;
    /// The application a desktop file describes, or nothing when the file is not an application entry.
    std::optional<ApplicationBundle> applicationAt(const QString& location) const override;
    /// Calls `handler` on the main thread when the running applications or the frontmost one change.
    void observeApplicationChanges(std::function<void()> handler) override;

    /// $XDG_DATA_HOME and $XDG_DATA_DIRS (with their defaults), each followed by "/applications".
    static QStringList defaultApplicationDirectories();
    /// The desktop-entry ID of a systemd app scope or service named in /proc/PID/cgroup content
    /// ("app-gnome-org.gnome.Terminal-1234.scope" gives "org.gnome.Terminal"), or nothing.
    static std::optional<QString> desktopIdFromCgroup(const QByteArray& content);
    /// The desktop-entry ID of a unit name of the XDG application scheme, or nothing.
    static std::optional<QString> desktopIdFromUnit(const QString& unitName);

private:
    struct X11;

    std::optional<QString> desktopIdOfProcess(qint64 pid) const;
    RunningApplication describe(const QString& identifier) const;
    std::optional<RunningApplication> frontmostFromX11() const;
    void takeX11Events(bool readSocket) const;
    QString changeSignature() const;
    void checkForChanges();

    QString procRoot_;
    QStringList applicationDirectories_;
    std::chrono::milliseconds pollInterval_;
    std::unique_ptr<X11> x11_;
    std::function<void()> handler_;
    std::unique_ptr<QTimer> pollTimer_;
    std::unique_ptr<QSocketNotifier> x11Notifier_;
    mutable bool x11CheckQueued_ = false;
    QString lastSignature_;
};
