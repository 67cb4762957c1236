#pragma once

#include "AudioPlayback.h"
#include "ScriptedChanges.h"

/// Scripted playing applications; notify() plays a settled change of the streams.
class FakeAudioPlayback final : public AudioPlayback, public ScriptedChanges {
public:
    QStringList playingApplications() const override {
        ++reads;
        return playing;
    }
    void observePlaybackChanges(std::function<void()> handler) override { observers.push_back(std::move(handler)); }

    QStringList playing;
    mutable int reads = 0;
};
