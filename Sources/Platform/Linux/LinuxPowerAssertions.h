#pragma once

#include "Error.h"
#include "PowerAssertions.h"

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>

#include <chrono>
#include <map>
#include <memory>
#include <optional>

class QTimer;

/// Power assertions made of the desktop's inhibitors: the screen saver (or GNOME session manager) for the display,
/// a logind idle lock (plus the GNOME session manager's idle flag) for the system, and periodic small writes for
/// the disk, which has no lock of its own on Linux.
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

    /// $XDG_DATA_HOME (or ~/.local/share), then "quenmoor/CorvaneWebsite/disk-activity".
    static QString defaultDiskActivityPath();
    /// How often a held disk assertion touches the disk: well inside the usual spin-down and idle timeouts.
    static constexpr std::chrono::milliseconds defaultDiskInterval{std::chrono::minutes(4)};

private:
    // What one assertion holds; whatever is set is given back on release.
    struct Held {
        std::optional<uint> screenSaverCookie;
        std::optional<uint> sessionManagerCookie;
        QDBusUnixFileDescriptor logindLock;
        std::unique_ptr<QTimer> diskTimer;
    };

    // Each gives code 0, or a failure code with the system's reason.
    AssertionCreation holdDisplay(Held& held, const QString& name);
    AssertionCreation holdSystem(Held& held, const QString& name);
    AssertionCreation holdDisk(Held& held);
    void giveBack(Held& held);
    Status touchDisk();
    std::uint32_t nextIdentifier();

    QDBusConnection sessionBus_;
    QDBusConnection systemBus_;
    QString diskActivityPath_;
    std::chrono::milliseconds diskInterval_;
    std::map<std::uint32_t, Held> held_;
    std::uint32_t lastIdentifier_ = 0;
};
