/*
 * Defines the four session-bus inhibitors and the calls that take and return their cookies.
 * inhibitAt() builds an Inhibit call whose arguments depend on whether the service has flags, and
 * cookieOf() pulls the cookie out of the reply. uninhibitAt() later sends that cookie to the
 * unique name that answered, not to the well-known name, so a new owner of the name is never
 * handed a cookie it did not give.
 */
#include "LinuxInhibitServices.h"

#include <QVariant>

namespace InhibitServices {

// The empty last member means no flags, so the Inhibit call carries only a name and a reason.
const InhibitService screenSaver{QStringLiteral("org.freedesktop.ScreenSaver"),
                                 QStringLiteral("/org/freedesktop/ScreenSaver"),
                                 QStringLiteral("org.freedesktop.ScreenSaver"),
                                 QStringLiteral("UnInhibit"),
                                 {}};

const InhibitService xfceScreenSaver{QStringLiteral("org.xfce.ScreenSaver"),
                                     QStringLiteral("/org/xfce/ScreenSaver"),
                                     QStringLiteral("org.xfce.ScreenSaver"),
                                     QStringLiteral("UnInhibit"),
                                     {}};

// Addressed by xfce4-power-manager's own name, which it owns on the same connection as
// org.freedesktop.PowerManagement: KDE's PowerDevil serves that name and interface too, and there it holds sleep only.
const InhibitService xfcePowerManager{QStringLiteral("org.xfce.PowerManager"),
                                      QStringLiteral("/org/freedesktop/PowerManagement/Inhibit"),
                                      QStringLiteral("org.freedesktop.PowerManagement.Inhibit"),
                                      QStringLiteral("UnInhibit"),
                                      {}};

// Its give-back method is spelled "Uninhibit", and 8u is the flags value appended after the
// reason.
const InhibitService sessionManagerIdle{QStringLiteral("org.gnome.SessionManager"),
                                        QStringLiteral("/org/gnome/SessionManager"),
                                        QStringLiteral("org.gnome.SessionManager"), QStringLiteral("Uninhibit"), 8u};

} // namespace InhibitServices

QDBusMessage inhibitAt(const QDBusConnection& bus, const InhibitService& service, const QString& name,
                       const QString& reason, int timeoutMs) {
    QDBusMessage inhibit =
        QDBusMessage::createMethodCall(service.name, service.path, service.interface, QStringLiteral("Inhibit"));
    // With flags, the arguments are name, window 0, reason and flags, which is GNOME's shape;
    // otherwise only name and reason.
    if (service.flags)
        inhibit << name << uint(0) << reason << *service.flags;
    else
        inhibit << name << reason;
    inhibit.setAutoStartService(false);
    // A timeout or bus error comes back as an error reply rather than throwing, and cookieOf()
    // turns that into nothing.
    return bus.call(inhibit, QDBus::Block, timeoutMs);
}

void uninhibitAt(const QDBusConnection& bus, const InhibitService& service, const QString& owner, uint cookie,
                 int timeoutMs) {
    QDBusMessage uninhibit =
        QDBusMessage::createMethodCall(owner, service.path, service.interface, service.uninhibitMethod);
    uninhibit << cookie;
    uninhibit.setAutoStartService(false);
    bus.call(uninhibit, QDBus::Block, timeoutMs);
}

std::optional<uint> cookieOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    // A first argument that does not convert to uint also yields nothing, so a malformed answer
    // counts as a failed call.
    const uint cookie = reply.arguments().constFirst().toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return cookie;
}
