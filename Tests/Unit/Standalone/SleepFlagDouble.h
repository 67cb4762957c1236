#pragma once

#include "StandalonePowerController.h"

#include <QList>

#include <deque>
#include <optional>

/// The sleep-disable flag as the injected callables see it: the set and clear commands switch it (unless told to
/// fail or to have no effect), and reads can be scripted ahead of the flag's own value.
struct SleepFlagDouble {
    ClosedLidPowerState state = ClosedLidPowerState::disabled;
    bool commandsTakeEffect = true;
    std::optional<Error> setFailure;
    std::optional<Error> clearFailure;
    std::deque<ClosedLidPowerState> scriptedReads;
    QList<bool> commands;
    int reads = 0;
    int delays = 0;

    Status run(bool enabled) {
        commands.append(enabled);
        if (enabled && setFailure)
            return *setFailure;
        if (!enabled && clearFailure)
            return *clearFailure;
        if (commandsTakeEffect)
            state = enabled ? ClosedLidPowerState::enabled : ClosedLidPowerState::disabled;
        return {};
    }
    ClosedLidPowerState read() {
        ++reads;
        if (!scriptedReads.empty()) {
            const ClosedLidPowerState next = scriptedReads.front();
            scriptedReads.pop_front();
            return next;
        }
        return state;
    }
};

/// Builds a controller over the double, with a lease at `lease` and no real waiting between reads.
inline StandalonePowerController makeControllerOver(SleepFlagDouble& flag, FileSystem& files, const Clock& clock,
                                                    const TextCatalog& texts, const QString& lease, int attempts = 20) {
    return StandalonePowerController(
        files, clock, texts, 812, lease, [&flag](bool enabled) { return flag.run(enabled); },
        [&flag] { return flag.read(); }, attempts, [&flag] { ++flag.delays; });
}
