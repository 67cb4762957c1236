#pragma once

#include "AudioPlayback.h"
#include "ModalHold.h"

#include <QStringList>

#include <chrono>
#include <memory>

class QTimer;

/// The sound server's playing streams, through libpulse (PulseAudio, or PipeWire's pulse server). The server
/// announces every change of its sink inputs; the list is read again at each announcement, in libpulse's own
/// thread, and handed to the main thread. A change counts once it has held for the settle time, so that a stream's
/// start (it appears paused, then plays) or the gap between two tracks does not flap. libpulse is loaded and the
/// server connected only when the playing applications are first asked for after observing: an application whose
/// sound trigger is off never maps the sound server's client library. Without libpulse nothing plays.
class LinuxPulseAudio final : public AudioPlayback {
public:
    /// Talks to the default server (from $PULSE_SERVER or the user's runtime directory) once observed.
    explicit LinuxPulseAudio(std::chrono::milliseconds settleTime = std::chrono::seconds(1));
    ~LinuxPulseAudio() override;
    LinuxPulseAudio(const LinuxPulseAudio&) = delete;
    LinuxPulseAudio& operator=(const LinuxPulseAudio&) = delete;

    /// The applications playing at the last settled change; empty before observing and without a server.
    QStringList playingApplications() const override;
    /// Calls `handler` after each settled change (while a modal dialog is open, after it closes), once the first
    /// question has connected to the server (which is waited for when none runs).
    void observePlaybackChanges(std::function<void()> handler) override;

    /// True while the connection to the server stands.
    bool isConnected() const;

private:
    struct Server;
    void startServer() const;
    void streamsRead(const QStringList& playing);
    void settled();

    std::chrono::milliseconds settleTime_;
    std::function<void()> handler_;
    std::unique_ptr<ModalHold::Source> changes_;
    std::unique_ptr<QTimer> settle_;
    QStringList latest_;
    QStringList announced_;
    std::function<void(const QStringList&)> receive_;
    // Started by the first question, which is a const one.
    mutable bool serverStarted_ = false;
    mutable std::unique_ptr<Server> server_;
};
