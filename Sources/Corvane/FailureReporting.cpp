// Who hears of a failure, and what a running session holds and lacks.

#include "AppDelegate.h"

namespace {

QString failureKey(const QString& kind, const Error& error) {
    return kind + QLatin1Char('\n') + error.description + QLatin1Char('\n') + error.informativeText;
}

QString missingLineKey(const QString& type) {
    if (type == AssertionType::preventUserIdleDisplaySleep)
        return QStringLiteral("state.missing.display");
    if (type == AssertionType::preventDiskIdle)
        return QStringLiteral("state.missing.disk");
    return QStringLiteral("state.missing.idle");
}

} // namespace

void AppDelegate::reportFailure(Requester requester, const QString& kind, const Error& error) {
    if (requester == Requester::outside)
        return;
    // The same failure every 30 seconds from the automation would say nothing new; the user who clicks has just
    // asked, and hears why every time.
    const bool shown = shownFailures_.contains(failureKey(kind, error));
    shownFailures_.insert(failureKey(kind, error));
    if (requester == Requester::user)
        platform_.alerts.presentError(error);
    else if (!shown)
        platform_.notifications.notify(error.description, error.informativeText);
}

void AppDelegate::failureCleared(const QString& kind) {
    const QString prefix = kind + QLatin1Char('\n');
    shownFailures_.removeIf([&prefix](const QString& key) { return key.startsWith(prefix); });
}

QStringList AppDelegate::heldKinds() const {
    QStringList kinds;
    for (const std::uint32_t identifier : assertionIDs) {
        if (!platform_.assertions.lostReason(identifier))
            kinds.append(heldTypes_.value(identifier));
    }
    return kinds;
}

QList<MissingKind> AppDelegate::missingKinds() const {
    if (assertionIDs.isEmpty())
        return {};
    QList<MissingKind> missing = creationFailures_;
    for (const std::uint32_t identifier : assertionIDs) {
        if (const std::optional<QString> reason = platform_.assertions.lostReason(identifier))
            missing.append(MissingKind{heldTypes_.value(identifier), *reason});
    }
    return missing;
}

QString AppDelegate::missingKindLine(const MissingKind& kind) const {
    return platform_.texts.format(missingLineKey(kind.type), kind.reason);
}

QStringList AppDelegate::missingKindLines() const {
    QStringList lines;
    for (const MissingKind& kind : missingKinds())
        lines.append(missingKindLine(kind));
    return lines;
}

void AppDelegate::providersChanged() {
    // A provider that went away mid-session is news nobody asked for: a notification, once per cause. A kind held
    // again will be shown again should it be lost again.
    for (const std::uint32_t identifier : std::as_const(assertionIDs)) {
        const QString type = heldTypes_.value(identifier);
        const std::optional<QString> reason = platform_.assertions.lostReason(identifier);
        if (!reason) {
            failureCleared(type);
            continue;
        }
        reportFailure(Requester::unattended, type,
                      Error{QStringLiteral("Corvane.PowerAssertion"), 0,
                            platform_.texts.format(QStringLiteral("error.assertion.lost"), applicationName()),
                            missingKindLine(MissingKind{type, *reason})});
    }
    rebuildMenu();
}
