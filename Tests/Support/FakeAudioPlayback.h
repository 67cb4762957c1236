#pragma once

#include "AudioPlayback.h"
#include "ModalHold.h"

#include <memory>
#include <vector>

/// Scripted playing applications; notify() plays a settled change of the streams.
class FakeAudioPlayback final : public AudioPlayback {
public:
    QStringList playingApplications() const override {
        ++reads;
        return playing;
    }
    void observePlaybackChanges(std::function<void()> handler) override { observers.push_back(std::move(handler)); }

    /// Delivers one change to every observer; while a modal holds `hold`, after it closes.
    void notify() {
        const auto deliver = [this] {
            for (const auto& observer : observers)
                observer();
        };
        if (changes)
            changes->deliver(deliver);
        else
            deliver();
    }
    /// Holds notifications while a modal dialog holds `hold`, as the real service does.
    void holdChangesWith(ModalHold& hold) { changes = std::make_unique<ModalHold::Source>(hold); }

    QStringList playing;
    std::vector<std::function<void()>> observers;
    mutable int reads = 0;
    std::unique_ptr<ModalHold::Source> changes;
};
