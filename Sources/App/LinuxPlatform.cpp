/*
 * Builds the Linux platform: the bundle information and the windows' display name come first, then
 * each service in declaration order, and last the Platform bundle of references to them.
 */
#include "LinuxPlatform.h"

#include "ApplicationIdentity.h"

#include <QGuiApplication>

LinuxPlatform::DisplayName::DisplayName(const BundleInfo& bundle) {
    const QString name = bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleDisplayName")).toString();
    if (!name.isEmpty())
        QGuiApplication::setApplicationDisplayName(name);
}

// Members are built in declaration order, not list order; platform_ is declared last, so every
// service it refers to already exists.
LinuxPlatform::LinuxPlatform()
    : settings_(LinuxSettingsStore::defaultFilePath()), services_(makeServiceManagement()),
#ifdef CORVANE_UPDATE_FEED
      updates_(bundle_, texts_),
#endif
      platform_{settings_,    timers_,        clock_,      assertions_,   powerSources_, thermal_,
                processes_,   files_,         workspace_,  services_,     bundle_,       texts_,
                statusBar_,   alerts_,        aboutPanel_, updates_,      control_,      processMonitor_,
                systemSleep_, notifications_, audio_,      windowBounds_, timeChanges_} {
}
