#pragma once

#include "FakeApplication.h"
#include "FakeAudioPlayback.h"
#include "FakePowerAndThermal.h"
#include "FakeProcessMonitor.h"
#include "FakeServiceManagement.h"
#include "FakeSystemSleep.h"
#include "FakeWindowBounds.h"
#include "FakeWorkspace.h"
#include "LinuxFileSystem.h"
#include "ManualClock.h"
#include "MemorySettingsStore.h"
#include "Platform.h"
#include "RecordingNotifications.h"
#include "RecordingPowerAssertions.h"
#include "RecordingStatusItem.h"
#include "ScriptedAlerts.h"
#include "ScriptedChildProcesses.h"

/// One of each fake service and the Platform bundle over them. Files are the real file system: tests give the
/// lease a path in a temporary directory.
struct FakePlatform {
    /// Alerts hold the clock's ticks and the workspace's notifications while they are open, as the real ones do.
    FakePlatform() {
        alerts.hold = &clock.modalHold();
        workspace.holdChangesWith(clock.modalHold());
        audio.holdChangesWith(clock.modalHold());
        powerSources.post = [this](std::function<void()> work) { clock.post(std::move(work)); };
    }

    MemorySettingsStore settings;
    ManualClock clock;
    RecordingPowerAssertions assertions;
    FakePowerSources powerSources;
    FakeThermalMonitor thermal;
    ScriptedChildProcesses processes;
    LinuxFileSystem files;
    FakeWorkspace workspace;
    FakeServiceManagement services;
    FakeBundleInfo bundle;
    MapTextCatalog texts;
    RecordingStatusBar statusBar;
    ScriptedAlerts alerts;
    RecordingAboutPanel aboutPanel;
    FakeUpdateFramework updates;
    FakeApplicationControl application;
    FakeProcessMonitor processMonitor;
    FakeSystemSleep systemSleep;
    RecordingNotifications notifications;
    FakeAudioPlayback audio;
    FakeWindowBounds windowBounds;

    Platform platform{settings,    clock,         clock,      assertions, powerSources, thermal,
                      processes,   files,         workspace,  services,   bundle,       texts,
                      statusBar,   alerts,        aboutPanel, updates,    application,  processMonitor,
                      systemSleep, notifications, audio,      clock,      windowBounds};
};
