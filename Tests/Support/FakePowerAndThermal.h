#pragma once

#include "PowerSources.h"
#include "ThermalState.h"

#include <QVariantMap>

#include <functional>

/// Power sources as a scripted list of descriptions. Followed, they are read once on their way in, as the power
/// daemon is asked: the first reading arrives through `post` (the main queue), and until then nothing is known.
class FakePowerSources final : public PowerSources {
public:
    std::optional<QVariantList> sourceDescriptions() const override {
        ++reads;
        if (firstReadingPending)
            return std::nullopt;
        return sources;
    }
    void observeChanges(std::function<void()> changed) override {
        observer = std::move(changed);
        ++generation_;
        firstReadingPending = observer && post;
        if (!firstReadingPending)
            return;
        post([this, generation = generation_] {
            // A watch given up or made anew since then waits for its own reading.
            if (generation != generation_ || !firstReadingPending)
                return;
            firstReadingPending = false;
            announce();
        });
    }
    bool awaitingFirstReading() const override { return firstReadingPending; }
    /// True while the application follows the sources.
    bool observed() const { return static_cast<bool>(observer); }
    /// Announces a change to the follower, as the power daemon's signal would.
    void announce() const {
        // A copy: the follower may stop following while it handles the change.
        if (const std::function<void()> changed = observer)
            changed();
    }
    /// A source description with a state and a capacity.
    static QVariantMap source(const QString& state, const QVariant& capacity) {
        return {{QStringLiteral("Power Source State"), state}, {QStringLiteral("Current Capacity"), capacity}};
    }
    /// Running on battery at the given percent.
    void setBattery(int percent) { sources = QVariantList{source(QStringLiteral("Battery Power"), percent)}; }
    /// On mains power with the battery at the given percent.
    void setMains(int percent) { sources = QVariantList{source(QStringLiteral("AC Power"), percent)}; }

    std::optional<QVariantList> sources = QVariantList{};
    mutable int reads = 0;
    std::function<void()> observer;
    /// Where the first reading of a new watch is queued; without it the reading is there at once.
    std::function<void(std::function<void()>)> post;
    /// True from the start of a watch until its first reading has arrived.
    bool firstReadingPending = false;

private:
    int generation_ = 0;
};

/// A scripted thermal state.
class FakeThermalMonitor final : public ThermalMonitor {
public:
    ThermalState thermalState() const override {
        ++reads;
        return state;
    }
    ThermalState state = ThermalState::nominal;
    mutable int reads = 0;
};
