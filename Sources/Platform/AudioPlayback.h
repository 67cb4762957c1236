#pragma once

#include <QStringList>

#include <functional>

/// The sound streams that play now, and notifications when that changes.
class AudioPlayback {
public:
    virtual ~AudioPlayback() = default;
    /// The names of the applications with a stream that plays now (neither paused, muted nor at volume zero), each
    /// once, in the order their streams appeared; a stream without a name counts under an empty name.
    virtual QStringList playingApplications() const = 0;
    /// Calls `handler` on the main thread after the playing streams changed and stayed so for a moment.
    virtual void observePlaybackChanges(std::function<void()> handler) = 0;
};
