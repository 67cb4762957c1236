/*
 * Subscribes to the bus's local Disconnected signal and, on its first delivery, runs the stored
 * callback.
 */
#include "BusLossWatch.h"

#include <utility>

BusLossWatch::BusLossWatch(const QDBusConnection& bus, std::function<void()> lost) : lost_(std::move(lost)) {
    if (!bus.isConnected())
        return;
    QDBusConnection(bus).connect(QString(), QStringLiteral("/org/freedesktop/DBus/Local"),
                                 QStringLiteral("org.freedesktop.DBus.Local"), QStringLiteral("Disconnected"), this,
                                 SLOT(disconnected()));
}

void BusLossWatch::disconnected() {
    // Emptying lost_ before the call makes any later delivery do nothing.
    if (const std::function<void()> lost = std::exchange(lost_, {}))
        lost();
}
