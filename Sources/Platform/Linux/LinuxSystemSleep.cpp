#include "LinuxSystemSleep.h"

LinuxSystemSleep::LinuxSystemSleep() : LinuxSystemSleep(QDBusConnection::systemBus()) {}

LinuxSystemSleep::LinuxSystemSleep(QDBusConnection systemBus) : bus_(std::move(systemBus)) {}

void LinuxSystemSleep::observeWake(std::function<void()> handler) {
    wakeHandlers_.push_back(std::move(handler));
    if (subscribed_)
        return;
    // Without a system bus or logind there is no announcement; the timers still catch up at their next tick.
    subscribed_ = bus_.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                               QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                               this, SLOT(prepareForSleep(bool)));
}

void LinuxSystemSleep::prepareForSleep(bool sleeping) {
    if (sleeping)
        return;
    wakes_.deliver([this] {
        const std::vector<std::function<void()>> handlers = wakeHandlers_;
        for (const auto& handler : handlers)
            handler();
    });
}
