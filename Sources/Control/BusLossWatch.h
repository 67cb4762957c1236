#pragma once

#include <QDBusConnection>
#include <QObject>

#include <functional>

/// Hears a bus connection end (the bus daemon stopped, or dropped this process), once. libdbus says so with the
/// local signal org.freedesktop.DBus.Local.Disconnected, which Qt delivers like any other signal; QDBusConnection
/// itself has no signal for it.
class BusLossWatch final : public QObject {
    Q_OBJECT
public:
    /// Calls `lost` once when `bus` is lost; nothing if it is not connected now.
    BusLossWatch(const QDBusConnection& bus, std::function<void()> lost);

private slots:
    void disconnected();

private:
    std::function<void()> lost_;
};
