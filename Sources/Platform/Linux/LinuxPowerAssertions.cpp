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

// Maps a failed call to a failure code (the service is missing, or it is there and said no) and the service's or
// the bus's own message.
AssertionCreation failureOf(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    const bool missing = name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                         name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
                         name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
                         name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
                         name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface") ||
                         name == QLatin1String("org.freedesktop.DBus.Error.Disconnected");
    return AssertionCreation{missing ? LinuxPowerAssertions::serviceUnavailable : LinuxPowerAssertions::refused, 0,
                             reply.errorMessage()};
}

AssertionCreation unreachable(const QDBusConnection& bus) {
    return AssertionCreation{LinuxPowerAssertions::noBus, 0, bus.lastError().message()};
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
AssertionCreation worse(AssertionCreation first, AssertionCreation second) {
    if (first.code != LinuxPowerAssertions::refused && second.code == LinuxPowerAssertions::refused)
        return second;
    return first;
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
    AssertionCreation outcome{unknownType, 0, {}};
    if (type == displayType)
        outcome = holdDisplay(held, name);
    else if (type == systemType)
        outcome = holdSystem(held, name);
    else if (type == diskType)
        outcome = holdDisk(held);
    if (outcome.code != 0) {
        giveBack(held);
        return outcome;
    }
    const std::uint32_t identifier = nextIdentifier();
    held_.emplace(identifier, std::move(held));
    return AssertionCreation{0, identifier, {}};
}

void LinuxPowerAssertions::release(std::uint32_t identifier) {
    const auto found = held_.find(identifier);
    if (found == held_.end())
        return;
    giveBack(found->second);
    held_.erase(found);
}

AssertionCreation LinuxPowerAssertions::holdDisplay(Held& held, const QString& name) {
    if (!sessionBus_.isConnected())
        return unreachable(sessionBus_);
    const QString reason = reasonFor(displayType);
    QDBusMessage inhibit = QDBusMessage::createMethodCall(screenSaverService, screenSaverPath, screenSaverService,
                                                          QStringLiteral("Inhibit"));
    inhibit << name << reason;
    const QDBusMessage reply = sessionBus_.call(inhibit, QDBus::Block, callTimeoutMs);
    if ((held.screenSaverCookie = cookieOf(reply)))
        return {};

    // GNOME without the freedesktop screen-saver interface: its session manager's idle flag blanks nothing.
    QDBusMessage fallback = QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath,
                                                           sessionManagerService, QStringLiteral("Inhibit"));
    fallback << name << uint(0) << reason << sessionManagerIdleFlag;
    const QDBusMessage fallbackReply = sessionBus_.call(fallback, QDBus::Block, callTimeoutMs);
    if ((held.sessionManagerCookie = cookieOf(fallbackReply)))
        return {};
    return worse(failureOf(reply), failureOf(fallbackReply));
}

AssertionCreation LinuxPowerAssertions::holdSystem(Held& held, const QString& name) {
    const QString reason = reasonFor(systemType);
    AssertionCreation logindFailure = unreachable(systemBus_);
    if (systemBus_.isConnected()) {
        if (!(systemBus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
            // Not a message of the system's: the bus connection itself lacks what logind's lock needs.
            logindFailure = AssertionCreation{serviceUnavailable, 0, {}};
        } else {
            QDBusMessage inhibit =
                QDBusMessage::createMethodCall(logindService, logindPath, logindInterface, QStringLiteral("Inhibit"));
            inhibit << QStringLiteral("idle") << name << reason << QStringLiteral("block");
            const QDBusMessage reply = systemBus_.call(inhibit, QDBus::Block, callTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                held.logindLock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
            logindFailure = held.logindLock.isValid() ? AssertionCreation{} : failureOf(reply);
        }
    }

    // GNOME's power daemon suspends an idle session by its own rules, which follow the session manager's flags.
    AssertionCreation sessionManagerFailure = unreachable(sessionBus_);
    if (sessionBus_.isConnected()) {
        QDBusMessage inhibit = QDBusMessage::createMethodCall(sessionManagerService, sessionManagerPath,
                                                              sessionManagerService, QStringLiteral("Inhibit"));
        inhibit << name << uint(0) << reason << sessionManagerIdleFlag;
        const QDBusMessage reply = sessionBus_.call(inhibit, QDBus::Block, callTimeoutMs);
        held.sessionManagerCookie = cookieOf(reply);
        sessionManagerFailure = held.sessionManagerCookie ? AssertionCreation{} : failureOf(reply);
    }

    if (logindFailure.code == 0 || sessionManagerFailure.code == 0)
        return {};
    return worse(logindFailure, sessionManagerFailure);
}

AssertionCreation LinuxPowerAssertions::holdDisk(Held& held) {
    if (const Status touched = touchDisk(); !touched)
        return AssertionCreation{diskWriteFailed, 0, touched.error().description};
    held.diskTimer = std::make_unique<QTimer>();
    held.diskTimer->setTimerType(Qt::VeryCoarseTimer);
    held.diskTimer->setInterval(diskInterval_);
    // A failed write later on is not reported: the assertion stays held and the next tick tries again.
    QObject::connect(held.diskTimer.get(), &QTimer::timeout, held.diskTimer.get(), [this] { (void)touchDisk(); });
    held.diskTimer->start();
    return {};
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

Status LinuxPowerAssertions::touchDisk() {
    LinuxFileSystem files;
    if (Status made = files.createDirectories(QFileInfo(diskActivityPath_).path()); !made)
        return made;
    // The content does not matter; a synced write of a few bytes is what keeps the disk from idling.
    const QByteArray stamp = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toUtf8() + '\n';
    return files.writeAtomically(diskActivityPath_, stamp);
}

std::uint32_t LinuxPowerAssertions::nextIdentifier() {
    // Zero is never handed out, and after a wrap an identifier still held is skipped.
    do {
        ++lastIdentifier_;
    } while (lastIdentifier_ == 0 || held_.count(lastIdentifier_) != 0);
    return lastIdentifier_;
}
