#include "AppDelegate.h"
#include "StatusPresentation.h"

#include <algorithm>

void AppDelegate::updateStatusPresentation() {
    if (sessionStateObserver_)
        sessionStateObserver_();
    SleepPreventionDisplayState prevention = SleepPreventionDisplayState::inactive;
    if (!assertionIDs.isEmpty())
        prevention = endDate ? SleepPreventionDisplayState::timed : SleepPreventionDisplayState::untilStopped;
    const StatusPresentation presentation = StatusPresentation::make(prevention, closedLidPowerEnabled());
    if (!statusItem->hasButton())
        return;

    QString toolTip = platform_.texts.text(presentation.tooltipKey);
    // An image the item cannot make leaves it without one; the tooltip and title below are set all the same.
    (void)statusItem->setImage(StatusImage{presentation.symbolName, toolTip, presentation.paletteColor});
    // The tooltip never claims more than the session holds.
    for (const QString& line : missingKindLines())
        toolTip += QLatin1Char('\n') + line;
    statusItem->setToolTip(toolTip);

    if (platform_.settings.boolForKey(SettingsKey::showRemaining) && presentation.showsRemainingTime && endDate) {
        const qint64 secondsLeft = std::max<qint64>(0, secondsUntilRoundedUp(now(), *endDate));
        statusItem->setImagePosition(ImagePosition::imageLeading);
        statusItem->setTitle(QLatin1Char(' ') + StatusPresentation::compactRemainingText(secondsLeft));
    } else {
        statusItem->setImagePosition(ImagePosition::imageOnly);
        statusItem->setTitle(QString());
    }
}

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
