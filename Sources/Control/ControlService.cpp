#include "ControlService.h"

#include "AppDelegate.h"
#include "ControlNames.h"
#include "TextCatalog.h"
#include "corvanewebsite1adaptor.h"

#include <QDBusMessage>
#include <QPointer>

namespace {

// What the tray icon shows, as the properties a panel of the application's own reads.
QVariantMap trayLook(const AppDelegate& delegate) {
    const StatusLook look = delegate.statusLook();
    return {{QStringLiteral("Symbol"), look.image.symbolName},
            {QStringLiteral("Label"), look.title.trimmed()},
            {QStringLiteral("ToolTip"), look.toolTip}};
}

} // namespace

ControlService::ControlService(AppDelegate& delegate, const TextCatalog& texts, Delivery deliver, Busy busy)
    : delegate_(delegate), texts_(texts), deliver_(std::move(deliver)), busy_(std::move(busy)), bus_(QString()),
      published_(ControlStatus::of(delegate)), publishedLook_(trayLook(delegate)) {
    // The adaptor is a child of this object and answers for it on the bus.
    new CorvaneWebsite1Adaptor(this);
    delegate_.observeSessionState([this] { sessionStateChanged(); });
}

ControlService::~ControlService() {
    delegate_.observeSessionState({});
    if (bus_.isConnected())
        bus_.unregisterObject(ControlNames::path);
}

bool ControlService::publish(QDBusConnection bus) {
    if (!bus.registerObject(ControlNames::path, this, QDBusConnection::ExportAdaptors))
        return false;
    bus_ = bus;
    return true;
}

bool ControlService::active() const {
    return ControlStatus::of(delegate_).active;
}

qlonglong ControlService::endTime() const {
    return ControlStatus::of(delegate_).endTime;
}

QString ControlService::origin() const {
    return ControlStatus::of(delegate_).origin;
}

bool ControlService::closedLid() const {
    return ControlStatus::of(delegate_).closedLid;
}

QString ControlService::notice() const {
    return ControlStatus::of(delegate_).notice;
}

qlonglong ControlService::processId() const {
    return ControlStatus::of(delegate_).pid;
}

QString ControlService::process() const {
    return ControlStatus::of(delegate_).process;
}

QStringList ControlService::held() const {
    return ControlStatus::of(delegate_).held;
}

QVariantMap ControlService::missing() const {
    return ControlStatus::of(delegate_).missingProperty();
}

QString ControlService::symbol() const {
    return trayLook(delegate_).value(QStringLiteral("Symbol")).toString();
}

QString ControlService::label() const {
    return trayLook(delegate_).value(QStringLiteral("Label")).toString();
}

QString ControlService::toolTip() const {
    return trayLook(delegate_).value(QStringLiteral("ToolTip")).toString();
}

void ControlService::sessionStateChanged() {
    // Called at every refresh of the status item, the countdown's included: only real changes are signalled.
    const ControlStatus now = ControlStatus::of(delegate_);
    const QStringList changed = now.changedSince(published_);
    published_ = now;
    QVariantMap values;
    const QVariantMap all = now.properties();
    for (const QString& name : changed)
        values.insert(name, all.value(name));
    // The time left beside the symbol changes once a minute, not at every tick of the countdown.
    const QVariantMap look = trayLook(delegate_);
    for (auto it = look.cbegin(); it != look.cend(); ++it) {
        if (publishedLook_.value(it.key()) != it.value())
            values.insert(it.key(), it.value());
    }
    publishedLook_ = look;
    if (values.isEmpty() || !bus_.isConnected())
        return;
    QDBusMessage signal = QDBusMessage::createSignal(
        ControlNames::path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"));
    signal << ControlNames::interface << values << QStringList();
    bus_.send(signal);
}

void ControlService::Start(qlonglong seconds) {
    perform([this, seconds]() -> std::optional<Failure> {
        delegate_.startSleepPrevention(SessionOrigin::manual,
                                       seconds > 0 ? std::optional<qint64>(seconds) : std::nullopt, Requester::outside);
        if (delegate_.assertionIDs.isEmpty())
            return Failure{ControlNames::startFailedError, texts_.text(QStringLiteral("control.error.startFailed"))};
        // Kinds the session lacks are no failure of the call: the caller reads them from the Missing property.
        return std::nullopt;
    });
}

void ControlService::Stop() {
    perform([this]() -> std::optional<Failure> {
        delegate_.stop();
        return std::nullopt;
    });
}

void ControlService::Extend() {
    perform([this]() -> std::optional<Failure> {
        if (delegate_.assertionIDs.isEmpty() || !delegate_.endDate)
            return Failure{ControlNames::notTimedError, texts_.text(QStringLiteral("control.error.notTimed"))};
        delegate_.extendThirtyMinutes();
        return std::nullopt;
    });
}

void ControlService::ShowSettings() {
    perform([this]() -> std::optional<Failure> {
        delegate_.showPreferences();
        return std::nullopt;
    });
}

void ControlService::StartWhileProcess(uint pid) {
    perform([this, pid]() -> std::optional<Failure> {
        const Status started = delegate_.startSleepPreventionWhileProcess(pid);
        if (started)
            return std::nullopt;
        const bool noProcess = started.error().domain == QLatin1String("posix");
        return Failure{noProcess ? ControlNames::noSuchProcessError : ControlNames::startFailedError,
                       started.error().description};
    });
}

void ControlService::ShowCustomDuration() {
    perform([this]() -> std::optional<Failure> {
        // The dialog opens after the answer: the caller never waits on what the user types, which starts the
        // session as a choice in the menu does. A dialog that opened meanwhile keeps this one closed.
        const QPointer<ControlService> alive(this);
        deliver_([alive] {
            if (alive && !(alive->busy_ && alive->busy_()))
                alive->delegate_.startCustomDuration();
        });
        return std::nullopt;
    });
}

void ControlService::Quit() {
    // As the menu's Quit and SIGTERM: an open dialog does not hold it, it is closed as if cancelled. The reply goes
    // out when this returns, before the delivered work ends the event loop.
    const QPointer<ControlService> alive(this);
    deliver_([alive] {
        if (alive)
            alive->delegate_.quit();
    });
}

void ControlService::perform(Operation operation) {
    if (!calledFromDBus()) {
        deliver_([operation] { (void)operation(); });
        return;
    }
    // The answer waits for the work, which waits for its turn on the main thread. A dialog of ours holds the
    // main thread's work until it is dismissed, which may be never: the caller hears so at once, and nothing of
    // the request is kept to run after it was answered.
    setDelayedReply(true);
    const QDBusMessage request = message();
    QDBusConnection bus = connection();
    const auto refused = [this, request, bus] {
        bus.send(request.createErrorReply(ControlNames::busyError, texts_.text(QStringLiteral("control.error.busy"))));
    };
    if (busy_ && busy_()) {
        refused();
        return;
    }
    const QPointer<ControlService> alive(this);
    deliver_([alive, operation, request, bus, refused]() mutable {
        if (!alive)
            return;
        if (alive->busy_ && alive->busy_()) {
            refused();
            return;
        }
        const std::optional<Failure> failure = operation();
        bus.send(failure ? request.createErrorReply(failure->name, failure->message) : request.createReply());
    });
}
