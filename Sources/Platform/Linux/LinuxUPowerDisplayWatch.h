#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QVariantMap>

#include <functional>
#include <optional>

class QDBusPendingCallWatcher;

/// UPower's display device (all system batteries combined) followed through its PropertiesChanged signal: one
/// asynchronous read when the watch starts, then the values the signals carry. Nothing here waits for the bus.
class LinuxUPowerDisplayWatch final : public QObject {
    Q_OBJECT
public:
    /// Listens on `systemBus` and starts the first read; `changed` runs when that read has answered (or failed)
    /// and after every change of the device's properties.
    LinuxUPowerDisplayWatch(QDBusConnection systemBus, std::function<void()> changed);
    /// Stops listening; an answer still on its way is dropped.
    ~LinuxUPowerDisplayWatch() override;
    LinuxUPowerDisplayWatch(const LinuxUPowerDisplayWatch&) = delete;
    LinuxUPowerDisplayWatch& operator=(const LinuxUPowerDisplayWatch&) = delete;

    /// The device's properties as last read or announced, plain values by name; nothing until the first read has
    /// answered, or when UPower did not answer it.
    const std::optional<QVariantMap>& properties() const { return properties_; }
    /// True once the first read has answered or failed.
    bool settled() const { return settled_; }
    /// Announces nothing from now on.
    void silence() { changed_ = nullptr; }

private slots:
    void propertiesChanged(const QDBusMessage& message);

private:
    void read();
    void readFinished(QDBusPendingCallWatcher* call);
    void announce();

    QDBusConnection bus_;
    std::function<void()> changed_;
    std::optional<QVariantMap> properties_;
    bool settled_ = false;
    bool connected_ = false;
    QDBusPendingCallWatcher* pending_ = nullptr;
};
