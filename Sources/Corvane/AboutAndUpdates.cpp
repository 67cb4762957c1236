/*
 * Opens the about panel with text taken from the bundle's info dictionary and the text catalog,
 * and passes a user's update check to the updater controller when one exists.
 */
#include "AppDelegate.h"

void AppDelegate::showAbout() {
    const QVariant version = platform_.bundle.objectForInfoDictionaryKey(QStringLiteral("CFBundleShortVersionString"));
    AboutPanelOptions options;
    options.applicationName = applicationName();
    // A version key that is missing or not a string leaves the version empty instead of showing a
    // non-text value.
    options.applicationVersion = version.typeId() == QMetaType::QString ? version.toString() : QString();
    options.credits = platform_.texts.text(QStringLiteral("about.credits"));
    const auto infoText = [this](const QString& key) {
        const QVariant value = platform_.bundle.objectForInfoDictionaryKey(key);
        return value.typeId() == QMetaType::QString ? value.toString() : QString();
    };
    if (const QString year = infoText(QStringLiteral("CorvaneCopyrightYear")); !year.isEmpty())
        options.copyright = platform_.texts.format(QStringLiteral("about.copyright"), year);
    if (const QString license = infoText(QStringLiteral("CorvaneLicense")); !license.isEmpty())
        options.license = platform_.texts.format(QStringLiteral("about.license"), license);
    platform_.aboutPanel.show(options);
    platform_.application.activateIgnoringOtherApps();
}

void AppDelegate::checkForUpdates() {
    // The controller exists only when launch found a non-blank update key, so without one the
    // check does nothing.
    if (updaterController)
        updaterController->checkForUpdates();
}
