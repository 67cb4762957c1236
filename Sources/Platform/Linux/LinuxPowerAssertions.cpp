#include "LinuxPowerAssertions.h"

#include "LinuxFileSystem.h"

#include <QCoreApplication>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusServiceWatcher>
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
    if (missing)
        return AssertionCreation{LinuxPowerAssertions::serviceUnavailable, 0,
                                 QCoreApplication::translate("Corvane", "error.assertion.noService")};
    return AssertionCreation{LinuxPowerAssertions::refused, 0, reply.errorMessage()};
}

AssertionCreation unreachable(const QDBusConnection& bus) {
    QString reason = bus.lastError().message();
    if (reason.isEmpty())
        reason = QCoreApplication::translate("Corvane", "error.assertion.noBus");
    return AssertionCreation{LinuxPowerAssertions::noBus, 0, reason};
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
      diskActivityPath_(std::move(diskActivityPath)), diskInterval_(diskInterval),
      context_(std::make_unique<QObject>()) {
    watchProviders();
}

LinuxPowerAssertions::~LinuxPowerAssertions() {
    for (auto& [identifier, held] : held_)
        giveBack(held);
}

void LinuxPowerAssertions::watchProviders() {
    const auto follow = [this](QDBusServiceWatcher* watcher) {
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                         [this](const QString& service) { providerChanged(service); });
    };
    if (sessionBus_.isConnected()) {
        sessionWatcher_ = std::make_unique<QDBusServiceWatcher>();
        sessionWatcher_->setConnection(sessionBus_);
        sessionWatcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        sessionWatcher_->setWatchedServices({screenSaverService, sessionManagerService});
        follow(sessionWatcher_.get());
    }
    if (systemBus_.isConnected()) {
        systemWatcher_ = std::make_unique<QDBusServiceWatcher>();
        systemWatcher_->setConnection(systemBus_);
        systemWatcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        systemWatcher_->setWatchedServices({logindService});
        follow(systemWatcher_.get());
    }
}

void LinuxPowerAssertions::providerChanged(const QString& service) {
    bool changed = false;
    for (auto& [identifier, held] : held_) {
        // What the old owner gave is gone with it: its cookie means nothing (or someone else's) to the new one.
        if (service == screenSaverService)
            held.screenSaverCookie.reset();
        else if (service == sessionManagerService)
            held.sessionManagerCookie.reset();
        else if (service == logindService)
            held.logindLock = QDBusUnixFileDescriptor();
        const bool depends = (held.type == displayType && service != logindService) ||
                             (held.type == systemType && service != screenSaverService);
        if (!depends)
            continue;
        // Taken again from scratch, so that the best provider there is now holds it (a screen saver that came back
        // takes over from the X server's own saver).
        giveBack(held);
        const AssertionCreation again = hold(held);
        held.lost = again.code == 0 ? std::nullopt : std::optional<QString>(again.reason);
        changed = true;
    }
    if (!changed || !providersChanged_)
        return;
    // The news reaches the application after the current handler, and after any open dialog.
    QMetaObject::invokeMethod(
        context_.get(),
        [this] {
            if (providersChanged_)
                providerNews_->deliver(providersChanged_);
        },
        Qt::QueuedConnection);
}

std::optional<QString> LinuxPowerAssertions::lostReason(std::uint32_t identifier) const {
    const auto found = held_.find(identifier);
    if (found == held_.end())
        return std::nullopt;
    return found->second.lost;
}

void LinuxPowerAssertions::observeProviders(std::function<void()> changed) {
    providersChanged_ = std::move(changed);
    if (providersChanged_ && !providerNews_)
        providerNews_ = std::make_unique<ModalHold::Source>();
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
    held.type = type;
    held.name = name;
    const AssertionCreation outcome = hold(held);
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

AssertionCreation LinuxPowerAssertions::hold(Held& held) {
    if (held.type == displayType)
        return holdDisplay(held, held.name);
    if (held.type == systemType)
        return holdSystem(held, held.name);
    if (held.type == diskType)
        return holdDisk(held);
    return AssertionCreation{unknownType, 0, {}};
}

AssertionCreation LinuxPowerAssertions::holdDisplay(Held& held, const QString& name) {
    const AssertionCreation fromServices = holdDisplayByService(held, name);
    if (fromServices.code == 0 || fromServices.code == refused)
        return fromServices;
    // A plain X11 desktop has no such service: the X server's own saver (and DPMS) is what blanks the display.
    const Status suspended = x11ScreenSaver_.hold();
    if (suspended) {
        held.x11Suspended = true;
        return {};
    }
    // Its reason names both: no service, and no X server to turn to.
    return AssertionCreation{fromServices.code, 0, suspended.error().description};
}

AssertionCreation LinuxPowerAssertions::holdDisplayByService(Held& held, const QString& name) {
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
    if (held.x11Suspended) {
        x11ScreenSaver_.release();
        held.x11Suspended = false;
    }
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
