/*
 * Builds the status item's menu from scratch on each call. It starts with a disabled state line.
 * While assertions are held it offers stop and extend; when none are held it offers a start
 * submenu of durations. Then come separated blocks of automation, missing-kind and notice lines,
 * and finally updates, settings, about and quit. It ends by refreshing the item's look so the menu
 * and the icon agree.
 */
#include "AppDelegate.h"

namespace {

MenuItem actionItem(const QString& title, MenuAction action, const QString& keyEquivalent = {}) {
    MenuItem item;
    item.title = title;
    item.action = action;
    item.keyEquivalent = keyEquivalent;
    return item;
}

MenuItem informationLine(const QString& title) {
    MenuItem item;
    item.title = title;
    item.enabled = false;
    return item;
}

// A start item carries its duration in seconds as the represented object; the until-stopped item
// is told apart only by having no represented object.
MenuItem durationItem(const QString& title, std::optional<qint64> seconds) {
    MenuItem item = actionItem(title, MenuAction::start);
    if (seconds)
        item.representedObject = QVariant::fromValue<qint64>(*seconds);
    return item;
}

} // namespace

void AppDelegate::rebuildMenu() {
    const TextCatalog& texts = platform_.texts;
    StatusMenu menu;
    menu.items.append(informationLine(stateTitle()));
    menu.items.append(MenuItem::makeSeparator());

    if (!assertionIDs.isEmpty()) {
        menu.items.append(actionItem(texts.text(QStringLiteral("menu.stop")), MenuAction::stop));
        // Extending only applies to a timed session, so an until-stopped one offers stop alone.
        if (endDate)
            menu.items.append(actionItem(texts.text(QStringLiteral("menu.extend30")), MenuAction::extendThirtyMinutes));
    } else {
        // The start item itself triggers nothing; its submenu of fixed durations (1800, 3600, 7200
        // seconds) and the custom entry below the separator do the starting.
        MenuItem startItem = actionItem(texts.text(QStringLiteral("menu.start")), MenuAction::none);
        startItem.submenu = {
            durationItem(texts.text(QStringLiteral("duration.untilStopped")), std::nullopt),
            durationItem(texts.text(QStringLiteral("duration.30minutes")), 1800),
            durationItem(texts.text(QStringLiteral("duration.1hour")), 3600),
            durationItem(texts.text(QStringLiteral("duration.2hours")), 7200),
            MenuItem::makeSeparator(),
        };
        startItem.submenu.append(
            actionItem(texts.text(QStringLiteral("duration.custom")), MenuAction::startCustomDuration));
        menu.items.append(startItem);
    }

    if (const QStringList automationLines = automationStatusTitles(); !automationLines.isEmpty()) {
        menu.items.append(MenuItem::makeSeparator());
        for (const QString& line : automationLines)
            menu.items.append(informationLine(line));
    }
    // What the session could not hold, or why a start nobody watched failed, right below the state line's block.
    const QStringList missing = missingKindLines();
    // Each optional block adds its leading separator only when it has lines, so an empty block
    // never leaves two separators in a row.
    if (!missing.isEmpty() || sessionNotice) {
        menu.items.append(MenuItem::makeSeparator());
        for (const QString& line : missing)
            menu.items.append(informationLine(line));
        if (sessionNotice)
            menu.items.append(informationLine(*sessionNotice));
    }
    if (standaloneNotice) {
        menu.items.append(MenuItem::makeSeparator());
        menu.items.append(informationLine(*standaloneNotice));
    }
    if (settingsNotice) {
        menu.items.append(MenuItem::makeSeparator());
        menu.items.append(informationLine(*settingsNotice));
    }
    menu.items.append(MenuItem::makeSeparator());

    if (updaterController)
        menu.items.append(actionItem(texts.text(QStringLiteral("menu.checkUpdates")), MenuAction::checkForUpdates));
    menu.items.append(
        actionItem(texts.text(QStringLiteral("menu.settings")), MenuAction::showPreferences, QStringLiteral(",")));
    menu.items.append(actionItem(texts.format(QStringLiteral("menu.about"), applicationName()), MenuAction::showAbout));
    menu.items.append(actionItem(texts.text(QStringLiteral("menu.quit")), MenuAction::quit, QStringLiteral("q")));

    statusItem->setMenu(menu);
    // Called last so the icon and tooltip reflect the same state the menu was just built from.
    updateStatusPresentation();
}
