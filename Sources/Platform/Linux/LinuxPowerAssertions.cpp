#include "LinuxPowerAssertions.h"

#include "LinuxFileSystem.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QTimer>

#include <utility>

namespace {

const QString displayType = QStringLiteral("PreventUserIdleDisplaySleep");
const QString systemType = QStringLiteral("PreventUserIdleSystemSleep");
const QString diskType = QStringLiteral("PreventDiskIdle");

const QString screenSaverService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString screenSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString sessionManagerService = QStringLiteral("org.gnome.SessionManager");
const QString sessionManagerPath = QStringLiteral("/org/gnome/SessionManager");
const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindInterface = QStringLiteral("org.freedesktop.login1.Manager");

// The GNOME session manager's inhibit flag for "session is idle".
constexpr uint sessionManagerIdleFlag = 8;
// Sessions start from the main thread; an unresponsive daemon must not hang the menu for long.
constexpr int callTimeoutMs = 5000;

QString reasonFor(const QString& type) {
    if (type == displayType)
        return QStringLiteral("Keeping the display awake");
    return QStringLiteral("Keeping the computer awake");
}

// Maps a failed call to a failure code: the service is missing, or it is there and said no.
std::int32_t failureOf(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
        name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Disconnected"))
        return LinuxPowerAssertions::serviceUnavailable;
    return LinuxPowerAssertions::refused;
}

std::optional<uint> cookieOf(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    bool ok = false;
    const uint cookie = reply.arguments().constFirst().toUInt(&ok);
    if (!ok)
        return std::nullopt;
    return cookie;
}

// An error from a service that is there outranks a missing one: it says more about why nothing holds.
std::int32_t worse(std::int32_t first, std::int32_t second) {
    return first == LinuxPowerAssertions::refused || second == LinuxPowerAssertions::refused
               ? LinuxPowerAssertions::refused
               : first;
}

} // namespace

LinuxPowerAssertions::LinuxPowerAssertions()
    : LinuxPowerAssertions(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), defaultDiskActivityPath()) {}

LinuxPowerAssertions::LinuxPowerAssertions(QDBusConnection sessionBus, QDBusConnection systemBus,
                                           QString diskActivityPath, std::chrono::milliseconds diskInterval)
    : sessionBus_(std::move(sessionBus)), systemBus_(std::move(systemBus)),
      diskActivityPath_(std::move(diskActivityPath)), diskInterval_(diskInterval) {}

LinuxPowerAssertions::~LinuxPowerAssertions() {
    for (auto& [identifier, held] : held_)
        giveBack(held);
}

QString LinuxPowerAssertions::defaultDiskActivityPath() {
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/quenmoor/CorvaneWebsite/disk-activity");
}

AssertionCreation LinuxPowerAssertions::create(const QString& type, int level, const QString& name) {
    Q_UNUSED(level) // Every inhibitor is either held or not; there is no level below "on".
    Held held;
    std::int32_t code = unknownType;
    if (type == displayType)
        code = holdDisplay(held, name);
    else if (type == systemType)
        code = holdSystem(held, name);
    else if (type == diskType)
        code = holdDisk(held);
    if (code != 0) {
        giveBack(held);
        return AssertionCreation{code, 0};
    }
    const std::uint32_t identifier = nextIdentifier();
    held_.emplace(identifier, std::move(held));
    return AssertionCreation{0, identifier};
}

void LinuxPowerAssertions::release(std::uint32_t identifier) {
    const auto found = held_.find(identifier);
    if (found == held_.end())
        return;
    giveBack(found->second);
    held_.erase(found);
}

std::int32_t LinuxPowerAssertions::holdDisplay(Held& held, const QString& name) {
    if (!sessionBus_.isConnected())
        return noBus;
    const QString reason = reasonFor(displayType);
    QDBusMessage inhibit = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                          QStringLiteral("Inhibit"));
    inhibit << name << reason;
    const QDBusMessage reply = sessionBus_.call(inhibit, QDBus::Block, callTimeoutMs);
    if ((held.screenSaverCookie = cookieOf(reply)))
        return 0;

    // GNOME without the freedesktop screen-saver interface: its session manager's idle flag blanks nothing.
    QDBusMessage fallback = QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath,
                                                           sessionManagerService, QStringLiteral("Inhibit"));
    fallback << name << uint(0) << reason << sessionManagerIdleFlag;
    const QDBusMessage fallbackReply = sessionBus_.call(fallback, QDBus::Block, callTimeoutMs);
    if ((held.sessionManagerCookie = cookieOf(fallbackReply)))
        return 0;
    return worse(failureOf(reply), failureOf(fallbackReply));
}

std::int32_t LinuxPowerAssertions::holdSystem(Held& held, const QString& name) {
    const QString reason = reasonFor(systemType);
    std::int32_t logindFailure = noBus;
    if (systemBus_.isConnected()) {
        if (!(systemBus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
            logindFailure = serviceUnavailable;
        } else {
            QDBusMessage inhibit =
                QDBusMessage::createMethodCall(logindService, logindPath, logindInterface, QStringLiteral("Inhibit"));
            inhibit << QStringLiteral("idle") << name << reason << QStringLiteral("block");
            const QDBusMessage reply = systemBus_.call(inhibit, QDBus::Block, callTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                held.logindLock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
            logindFailure = held.logindLock.isValid() ? 0 : failureOf(reply);
        }
    }

    // GNOME's power daemon suspends an idle session by its own rules, which follow the session manager's flags.
    std::int32_t sessionManagerFailure = noBus;
    if (sessionBus_.isConnected()) {
        QDBusMessage inhibit = QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath,
                                                              sessionManagerService, QStringLiteral("Inhibit"));
        inhibit << name << uint(0) << reason << sessionManagerIdleFlag;
        const QDBusMessage reply = sessionBus_.call(inhibit, QDBus::Block, callTimeoutMs);
        held.sessionManagerCookie = cookieOf(reply);
        sessionManagerFailure = held.sessionManagerCookie ? 0 : failureOf(reply);
    }

    if (logindFailure == 0 || sessionManagerFailure == 0)
        return 0;
    return worse(logindFailure, sessionManagerFailure);
}

std::int32_t LinuxPowerAssertions::holdDisk(Held& held) {
    if (!touchDisk())
        return diskWriteFailed;
    held.diskTimer = std::make_unique<QTimer>();
    held.diskTimer->setTimerType(Qt::VeryCoarseTimer);
    held.diskTimer->setInterval(diskInterval_);
    // A failed write later on is not reported: the assertion stays held and the next tick tries again.
    QObject::connect(held.diskTimer.get(), &QTimer::timeout, held.diskTimer.get(), [this] { touchDisk(); });
    held.diskTimer->start();
    return 0;
}

void LinuxPowerAssertions::giveBack(Held& held) {
    if (held.diskTimer) {
        held.diskTimer->stop();
        held.diskTimer.reset();
    }
    if (held.screenSaverCookie && sessionBus_.isConnected()) {
        QDBusMessage uninhibit = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                                QStringLiteral("UnInhibit"));
        uninhibit << *held.screenSaverCookie;
        sessionBus_.call(uninhibit, QDBus::Block, callTimeoutMs);
    }
    if (held.sessionManagerCookie && sessionBus_.isConnected()) {
        QDBusMessage uninhibit = QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath,
                                                                sessionManagerService, QStringLiteral("Uninhibit"));
        uninhibit << *held.sessionManagerCookie;
        sessionBus_.call(uninhibit, QDBus::Block, callTimeoutMs);
    }
    held.screenSaverCookie.reset();
    held.sessionManagerCookie.reset();
    // Closing our only copy of the descriptor is what ends a logind lock.
    held.logindLock = QDBusUnixFileDescriptor();
}

bool LinuxPowerAssertions::touchDisk() {
    LinuxFileSystem files;
    if (!files.createDirectories(QFileInfo(diskActivityPath_).path()).ok())
        return false;
    // The content does not matter; a synced write of a few bytes is what keeps the disk from idling.
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + '\n';
    return files.writeAtomically(diskActivityPath_, stamp).ok();
}

std::uint32_t LinuxPowerAssertions::nextIdentifier() {
    // Zero is never handed out, and after a wrap an identifier still held is skipped.
    do {
        ++lastIdentifier_;
    } while (lastIdentifier_ == 0 || held_.count(lastIdentifier_) != 0);
    return lastIdentifier_;
}
