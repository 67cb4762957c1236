#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
#include <QString>

#include <functional>

/// The systemd user manager's announcements of application units ("app-*.scope", "app-*.service"): after
/// Subscribe, its UnitNew and UnitRemoved signals say when an application's scope comes and goes.
class LinuxAppUnitWatch final : public QObject {
    Q_OBJECT
public:
    /// Watches the user manager on `sessionBus`; `changed` runs for each new or removed application unit.
    LinuxAppUnitWatch(QDBusConnection sessionBus, std::function<void()> changed);
    /// Stops listening; the manager ends the subscription itself when the connection closes.
    ~LinuxAppUnitWatch() override;

    /// Subscribes; false when no user manager answers, and then nothing is announced.
    bool start();

private slots:
    void unitSignal(const QDBusMessage& message);

private:
    void disconnectSignals();

    QDBusConnection bus_;
    std::function<void()> changed_;
    bool subscribed_ = false;
};
