#pragma once

#include "StandalonePowerController.h"

#include <QList>

#include <deque>
#include <optional>

/// The sleep-disable flag as the injected callables see it: the set and clear commands switch it (unless told to
/// fail or to have no effect), and reads can be scripted ahead of the flag's own value.
struct SleepFlagDouble {
    /// The flag's own value.
    ClosedLidPowerState state = ClosedLidPowerState::disabled;
    /// False makes the commands succeed without switching the flag.
    bool commandsTakeEffect = true;
    /// What the set command fails with, if it fails.
    std::optional<Error> setFailure;
    /// What the clear command fails with, if it fails.
    std::optional<Error> clearFailure;
    /// Values the next reads return before the flag's own.
    std::deque<ClosedLidPowerState> scriptedReads;
    /// The commands run, oldest first: true for set, false for clear.
    QList<bool> commands;
    /// How often the flag was read.
    int reads = 0;
    /// How often the controller waited between reads.
    int delays = 0;

    /// Makes both commands fail with `error`, as a refused privileged command would.
    void failCommands(const Error& error) {
        setFailure = error;
        clearFailure = error;
    }
    /// Runs the set (`enabled`) or clear command: recorded, then failed or carried out as scripted.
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
    /// Reads the flag: the next scripted read if any is left, else its own value.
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

/// Builds a controller over the double, with a lease at `lease`, the fake application's process identifier and no
/// real waiting between reads (each wait is counted instead).
inline StandalonePowerController makeControllerOver(SleepFlagDouble& flag, FileSystem& files, const Clock& clock,
                                                    const TextCatalog& texts, const QString& lease, int attempts = 20) {
    return StandalonePowerController(
        files, clock, texts, 812, lease, [&flag](bool enabled) { return flag.run(enabled); },
        [&flag] { return flag.read(); }, attempts, [&flag] { ++flag.delays; });
}
