/*
 * Forwards each dbusmenu call to the exporter and turns its answer into the D-Bus reply; a refusal
 * becomes a named error reply with an empty value. Layout changes are re-emitted as the protocol's
 * LayoutUpdated signal. A host that opens a menu is watched on the bus, and the exporter is told
 * it is gone when its name loses its owner or had none when the watch began.
 */
#include "QtDBusMenuAdaptor.h"

#include "QtDBusMenuExporter.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QGuiApplication>

QtDBusMenuAdaptor::QtDBusMenuAdaptor(QtDBusMenuExporter* exporter)
    : QDBusAbstractAdaptor(exporter), exporter_(exporter) {
    connect(exporter, &QtDBusMenuExporter::layoutUpdated, this, &QtDBusMenuAdaptor::LayoutUpdated);
    connect(exporter, &QtDBusMenuExporter::hostOpened, this, &QtDBusMenuAdaptor::watchHost);
    hosts_.setWatchMode(QDBusServiceWatcher::WatchForUnregistration);
    connect(&hosts_, &QDBusServiceWatcher::serviceUnregistered, this, [this](const QString& host) {
        // The watch is removed first, so the same name can be watched again if it opens the menu
        // later.
        hosts_.removeWatchedService(host);
        exporter_->hostGone(host);
    });
}

QString QtDBusMenuAdaptor::textDirection() const {
    return QGuiApplication::layoutDirection() == Qt::RightToLeft ? QStringLiteral("rtl") : QStringLiteral("ltr");
}

template <typename T> T QtDBusMenuAdaptor::answered(std::variant<T, DBusMenuRefusal> answer) {
    if (const auto* refusal = std::get_if<DBusMenuRefusal>(&answer)) {
        // Only a call that came over D-Bus has a message to reply to; a direct call just gets the
        // empty value.
        if (exporter_->calledFromDBus())
            exporter_->sendErrorReply(refusal->name, refusal->message);
        return T();
    }
    return std::get<T>(std::move(answer));
}

QString QtDBusMenuAdaptor::caller() const {
    // An empty caller marks a call that was not made over D-Bus.
    return exporter_->calledFromDBus() ? exporter_->message().service() : QString();
}

void QtDBusMenuAdaptor::watchHost(const QString& host) {
    // Only calls over D-Bus name a host, and a host already watched is not watched twice.
    if (host.isEmpty() || !exporter_->calledFromDBus() || hosts_.watchedServices().contains(host))
        return;
    const QDBusConnection bus = exporter_->connection();
    hosts_.setConnection(bus);
    hosts_.addWatchedService(host);
    // A host that left before the watch began is not announced: it is asked after.
    auto* pending = new QDBusPendingCallWatcher(bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), host), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this, pending, host] {
        pending->deleteLater();
        const QDBusPendingReply<bool> present = *pending;
        if (present.isValid() && !present.value()) {
            hosts_.removeWatchedService(host);
            exporter_->hostGone(host);
        }
    });
}

uint QtDBusMenuAdaptor::GetLayout(int parentId, int recursionDepth, const QStringList& propertyNames,
                                  DBusMenuLayoutItem& layout) {
    layout = answered(exporter_->layout(parentId, recursionDepth, propertyNames));
    // The revision is returned even when the layout was refused, in which case the layout is an
    // empty item.
    return exporter_->revision();
}

QList<DBusMenuItemProperties> QtDBusMenuAdaptor::GetGroupProperties(const QList<int>& ids,
                                                                    const QStringList& propertyNames) {
    return answered(exporter_->properties(ids, propertyNames));
}

QDBusVariant QtDBusMenuAdaptor::GetProperty(int id, const QString& name) {
    return QDBusVariant(answered(exporter_->property(id, name)));
}

void QtDBusMenuAdaptor::Event(int id, const QString& eventId, const QDBusVariant&, uint) {
    answered(exporter_->event(id, eventId, caller()));
}

QList<int> QtDBusMenuAdaptor::EventGroup(const QList<DBusMenuEvent>& events) {
    return answered(exporter_->events(events, caller()));
}

bool QtDBusMenuAdaptor::AboutToShow(int id) {
    return answered(exporter_->aboutToShow(id));
}

QList<int> QtDBusMenuAdaptor::AboutToShowGroup(const QList<int>& ids, QList<int>& idErrors) {
    const DBusMenuShowAnswer answer = answered(exporter_->aboutToShowGroup(ids));
    idErrors = answer.idErrors;
    return answer.updatesNeeded;
}
