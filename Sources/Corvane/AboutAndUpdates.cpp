#include "AppDelegate.h"

void AppDelegate::showAbout() {
    const QVariant version = platform_.bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
    AboutPanelOptions options;
    options.applicationName = applicationName();
    options.applicationVersion = version.typeId() == QMetaType::QString ? version.toString() : QString();
    options.credits = platform_.texts.text(QStringLiteral("about.credits"));
    platform_.aboutPanel.show(options);
    platform_.application.activateIgnoringOtherApps();
}

void AppDelegate::checkForUpdates() {
    if (updaterController)
        updaterController->checkForUpdates();
}
