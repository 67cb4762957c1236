#include "LinuxNotifications.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>

#include <utility>

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
// The server's own default for how long a notification stays.
constexpr int serverDefaultTimeout = -1;

} // namespace

LinuxNotifications::LinuxNotifications() : LinuxNotifications(QDBusConnection::sessionBus()) {}

LinuxNotifications::LinuxNotifications(QDBusConnection bus) : bus_(std::move(bus)) {}

void LinuxNotifications::notify(const QString& title, const QString& body) {
    if (!bus_.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, service, QStringLiteral("Notify"));
    call << QStringLiteral("CorvaneWebsite") << uint(0) << QStringLiteral("com.quenmoor.CorvaneWebsite") << title
         << body << QStringList()
         << QVariantMap{{QStringLiteral("desktop-entry"), QStringLiteral("com.quenmoor.CorvaneWebsite")}}
         << serverDefaultTimeout;
    // Sent without waiting for the answer: a slow or missing notification service never holds the tray.
    call.setAutoStartService(true);
    bus_.send(call);
}
