#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <optional>

/// A service on the session bus that hands out a cookie for as long as something must not idle, and takes it back.
struct InhibitService {
    /// The bus name the call goes to, and the inhibitor's object path and interface.
    QString name;
    QString path;
    QString interface;
    /// The method that takes a cookie back: "UnInhibit", or GNOME's "Uninhibit".
    QString uninhibitMethod;
    /// GNOME's session manager also takes a window and flags: its flags; the others take a name and a reason only.
    std::optional<uint> flags;
};

namespace InhibitServices {
/// `org.freedesktop.ScreenSaver`: KDE Plasma, xscreensaver 6 (its xscreensaver-systemd), light-locker and others.
extern const InhibitService screenSaver;
/// `org.xfce.ScreenSaver`: xfce4-screensaver, which reads the idle time itself and ignores the X server's saver.
extern const InhibitService xfceScreenSaver;
/// xfce4-power-manager's `org.freedesktop.PowerManagement.Inhibit`: while held it turns off DPMS and the X server's
/// blanking, keeps the screen saver off and skips its own sleep after inactivity. One connection must not hold two
/// of its cookies: 4.18 crashes when the second is given back.
extern const InhibitService xfcePowerManager;
/// GNOME's session manager with the flag for "session is idle", which GNOME's blanking and power daemon follow.
extern const InhibitService sessionManagerIdle;
} // namespace InhibitServices

/// Asks `service` on `bus` for a cookie under `name` for `reason`, waiting at most `timeoutMs`. A service that
/// does not run is not started: installed but unused, it would answer for a desktop that is not running. The
/// reply carries the cookie, or the error.
QDBusMessage inhibitAt(const QDBusConnection& bus, const InhibitService& service, const QString& name,
                       const QString& reason, int timeoutMs);
/// Gives `cookie` back to the connection `owner` (the unique name that answered inhibitAt()) of `service`, waiting at
/// most `timeoutMs`; the answer is not looked at.
void uninhibitAt(const QDBusConnection& bus, const InhibitService& service, const QString& owner, uint cookie,
                 int timeoutMs);
/// The cookie in a reply of inhibitAt(), or nothing when the call failed.
std::optional<uint> cookieOf(const QDBusMessage& reply);
