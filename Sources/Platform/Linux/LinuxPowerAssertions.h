#pragma once

#include "Error.h"
#include "LinuxX11ScreenSaver.h"
#include "ModalHold.h"
#include "PowerAssertions.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QDBusServiceWatcher;
struct InhibitService;
class QTimer;

/// Power assertions made of the desktop's inhibitors. The display: every screen saver service that runs
/// (`org.freedesktop.ScreenSaver`, xfce4-screensaver's `org.xfce.ScreenSaver`; GNOME's session manager where there is
/// neither) and xfce4-power-manager, or on an X11 desktop without a screen saver service the X server's own saver.
/// The system: a logind idle lock, plus GNOME's session manager's idle flag, whose power daemon suspends by its own
/// timer. The disk: periodic small writes, as it has no lock of its own on Linux. The
/// providers are followed on the buses: when one comes, goes or restarts, every assertion that depends on it is
/// taken again from whoever provides it now. A provider that owns its name but does not serve its inhibitor yet (a
/// program that is starting takes its name before it exports its objects) is asked again after a short while.
class LinuxPowerAssertions final : public PowerAssertions {
public:
    /// Failure codes of create(); each is non-zero.
    enum Failure : std::int32_t {
        unknownType = 1,        ///< the type names no assertion this class knows
        noBus = 2,              ///< the bus the inhibitor lives on cannot be reached
        serviceUnavailable = 3, ///< no service on the bus offers the inhibitor
        refused = 4,            ///< the service answered with an error
        diskWriteFailed = 5,    ///< the keep-alive file could not be written
    };

    /// The user's session and system buses, and the keep-alive file in the user's data directory.
    LinuxPowerAssertions();
    /// The given buses and keep-alive file, writing it every `diskInterval` while a disk assertion is held.
    LinuxPowerAssertions(QDBusConnection sessionBus, QDBusConnection systemBus, QString diskActivityPath,
                         std::chrono::milliseconds diskInterval = defaultDiskInterval);
    /// Releases every assertion still held.
    ~LinuxPowerAssertions() override;
    LinuxPowerAssertions(const LinuxPowerAssertions&) = delete;
    LinuxPowerAssertions& operator=(const LinuxPowerAssertions&) = delete;

    AssertionCreation create(const QString& type, int level, const QString& name) override;
    void release(std::uint32_t identifier) override;
    std::optional<QString> lostReason(std::uint32_t identifier) const override;
    void observeProviders(std::function<void()> changed) override;

    /// $XDG_DATA_HOME (or ~/.local/share), then "quenmoor/CorvaneWebsite/disk-activity".
    static QString defaultDiskActivityPath();
    /// How often a held disk assertion touches the disk: well inside the usual spin-down and idle timeouts.
    static constexpr std::chrono::milliseconds defaultDiskInterval{std::chrono::minutes(4)};

private:
    // A cookie of a service on the session bus, and the unique name of the connection that gave it.
    struct Cookie {
        const InhibitService* service = nullptr;
        QString owner;
        uint value = 0;
    };

    // What one assertion holds; whatever is set is given back on release.
    struct Held {
        QString type;
        QString name;
        // Set while the assertion holds nothing because its providers went away.
        std::optional<QString> lost;
        bool x11Suspended = false;
        // The cookies of the session bus's services, in the order they were taken.
        std::vector<Cookie> cookies;
        QDBusUnixFileDescriptor logindLock;
        std::unique_ptr<QTimer> diskTimer;
    };

    // Takes what `held.type` needs; code 0, or a failure code with the reason.
    AssertionCreation hold(Held& held);
    // Each gives code 0, or a failure code with the system's reason.
    AssertionCreation holdDisplay(Held& held);
    AssertionCreation holdSystem(Held& held);
    // Takes a cookie from `service`.
    AssertionCreation inhibit(Held& held, const InhibitService& service);
    AssertionCreation holdDisk(Held& held);
    void giveBack(Held& held);
    // A provider's owner changed: what it held is gone with the old owner, and each assertion depending on it is
    // taken again.
    void providerChanged(const QString& service);
    // Asks the providers that did not serve yet again after the current delay, while anything is held.
    void askAgainLater();
    void askAgain();
    void watchProviders();
    Status touchDisk();
    std::uint32_t nextIdentifier();

    QDBusConnection sessionBus_;
    QDBusConnection systemBus_;
    QString diskActivityPath_;
    std::chrono::milliseconds diskInterval_;
    std::map<std::uint32_t, Held> held_;
    std::uint32_t lastIdentifier_ = 0;
    LinuxX11ScreenSaver x11ScreenSaver_;
    // Bus names whose owner had no inhibitor to call yet, and when they are asked again: the delay doubles from
    // the first to the last, then they are left until their owner changes again.
    std::set<QString> notServing_;
    static constexpr std::chrono::milliseconds firstAskAgain{250};
    static constexpr std::chrono::milliseconds lastAskAgain{8000};
    std::chrono::milliseconds askAgainDelay_ = firstAskAgain;
    std::unique_ptr<QTimer> askAgainTimer_;
    std::unique_ptr<QDBusServiceWatcher> sessionWatcher_;
    std::unique_ptr<QDBusServiceWatcher> systemWatcher_;
    std::function<void()> providersChanged_;
    std::unique_ptr<ModalHold::Source> providerNews_;
    std::unique_ptr<QObject> context_;
};
