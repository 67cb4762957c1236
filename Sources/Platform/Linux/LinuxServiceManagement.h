#pragma once

#include "ServiceManagement.h"

#include <QDBusConnection>
#include <QString>

/// Registrations as a Linux desktop keeps them: the agent as a systemd user service started by a timer through the
/// user manager's D-Bus API, the application as an XDG autostart entry.
class LinuxServiceManagement final : public ServiceManagement {
public:
    /// Registrations that run `watchdogExecutable` with the lease at `leasePath` and start `applicationExecutable`
    /// at login, talking to the user manager on the session bus. The paths must be absolute.
    LinuxServiceManagement(QString watchdogExecutable, QString leasePath, QString applicationExecutable);
    /// The same with the user manager on the given bus.
    LinuxServiceManagement(QString watchdogExecutable, QString leasePath, QString applicationExecutable,
                           QDBusConnection sessionBus);

    /// The XDG autostart entry "com.quenmoor.CorvaneWebsite.desktop".
    std::unique_ptr<ServiceRegistration> mainAppService() override;
    /// The systemd user units named after the definition: "X.plist" becomes "X.service" and "X.timer".
    std::unique_ptr<ServiceRegistration> agentService(const QString& name) override;

    /// $XDG_CONFIG_HOME (or ~/.config), where user units and autostart entries live.
    static QString configHome();
    /// The user unit directory: configHome() + "/systemd/user".
    static QString userUnitDirectory();
    /// The directory of per-user autostart entries: configHome() + "/autostart".
    static QString autostartDirectory();
    /// The system-wide autostart directories, from $XDG_CONFIG_DIRS (default /etc/xdg), most important first.
    static QStringList systemAutostartDirectories();
    /// The unit base name for an agent definition name: the name without a trailing ".plist".
    static QString unitBaseName(const QString& definitionName);

    /// A value as one systemd word: double-quoted, with C escapes for quotes, backslashes and control characters,
    /// and "%" as "%%".
    static QString systemdQuoted(const QString& value);
    /// True when systemd accepts the path as a program to run: it refuses quotes, apostrophes, backslashes and
    /// control characters in executable names however they are escaped.
    static bool systemdAcceptsExecutable(const QString& path);
    /// The oneshot service that runs the watchdog with the lease path in its environment.
    static QByteArray serviceUnitText(const QString& watchdogExecutable, const QString& leasePath);
    /// The timer that starts the service every 30 seconds while enabled.
    static QByteArray timerUnitText(const QString& serviceName);
    /// A desktop-entry string value with its escapes (backslash, newline, tab, carriage return).
    static QString desktopStringEscaped(const QString& value);
    /// One desktop-entry Exec argument: quoted with the entry's escapes, "%" as "%%", then string-escaped.
    static QString desktopExecQuoted(const QString& argument);
    /// A desktop-entry key with its value from the shipped text tables: "Field=English", then "Field[lang]=..." per
    /// other language; `fallback` stands for English when no table has the key.
    static QString localisedEntryLines(const QString& field, const char* key, const QString& fallback);
    /// The autostart entry that starts the application: its name and comment in the shipped languages, its icon and
    /// its absolute path.
    static QByteArray autostartEntryText(const QString& applicationExecutable);
    /// The entry written over a system-wide one of the same name to switch it off for this user.
    static QByteArray hiddenAutostartEntryText();

    /// The autostart entry's file name.
    static constexpr const char* autostartFileName = "com.quenmoor.CorvaneWebsite.desktop";

private:
    QString watchdogExecutable_;
    QString leasePath_;
    QString applicationExecutable_;
    QDBusConnection sessionBus_;
};
