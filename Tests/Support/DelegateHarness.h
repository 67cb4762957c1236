#pragma once

#include "AppDelegate.h"
#include "FakePlatform.h"
#include "SleepFlagDouble.h"
#include "TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

/// A delegate over the fake platform whose closed-lid controller switches a sleep-disable flag double and keeps its
/// lease in a temporary directory.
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
        // Three verification reads are enough to see a flag that never switches.
        delegate = std::make_unique<AppDelegate>(
            fake.platform, makeControllerOver(flag, fake.files, fake.clock, fake.texts, leasePath(), 3));
    }

    /// The delegate under test.
    AppDelegate& app() { return *delegate; }
    /// The status item the delegate made.
    RecordingStatusItem& item() { return *fake.statusBar.last; }
    /// Where the controller keeps its lease.
    QString leasePath() const { return directory.filePath(QStringLiteral("data/closed-lid.lease")); }
    /// Whether the lease is there.
    bool leaseExists() const { return QFile::exists(leasePath()); }
    /// When the lease last changed.
    QDateTime leaseDate() const { return fake.files.modificationDate(leasePath()).value(); }
    /// Leaves a lease as an earlier run would have, last refreshed `ageSeconds` ago by the fake clock, with the flag
    /// as that run left it.
    void leaveLease(double ageSeconds, ClosedLidPowerState flagState = ClosedLidPowerState::enabled) {
        QVERIFY(TestFiles::write(leasePath(), TestFiles::earlierLease));
        QVERIFY(TestFiles::age(leasePath(), fake.clock.now(), ageSeconds));
        flag.state = flagState;
    }
    /// Starts a manual open-ended session with closed-lid mode as given, and lets the event loop run what it queued.
    void startSession(bool closedLid) {
        fake.settings.setBool(SettingsKey::preventClosedLidSleep, closedLid);
        app().startSleepPrevention(SessionOrigin::manual, std::nullopt);
        fake.clock.runQueued();
        QVERIFY(!app().assertionIDs.isEmpty());
        QCOMPARE(leaseExists(), closedLid);
    }
    /// Forgets the commands, reads and requests recorded so far.
    void resetRecords() {
        flag.commands.clear();
        flag.reads = 0;
        fake.services.requests.clear();
        fake.powerSources.reads = 0;
        fake.thermal.reads = 0;
    }
    /// The watchdog agent's registration entry.
    FakeServiceManagement::Entry& agent() { return fake.services.entry(StandaloneWatchdogService::plistName); }
    /// The saved-session active key as written (invalid when never written).
    QVariant savedActive() const { return fake.settings.written(SettingsKey::savedSessionActive); }
    /// The saved-session end key as written (invalid when never written).
    QVariant savedEnd() const { return fake.settings.written(SettingsKey::savedSessionEnd); }
    /// Seconds from the fake clock's now until a timer fires.
    double secondsUntil(const Timer& timer) const {
        return static_cast<double>(fake.clock.now().msecsTo(timer.fireDate())) / 1000.0;
    }
    /// Seconds since 1970 of an instant, as the settings store keeps it.
    static double secondsSince1970(const QDateTime& instant) {
        return static_cast<double>(instant.toMSecsSinceEpoch()) / 1000.0;
    }

    /// The fake services the delegate runs on.
    FakePlatform fake;
    /// Holds the lease.
    QTemporaryDir directory;
    /// The sleep-disable flag the controller switches and reads.
    SleepFlagDouble flag;
    /// The delegate; reset it to see what outlives it.
    std::unique_ptr<AppDelegate> delegate;
};
