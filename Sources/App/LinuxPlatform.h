#pragma once

#include "Platform.h"

#include "EmbeddedBundleInfo.h"
#ifdef CORVANE_UPDATE_FEED
#include "FeedUpdateFramework.h"
#else
#include "NoUpdateFramework.h"
#endif
#include "QtAboutPanel.h"
#include "QtAlerts.h"
#include "QtApplicationControl.h"
#include "QtClock.h"
#include "QtStatusBar.h"
#include "QtTextCatalog.h"
#include "QtTimers.h"

#include "LinuxChildProcesses.h"
#include "LinuxFileSystem.h"
#include "LinuxNotifications.h"
#include "LinuxPowerAssertions.h"
#include "LinuxPowerSources.h"
#include "LinuxProcessMonitor.h"
#include "LinuxPulseAudio.h"
#include "LinuxServiceManagement.h"
#include "LinuxSettingsStore.h"
#include "LinuxSystemSleep.h"
#include "LinuxThermalMonitor.h"
#include "LinuxTimeChanges.h"
#include "LinuxWindowBounds.h"
#include "LinuxWorkspace.h"

/// The real services of a Linux desktop, one of each, and the Platform bundle over them: what the tray application
/// hands its delegate. Made after the application object, in this order, and taken down in the reverse one.
class LinuxPlatform {
public:
    LinuxPlatform();
    LinuxPlatform(const LinuxPlatform&) = delete;
    LinuxPlatform& operator=(const LinuxPlatform&) = delete;

    /// The bundle of references to every service.
    Platform& platform() { return platform_; }

private:
    /// Gives the application's windows the display name from the bundle information before any service is made.
    struct DisplayName {
        explicit DisplayName(const BundleInfo& bundle);
    };

    EmbeddedBundleInfo bundle_;
    DisplayName displayName_{bundle_};
    LinuxSettingsStore settings_;
    QtTimers timers_;
    QtClock clock_;
    LinuxPowerAssertions assertions_;
    LinuxPowerSources powerSources_;
    LinuxThermalMonitor thermal_;
    LinuxChildProcesses processes_;
    LinuxFileSystem files_;
    LinuxWorkspace workspace_;
    LinuxServiceManagement services_;
    QtTextCatalog texts_;
    QtStatusBar statusBar_;
    QtAlerts alerts_;
    QtAboutPanel aboutPanel_;
#ifdef CORVANE_UPDATE_FEED
    FeedUpdateFramework updates_;
#else
    NoUpdateFramework updates_;
#endif
    QtApplicationControl control_;
    LinuxProcessMonitor processMonitor_;
    LinuxSystemSleep systemSleep_;
    LinuxNotifications notifications_;
    LinuxPulseAudio audio_;
    LinuxWindowBounds windowBounds_;
    LinuxTimeChanges timeChanges_;
    Platform platform_;
};
