#include "LinuxAppUnitWatch.h"

#include "LinuxWorkspace.h"

#include <QDBusMessage>

namespace {

const QString managerService = QStringLiteral("org.freedesktop.systemd1");
const QString managerPath = QStringLiteral("/org/freedesktop/systemd1");
const QString managerInterface = QStringLiteral("org.freedesktop.systemd1.Manager");

// The manager answers at once or not at all; a bus without it must not hold up the launch.
constexpr int callTimeoutMilliseconds = 2000;

} // namespace

LinuxAppUnitWatch::LinuxAppUnitWatch(QDBusConnection sessionBus, std::function<void()> changed)
    : bus_(std::move(sessionBus)), changed_(std::move(changed)) {}

LinuxAppUnitWatch::~LinuxAppUnitWatch() {
    if (subscribed_)
        disconnectSignals();
}

void LinuxAppUnitWatch::disconnectSignals() {
    bus_.disconnect(managerService, managerPath, managerInterface, QStringLiteral("UnitNew"), this,
                    SLOT(unitSignal(QDBusMessage)));
    bus_.disconnect(managerService, managerPath, managerInterface, QStringLiteral("UnitRemoved"), this,
                    SLOT(unitSignal(QDBusMessage)));
}

bool LinuxAppUnitWatch::start() {
    if (subscribed_)
        return true;
    if (!bus_.isConnected())
        return false;
    // The signals are sent only to clients that subscribed; the match rules are in place before that.
    const bool connected = bus_.connect(managerService, managerPath, managerInterface, QStringLiteral("UnitNew"), this,
                                        SLOT(unitSignal(QDBusMessage))) &&
                           bus_.connect(managerService, managerPath, managerInterface, QStringLiteral("UnitRemoved"),
                                        this, SLOT(unitSignal(QDBusMessage)));
    QDBusMessage subscribe =
        QDBusMessage::createMethodCall(managerService, managerPath, managerInterface, QStringLiteral("Subscribe"));
    // A bus without a user manager has nothing to start in its place.
    subscribe.setAutoStartService(false);
    const QDBusMessage reply = bus_.call(subscribe, QDBus::Block, callTimeoutMilliseconds);
    if (connected && reply.type() == QDBusMessage::ReplyMessage) {
        subscribed_ = true;
        return true;
    }
    disconnectSignals();
    return false;
}

void LinuxAppUnitWatch::unitSignal(const QDBusMessage& message) {
    // UnitNew and UnitRemoved both carry (s name, o path). Timers, services and login sessions come and go all
    // day; only application units change the applications.
    const QVariantList arguments = message.arguments();
    if (arguments.isEmpty() || arguments.constFirst().typeId() != QMetaType::QString)
        return;
    if (LinuxWorkspace::desktopIdFromUnit(arguments.constFirst().toString()) && changed_)
        changed_();
}
