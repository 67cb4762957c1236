#pragma once

#include "AppDelegate.h"
#include "FakePlatform.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

/// A delegate over the fake platform with a closed-lid controller whose command and flag are scripted and whose
/// lease lives in a temporary directory.
struct DelegateHarness {
    /// Registers the default settings unless told not to, as the launch would.
    explicit DelegateHarness(bool registerDefaults = true) {
        fake.texts.texts = {
            {QStringLiteral("state.on.remaining"), QStringLiteral("On, %1 left")},
            {QStringLiteral("menu.about"), QStringLiteral("About %1")},
            {QStringLiteral("error.assertion"), QStringLiteral("%1 could not keep the computer awake.")},
            {QStringLiteral("error.closedLid.command"), QStringLiteral("Command failed: %1")},
            {QStringLiteral("error.closedLid.external"), QStringLiteral("Sleep is already disabled elsewhere.")},
            {QStringLiteral("error.closedLid.verify"), QStringLiteral("The sleep setting did not change.")},
        };
        if (registerDefaults)
            fake.settings.registerDefaults(SleepSettings::defaultValues());
        delegate = std::make_unique<AppDelegate>(fake.platform, makeController());
    }

    /// A controller that switches `flag` (or fails with `commandFailure`) and reads it back.
    StandalonePowerController makeController() {
        return StandalonePowerController(
            fake.files, fake.clock, fake.texts, fake.application.pid, leasePath(),
            [this](bool enabled) -> Status {
                commands.append(enabled ? QStringLiteral("set") : QStringLiteral("clear"));
                if (commandFailure)
                    return *commandFailure;
                flag = enabled ? ClosedLidPowerState::enabled : ClosedLidPowerState::disabled;
                return {};
            },
            [this] {
                ++flagReads;
                return flag;
            },
            3, [] {});
    }

    AppDelegate& app() { return *delegate; }
    RecordingStatusItem& item() { return *fake.statusBar.last; }
    QString leasePath() const { return directory.filePath(QStringLiteral("data/closed-lid.lease")); }
    bool leaseExists() const { return QFile::exists(leasePath()); }
    /// Leaves a lease as an earlier run would have, last refreshed `ageSeconds` ago.
    void leaveLease(double ageSeconds) {
        QDir().mkpath(directory.filePath(QStringLiteral("data")));
        QFile file(leasePath());
        file.open(QIODevice::WriteOnly);
        file.write("pid=1\nstarted=0.0\n");
        file.close();
        const QDateTime modified = fake.clock.now().addMSecs(static_cast<qint64>(-ageSeconds * 1000.0));
        file.open(QIODevice::ReadWrite);
        file.setFileTime(modified, QFileDevice::FileModificationTime);
        file.close();
    }
    /// The watchdog agent's registration entry.
    FakeServiceManagement::Entry& agent() { return fake.services.entry(StandaloneWatchdogService::plistName); }
    /// The saved-session keys as written (invalid when never written).
    QVariant savedActive() const { return fake.settings.written(SettingsKey::savedSessionActive); }
    QVariant savedEnd() const { return fake.settings.written(SettingsKey::savedSessionEnd); }
    /// Seconds since 1970 of an instant, as the settings store keeps it.
    static double secondsSince1970(const QDateTime& instant) {
        return static_cast<double>(instant.toMSecsSinceEpoch()) / 1000.0;
    }

    FakePlatform fake;
    QTemporaryDir directory;
    ClosedLidPowerState flag = ClosedLidPowerState::disabled;
    std::optional<Error> commandFailure;
    QStringList commands;
    int flagReads = 0;
    std::unique_ptr<AppDelegate> delegate;
};
