/*
 * Turns the session state into what the status item shows. statusLook picks a display state from
 * the held assertions and the end date, then asks StatusPresentation for the symbol, tint and
 * tooltip key. It adds a line for each missing kind and, when the setting allows, a compact time
 * left as the title. updateStatusPresentation tells the session observer first and then applies
 * that look; stateTitle and remainingText give the menu's longer wording.
 */
#include "AppDelegate.h"
#include "StatusPresentation.h"

#include <algorithm>

void AppDelegate::updateStatusPresentation() {
    if (sessionStateObserver_)
        sessionStateObserver_();
    // Without a button there is nothing to draw on, but the observer above has already been told.
    if (!statusItem->hasButton())
        return;
    const StatusLook look = statusLook();
    // An image the item cannot make leaves it without one; the tooltip and title below are set all the same.
    (void)statusItem->setImage(look.image);
    statusItem->setToolTip(look.toolTip);
    statusItem->setImagePosition(look.imagePosition);
    statusItem->setTitle(look.title);
}

StatusLook AppDelegate::statusLook() const {
    SleepPreventionDisplayState prevention = SleepPreventionDisplayState::inactive;
    // Any held assertion means active: with an end date it is timed, without one it runs until
    // stopped.
    if (!assertionIDs.isEmpty())
        prevention = endDate ? SleepPreventionDisplayState::timed : SleepPreventionDisplayState::untilStopped;
    const StatusPresentation presentation = StatusPresentation::make(prevention, closedLidPowerEnabled());

    StatusLook look;
    const QString description = platform_.texts.text(presentation.tooltipKey);
    look.image = StatusImage{presentation.symbolName, description, presentation.paletteColor};
    look.toolTip = description;
    // The tooltip never claims more than the session holds.
    for (const QString& line : missingKindLines())
        look.toolTip += QLatin1Char('\n') + line;
    if (platform_.settings.boolForKey(SettingsKey::showRemaining) && presentation.showsRemainingTime && endDate) {
        // Clamped at 0, so an end that just passed shows the one-minute floor rather than a
        // negative count; rounding up means 61 s left reads as 2m.
        const qint64 secondsLeft = std::max<qint64>(0, secondsUntilRoundedUp(now(), *endDate));
        look.imagePosition = ImagePosition::imageLeading;
        look.title = QLatin1Char(' ') + StatusPresentation::compactRemainingText(secondsLeft);
    }
    return look;
}

// Checked in priority order: closed-lid power wins over a watched process, which wins over a timed
// end.
QString AppDelegate::stateTitle() const {
    if (closedLidPowerEnabled())
        return platform_.texts.text(QStringLiteral("state.closedLid.active"));
    if (!assertionIDs.isEmpty() && sessionProcessName)
        return platform_.texts.format(QStringLiteral("state.on.whileProcess"), *sessionProcessName);
    if (!assertionIDs.isEmpty() && endDate)
        return platform_.texts.format(QStringLiteral("state.on.remaining"), remainingText(*endDate));
    if (!assertionIDs.isEmpty())
        return platform_.texts.text(QStringLiteral("state.on"));
    return platform_.texts.text(QStringLiteral("state.off"));
}

QString AppDelegate::remainingText(const QDateTime& until) const {
    return minutesSecondsText(secondsUntilRoundedUp(now(), until));
}
