#include "DurationCommands.h"

#include "AppDelegate.h"
#include "SessionEnd.h"
#include "StatusPresentation.h"

#include <algorithm>
#include <limits>

std::optional<qint64> customDurationSeconds(const QString& entry) {
    const QString text = entry.trimmed();
    qsizetype position = 0;
    bool negative = false;
    if (position < text.size() && (text.at(position) == QLatin1Char('+') || text.at(position) == QLatin1Char('-'))) {
        negative = text.at(position) == QLatin1Char('-');
        ++position;
    }
    if (position == text.size())
        return std::nullopt;

    // Accumulate towards the sign, so that the most negative 64-bit value parses like every other that fits.
    qint64 value = 0;
    for (; position < text.size(); ++position) {
        const char16_t character = text.at(position).unicode();
        if (character < u'0' || character > u'9')
            return std::nullopt;
        const int digit = character - u'0';
        if (__builtin_mul_overflow(value, 10, &value))
            return std::nullopt;
        if (negative ? __builtin_sub_overflow(value, digit, &value) : __builtin_add_overflow(value, digit, &value))
            return std::nullopt;
    }
    if (value <= 0)
        return std::nullopt;
    qint64 seconds = 0;
    if (__builtin_mul_overflow(value, 60, &seconds))
        return std::nullopt;
    return seconds;
}

namespace {

// The integer kinds a represented object can arrive as; anything else (texts, reals, booleans) is not a length.
std::optional<qint64> integerSeconds(const QVariant& representedObject) {
    switch (representedObject.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
    case QMetaType::UShort:
        return representedObject.toLongLong();
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong value = representedObject.toULongLong();
        if (value > static_cast<qulonglong>(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return static_cast<qint64>(value);
    }
    default:
        return std::nullopt;
    }
}

} // namespace

void AppDelegate::start(const QVariant& representedObject) {
    startSleepPrevention(SessionOrigin::manual, integerSeconds(representedObject));
}

void AppDelegate::startCustomDuration() {
    const TextCatalog& texts = platform_.texts;
    AlertRequest request;
    request.messageText = texts.text(QStringLiteral("customDuration.title"));
    request.informativeText = texts.text(QStringLiteral("customDuration.description"));
    request.buttons = {texts.text(QStringLiteral("customDuration.start")),
                       texts.text(QStringLiteral("customDuration.cancel"))};
    request.textField = AlertTextField{QStringLiteral("45"), texts.text(QStringLiteral("customDuration.placeholder")),
                                       260, 24, [&texts](const QString& entry) {
                                           return customDurationSeconds(entry)
                                                      ? QString()
                                                      : texts.text(QStringLiteral("customDuration.invalid"));
                                       }};

    // The application has no window of its own: without this the dialog would open behind the frontmost one.
    platform_.application.activateIgnoringOtherApps();
    const AlertResponse response = platform_.alerts.runModal(request);
    if (response.result != alertFirstButtonReturn)
        return;
    if (const std::optional<qint64> seconds = customDurationSeconds(response.fieldText))
        startSleepPrevention(SessionOrigin::manual, *seconds);
}

void AppDelegate::stop() {
    stopSleepPrevention(true);
    rebuildMenu();
    // The automation looks again a little later, as its tick would: at once would undo the user's click.
    rearmAutomationTick(true);
}

void AppDelegate::stopAfterDuration() {
    sessionEndedByItself();
}

void AppDelegate::sessionEndedByItself() {
    stopSleepPrevention(true);
    rebuildMenu();
    evaluateAutomation();
}

void AppDelegate::extendThirtyMinutes() {
    if (!endDate)
        return;
    // Counted from the old end, not from now, so the extension always adds exactly 30 minutes to the time left;
    // a session already at the latest end stays there.
    endDate = sessionEndAfter(*endDate, 1800);
    if (sessionOrigin == SessionOrigin::manual)
        settings_.saveSession(endDate);
    if (stopTimer)
        stopTimer->invalidate();
    stopTimer = scheduleTimer(std::max(*endDate, now().addSecs(1)), &AppDelegate::stopAfterDuration);
    rearmCountdown();
    rebuildMenu();
}

void AppDelegate::countdownTick() {
    if (!endDate)
        return;
    if (*endDate <= now()) {
        // Whichever of this tick and the stop timer comes first ends the session; the stop invalidates both.
        sessionEndedByItself();
        return;
    }
    updateStatusPresentation();
    if (statusItem->hasFirstMenuItem())
        statusItem->setFirstMenuItemTitle(stateTitle());
    rearmCountdown();
}

void AppDelegate::menuVisibilityChanged(bool open) {
    if (menuOpen_ == open)
        return;
    menuOpen_ = open;
    if (!endDate)
        return;
    // The first line of an opening menu may be up to a minute old: it is brought up to the second at once.
    if (open && statusItem->hasFirstMenuItem() && *endDate > now())
        statusItem->setFirstMenuItemTitle(stateTitle());
    rearmCountdown();
}

void AppDelegate::rearmCountdown() {
    countdownTimer.reset();
    if (!endDate || assertionIDs.isEmpty())
        return;
    // While the menu is open its first line counts the seconds. Closed, what shows is the icon's title (its tooltip
    // names no time), which counts whole minutes, and only while it shows the time left; the end itself is the stop
    // timer's.
    if (!menuOpen_ && !platform_.settings.boolForKey(SettingsKey::showRemaining))
        return;
    // Both count the time left rounded up, so what they show changes when it falls to the next whole second or
    // minute: at the end less a whole number of them, however far into a second the menu was opened.
    const qint64 unit = menuOpen_ ? 1000 : 60'000;
    const QDateTime instant = now();
    const qint64 left = instant.msecsTo(*endDate);
    const qint64 untilChange = left <= 0 ? 0 : (left - 1) % unit + 1;
    countdownTimer = scheduleTimer(instant.addMSecs(untilChange), &AppDelegate::countdownTick);
}
