#pragma once

#include "ModalHold.h"
#include "SystemSleep.h"

#include <QDBusConnection>
#include <QObject>

#include <vector>

/// Suspend and resume as logind announces them with its PrepareForSleep signal on the system bus.
class LinuxSystemSleep final : public QObject, public SystemSleep {
    Q_OBJECT

public:
    /// Listens on the system bus.
    LinuxSystemSleep();
    /// Listens on `systemBus` (tests pass a private bus).
    explicit LinuxSystemSleep(QDBusConnection systemBus);
    /// Subscribes to PrepareForSleep on first use; `handler` runs for every PrepareForSleep(false).
    void observeWake(std::function<void()> handler) override;

private slots:
    void prepareForSleep(bool sleeping);

private:
    QDBusConnection bus_;
    bool subscribed_ = false;
    std::vector<std::function<void()>> wakeHandlers_;
    // A wake announced while a dialog is open is handled after it closes.
    ModalHold::Source wakes_;
};
