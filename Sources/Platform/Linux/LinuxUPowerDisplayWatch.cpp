#include "LinuxUPowerDisplayWatch.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString upowerService = QStringLiteral("org.freedesktop.UPower");
// UPower's display device always lives here; asking for its path first would cost one more round trip.
const QString displayDevicePath = QStringLiteral("/org/freedesktop/UPower/devices/DisplayDevice");
const QString deviceInterface = QStringLiteral("org.freedesktop.UPower.Device");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

QVariant plain(const QVariant& value) {
    if (value.userType() == qMetaTypeId<QDBusVariant>())
        return value.value<QDBusVariant>().variant();
    return value;
}

// An a{sv} as the bus delivers it, with every value unwrapped.
QVariantMap plainProperties(const QVariant& argument) {
    QVariantMap properties;
    if (argument.userType() == qMetaTypeId<QDBusArgument>())
        argument.value<QDBusArgument>() >> properties;
    else
        properties = argument.toMap();
    for (QVariant& value : properties)
        value = plain(value);
    return properties;
}

} // namespace

LinuxUPowerDisplayWatch::LinuxUPowerDisplayWatch(QDBusConnection systemBus, std::function<void()> changed)
    : bus_(std::move(systemBus)), changed_(std::move(changed)) {
    if (bus_.isConnected()) {
        // The match rule is in place before the read, so that no change falls between the two.
        connected_ = bus_.connect(upowerService, displayDevicePath, propertiesInterface,
                                  QStringLiteral("PropertiesChanged"), this, SLOT(propertiesChanged(QDBusMessage)));
    }
    read();
}

LinuxUPowerDisplayWatch::~LinuxUPowerDisplayWatch() {
    if (connected_)
        bus_.disconnect(upowerService, displayDevicePath, propertiesInterface, QStringLiteral("PropertiesChanged"),
                        this, SLOT(propertiesChanged(QDBusMessage)));
}

void LinuxUPowerDisplayWatch::read() {
    if (pending_)
        return;
    if (!bus_.isConnected()) {
        // Announced from the event loop, as an answer would be: the caller is still setting the watch up.
        QMetaObject::invokeMethod(
            this,
            [this] {
                settled_ = true;
                announce();
            },
            Qt::QueuedConnection);
        return;
    }
    QDBusMessage getAll =
        QDBusMessage::createMethodCall(upowerService, displayDevicePath, propertiesInterface, QStringLiteral("GetAll"));
    getAll << deviceInterface;
    pending_ = new QDBusPendingCallWatcher(bus_.asyncCall(getAll), this);
    connect(pending_, &QDBusPendingCallWatcher::finished, this, &LinuxUPowerDisplayWatch::readFinished);
}

void LinuxUPowerDisplayWatch::readFinished(QDBusPendingCallWatcher* call) {
    call->deleteLater();
    pending_ = nullptr;
    const QDBusMessage reply = call->reply();
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
        properties_ = plainProperties(reply.arguments().constFirst());
    else
        properties_.reset();
    settled_ = true;
    announce();
}

void LinuxUPowerDisplayWatch::propertiesChanged(const QDBusMessage& message) {
    // (s interface, a{sv} changed, as invalidated)
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 3 || arguments.at(0).toString() != deviceInterface)
        return;
    const QStringList invalidated = arguments.at(2).toStringList();
    // A daemon that came up after the first read, or a change that names no values: the whole set is read again.
    if (!properties_ || !invalidated.isEmpty()) {
        read();
        return;
    }
    const QVariantMap changedValues = plainProperties(arguments.at(1));
    for (auto it = changedValues.cbegin(); it != changedValues.cend(); ++it)
        properties_->insert(it.key(), it.value());
    announce();
}

void LinuxUPowerDisplayWatch::announce() {
    // A copy: whoever listens may stop listening while it handles the change.
    if (const std::function<void()> changed = changed_)
        changed();
}
