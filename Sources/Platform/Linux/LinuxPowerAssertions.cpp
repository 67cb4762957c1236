#include "LinuxPowerAssertions.h"

#include "LinuxFileSystem.h"
#include "LinuxInhibitServices.h"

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

const QString logindService = QStringLiteral("org.freedesktop.login1");
const QString logindPath = QStringLiteral("/org/freedesktop/login1");
const QString logindInterface = QStringLiteral("org.freedesktop.login1.Manager");

// Sessions start from the main thread; an unresponsive daemon must not hang the menu for long.
constexpr int callTimeoutMs = 5000;

QString reasonFor(const QString& type) {
    if (type == displayType)
        return QStringLiteral("Keeping the display awake");
    return QStringLiteral("Keeping the computer awake");
}

// Whether a failed call reached an owner of the name that has no such object or method (yet): a program that is
// starting owns its name before it exports its objects.
bool notServingYet(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    return name == QLatin1String("org.freedesktop.DBus.Error.UnknownObject") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownMethod") ||
           name == QLatin1String("org.freedesktop.DBus.Error.UnknownInterface");
}

// Maps a failed call to a failure code (the service is missing, or it is there and said no) and the service's or
// the bus's own message.
AssertionCreation failureOf(const QDBusMessage& reply) {
    const QString name = reply.errorName();
    const bool missing = name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                         name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") || notServingYet(reply) ||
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

// An error from a service that is there outranks a missing one: it says more about why nothing holds. A success
// is no failure at all.
AssertionCreation worse(AssertionCreation first, AssertionCreation second) {
    if (first.code != LinuxPowerAssertions::refused && second.code == LinuxPowerAssertions::refused)
        return second;
    return first;
}

// Whether an assertion of `type` takes anything from the service of the bus name `service`. The display also
// turns to the X server's saver when the screen savers go, so it follows every service on the session bus.
bool dependsOn(const QString& type, const QString& service) {
    if (type == displayType)
        return service != logindService;
    if (type == systemType)
        return service == logindService || service == InhibitServices::sessionManagerIdle.name;
    return false;
}

} // namespace

LinuxPowerAssertions::LinuxPowerAssertions()
    : LinuxPowerAssertions(QDBusConnection::sessionBus(), QDBusConnection::systemBus(), defaultDiskActivityPath()) {}

LinuxPowerAssertions::LinuxPowerAssertions(QDBusConnection sessionBus, QDBusConnection systemBus,
                                           QString diskActivityPath, std::chrono::milliseconds diskInterval)
    : sessionBus_(std::move(sessionBus)), systemBus_(std::move(systemBus)),
      diskActivityPath_(std::move(diskActivityPath)), diskInterval_(diskInterval),
      askAgainTimer_(std::make_unique<QTimer>()), context_(std::make_unique<QObject>()) {
    askAgainTimer_->setSingleShot(true);
    QObject::connect(askAgainTimer_.get(), &QTimer::timeout, context_.get(), [this] { askAgain(); });
    watchProviders();
}

LinuxPowerAssertions::~LinuxPowerAssertions() {
    for (auto& [identifier, held] : held_)
        giveBack(held);
}

void LinuxPowerAssertions::watchProviders() {
    const auto follow = [this](QDBusServiceWatcher* watcher) {
        QObject::connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, context_.get(),
                         [this](const QString& service) {
                             providerChanged(service);
                             askAgainLater();
                         });
    };
    if (sessionBus_.isConnected()) {
        sessionWatcher_ = std::make_unique<QDBusServiceWatcher>();
        sessionWatcher_->setConnection(sessionBus_);
        sessionWatcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
        sessionWatcher_->setWatchedServices({InhibitServices::screenSaver.name, InhibitServices::xfceScreenSaver.name,
                                             InhibitServices::xfcePowerManager.name,
                                             InhibitServices::sessionManagerIdle.name});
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
        if (!dependsOn(held.type, service))
            continue;
        // Taken again from scratch, so that whoever provides it now holds it (a screen saver that came back takes
        // over from the X server's own saver). Each cookie goes back to the very connection that gave it, which a
        // new owner is not: when the news of an owner's going comes late, the cookie its successor gave meanwhile
        // is given back too, and a cookie of an owner that is gone costs one failed call.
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

void LinuxPowerAssertions::askAgainLater() {
    if (notServing_.empty() || held_.empty()) {
        notServing_.clear();
        askAgainTimer_->stop();
        askAgainDelay_ = firstAskAgain;
        return;
    }
    if (!askAgainTimer_->isActive())
        askAgainTimer_->start(askAgainDelay_);
}

void LinuxPowerAssertions::askAgain() {
    const std::set<QString> services = std::exchange(notServing_, {});
    for (const QString& service : services)
        providerChanged(service);
    askAgainDelay_ *= 2;
    // One that still serves nothing is left be: it is asked again when its owner changes.
    if (askAgainDelay_ > lastAskAgain)
        notServing_.clear();
    askAgainLater();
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
    askAgainLater();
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
        return holdDisplay(held);
    if (held.type == systemType)
        return holdSystem(held);
    if (held.type == diskType)
        return holdDisk(held);
    return AssertionCreation{unknownType, 0, {}};
}

AssertionCreation LinuxPowerAssertions::holdDisplay(Held& held) {
    AssertionCreation failure = unreachable(sessionBus_);
    bool saverRuns = false;
    if (sessionBus_.isConnected()) {
        failure = AssertionCreation{serviceUnavailable, 0,
                                    QCoreApplication::translate("Corvane", "error.assertion.noService")};
        // Each screen saver that runs blanks by its own clock, so each one is asked.
        for (const InhibitService* saver : {&InhibitServices::screenSaver, &InhibitServices::xfceScreenSaver})
            failure = worse(failure, inhibit(held, *saver));
        // GNOME offers neither; its shell blanks an idle session unless the session manager's idle flag is set.
        if (held.cookies.empty())
            failure = worse(failure, inhibit(held, InhibitServices::sessionManagerIdle));
        saverRuns = !held.cookies.empty() || failure.code == refused;
        // xfce4-power-manager turns the screen off through DPMS and the X server's blanking, beside any saver. Only
        // the display asks it: 4.18 crashes when one connection gives back a second cookie, and its inhibitor would
        // keep the screen on for a session that holds idle sleep alone.
        failure = worse(failure, inhibit(held, InhibitServices::xfcePowerManager));
    }
    // With no screen saver service, the X server's own saver (and DPMS) is what blanks the display. Where one runs,
    // it either took the hold or said no; suspending the X server's saver would not stop it (xfce4-screensaver and
    // xscreensaver read the idle time themselves), so the display would only look held.
    if (!saverRuns) {
        const Status suspended = x11ScreenSaver_.hold();
        held.x11Suspended = bool(suspended);
        // Its reason names both: no service, and no X server to turn to.
        if (!suspended && failure.code != refused)
            failure.reason = suspended.error().description;
    }
    if (!held.cookies.empty() || held.x11Suspended)
        return {};
    return failure;
}

AssertionCreation LinuxPowerAssertions::holdSystem(Held& held) {
    AssertionCreation failure = unreachable(systemBus_);
    if (systemBus_.isConnected()) {
        if (!(systemBus_.connectionCapabilities() & QDBusConnection::UnixFileDescriptorPassing)) {
            // Not a message of the system's: the bus connection itself lacks what logind's lock needs.
            failure = AssertionCreation{serviceUnavailable, 0, {}};
        } else {
            QDBusMessage inhibit =
                QDBusMessage::createMethodCall(logindService, logindPath, logindInterface, QStringLiteral("Inhibit"));
            inhibit << QStringLiteral("idle") << held.name << reasonFor(systemType) << QStringLiteral("block");
            const QDBusMessage reply = systemBus_.call(inhibit, QDBus::Block, callTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                held.logindLock = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
            failure = held.logindLock.isValid() ? AssertionCreation{} : failureOf(reply);
        }
    }

    // GNOME's power daemon suspends an idle session by its own rules, which follow the session manager's flags.
    failure = worse(failure, sessionBus_.isConnected() ? inhibit(held, InhibitServices::sessionManagerIdle)
                                                       : unreachable(sessionBus_));

    if (held.logindLock.isValid() || !held.cookies.empty())
        return {};
    return failure;
}

AssertionCreation LinuxPowerAssertions::inhibit(Held& held, const InhibitService& service) {
    const QDBusMessage reply = inhibitAt(sessionBus_, service, held.name, reasonFor(held.type), callTimeoutMs);
    const std::optional<uint> cookie = cookieOf(reply);
    if (!cookie) {
        if (notServingYet(reply))
            notServing_.insert(service.name);
        return failureOf(reply);
    }
    held.cookies.push_back(Cookie{&service, reply.service(), *cookie});
    return {};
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
    if (sessionBus_.isConnected())
        for (const Cookie& cookie : held.cookies)
            uninhibitAt(sessionBus_, *cookie.service, cookie.owner, cookie.value, callTimeoutMs);
    held.cookies.clear();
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
