#pragma once

#include "StatusItem.h"

#include <QDateTime>
#include <QString>

#include <optional>

/// What the session state looks like in the panel.
enum class SleepPreventionDisplayState {
    inactive,
    untilStopped,
    timed,
};

/// The status item's look, a pure function of the session state and the closed-lid state.
struct StatusPresentation {
    /// The symbol image's name.
    QString symbolName;
    /// The tint; absent means a template image.
    std::optional<SystemColor> paletteColor;
    /// The text key of the tooltip and image description.
    QString tooltipKey;
    /// Whether the compact remaining time may stand beside the symbol.
    bool showsRemainingTime = false;

    /// The look for a state.
    static StatusPresentation make(SleepPreventionDisplayState prevention, bool closedLidPowerEnabled);
    /// A short remaining time such as "45m", "1h30m" or "2d".
    static QString compactRemainingText(qint64 seconds);

    bool operator==(const StatusPresentation&) const = default;
};

/// What the status item shows at one moment: the symbol, the tooltip and the title beside the symbol.
struct StatusLook {
    /// The symbol, its description and its tint.
    StatusImage image;
    /// The tooltip, with a line for each kind the session lacks.
    QString toolTip;
    /// The image position: image leading while a title stands beside the symbol.
    ImagePosition imagePosition = ImagePosition::imageOnly;
    /// The compact time left after one space (" 1h30m"), or empty.
    QString title;
};

/// Whole seconds from one instant to another given in seconds since 1970, rounded up (both taken to the millisecond);
/// nothing when either is not a finite number or the result does not fit 64 bits.
std::optional<qint64> secondsUntilRoundedUp(double fromSecondsSince1970, double untilSecondsSince1970);
/// Whole seconds from one instant to another, rounded up (negative when `until` has passed).
qint64 secondsUntilRoundedUp(const QDateTime& from, const QDateTime& until);
/// "minutes:seconds" for a number of seconds, negative counting as 0 ("%d:%02d").
QString minutesSecondsText(qint64 seconds);
