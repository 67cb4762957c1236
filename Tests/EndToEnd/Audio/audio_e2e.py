#!/usr/bin/python3
"""End-to-end tests of keeping awake while sound plays: the real CorvaneWebsite on the desktop suite's private
desktop, with a real sound server of its own (PipeWire, pipewire-pulse and wireplumber in the world's runtime
directory, a null sink as the only output), tones made with sox and played with paplay, and pactl to mute them.

Usage: dbus-run-session -- /usr/bin/python3 audio_e2e.py CASE --app PATH --output DIR
"""

import os
import signal
import subprocess
import sys
import time

# The machinery the end-to-end suites share lives one folder up, wherever CTest runs this from; no compiled copy of
# it is left in the source tree.
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.dont_write_bytecode = True
import desktop_support  # noqa: E402
from desktop_support import app_inhibitors, settings_for, wait_for  # noqa: E402
from e2e_support import PATIENCE, check  # noqa: E402


class World(desktop_support.World):
    """The desktop suite's world with a sound server of its own."""

    def start_sound_server(self):
        # Each program's configuration and state stay in the world's home.
        self.env.update({"XDG_STATE_HOME": os.path.join(self.home, ".local", "state"), "PIPEWIRE_LOG_SYSTEMD": "false"})
        self.start("pipewire", ["pipewire"])
        wait_for("the PipeWire socket", lambda: os.path.exists(os.path.join(self.runtime, "pipewire-0")), timeout=10)
        self.start("wireplumber", ["wireplumber"])
        self.start("pipewire-pulse", ["pipewire-pulse"])
        wait_for("the pulse server", lambda: self.pactl("info").returncode == 0, timeout=10)
        done = self.pactl("load-module", "module-null-sink", "sink_name=corvane_null")
        check(done.returncode == 0, f"no null sink: {done.stderr}")
        wait_for("the null sink", lambda: "corvane_null" in self.pactl("list", "short", "sinks").stdout, timeout=10)
        self.pactl("set-default-sink", "corvane_null")

    def pactl(self, *arguments):
        return subprocess.run(["pactl"] + list(arguments), env=self.env, capture_output=True, text=True)

    def tone(self, seconds):
        """A sine tone of the given length as a WAV file; returns its path."""
        path = os.path.join(self.root, f"tone-{seconds}.wav")
        if not os.path.exists(path):
            subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", path, "synth", str(seconds), "sine", "440"],
                           check=True, capture_output=True)
        return path

    def sink_inputs(self):
        return [line.split("\t")[0] for line in self.pactl("list", "short", "sink-inputs").stdout.splitlines()]


def idle_held(world):
    return any(entry[0] == "idle" for entry in app_inhibitors(world))


def prime(world, client, command, value, remembered):
    """Plays a stream under the client name and changes it with pactl (`command` with `value`), so that the sound
    server restores that change on the client's next stream from its first moment; returns once WirePlumber has
    written down what it will restore (`remembered`, such as "mute=true", in its state file, a second after it
    took note)."""
    player = world.start(f"prime-{client}", ["paplay", f"--client-name={client}", world.tone(60)])
    stream = wait_for(f"the stream of {client}", lambda: world.sink_inputs(), timeout=5)[0]
    done = world.pactl(command, stream, value)
    check(done.returncode == 0, f"pactl {command} failed: {done.stderr}")
    state = os.path.join(world.env["XDG_STATE_HOME"], "wireplumber", "restore-stream")
    entry = f"Output/Audio:application.name:{client}:{remembered}"
    wait_for(f"WirePlumber to remember {entry}",
             lambda: os.path.exists(state) and entry in open(state).read().splitlines(), timeout=10)
    world.stop(player)
    wait_for("the primed stream to end", lambda: not world.sink_inputs(), timeout=5)


def start_listening(world, audio=True, before_app=None):
    world.start_doubles(watcher=True)
    world.start_display(tray=False)
    world.start_sound_server()
    if before_app:
        before_app()
    world.write_settings(settings_for("off", preventWhileAudio="true" if audio else "false", preventDisplay="true"))
    world.start_app()
    return wait_for("the tray icon to register as a StatusNotifierItem", world.tray_item, timeout=10)


def menu_lines(world, item):
    _, entries = world.tray_menu(item)
    return [label for _, label, _, separator, _ in entries if not separator]


def case_tone(world):
    """A 5-second tone (long enough to be looked at on a busy machine) starts a session that holds idle sleep only
    (the display may sleep); it ends after the tone, within the settle time."""
    item = start_listening(world)
    wait_for("the menu to say it waits for sound", lambda: "Waiting for sound to play" in menu_lines(world, item))
    time.sleep(1.5)
    check(not app_inhibitors(world), "a session runs before any sound")
    display_before = len(world.screensaver_calls("Inhibit"))

    started = time.monotonic()
    player = world.start("paplay", ["paplay", world.tone(5)])
    wait_for("the idle inhibitor while the tone plays", lambda: idle_held(world), timeout=5)
    print(f"the tone started a session after {time.monotonic() - started:.2f} s")
    kinds = sorted(entry[0] for entry in app_inhibitors(world))
    check(kinds == ["idle"], f"a session for sound holds {kinds}, not only idle")
    check(len(world.screensaver_calls("Inhibit")) == display_before, "a session for sound keeps the display on")
    # The menu is rebuilt once the session has started.
    wait_for("the menu to name paplay", lambda: any(line.startswith("Awake while") and "paplay" in line
                                                    for line in menu_lines(world, item)))

    check(player.wait(timeout=10 * PATIENCE) == 0, "paplay failed")
    ended = time.monotonic()
    wait_for("the inhibitor to go after the tone", lambda: not app_inhibitors(world), timeout=5)
    print(f"the session ended {time.monotonic() - ended:.2f} s after the tone, "
          f"{time.monotonic() - started:.2f} s after it began")
    check(world.terminate_app() == 0, "the application did not end cleanly")


def case_silent(world):
    """A stream that is muted, or at volume zero, from its start starts nothing, nor does a paused one until it
    plays; a playing stream that is muted ends its session, unmuting starts one again, and volume zero ends it."""
    item = start_listening(world, before_app=lambda: (
        prime(world, "muted", "set-sink-input-mute", "1", "mute=true"),
        prime(world, "quiet", "set-sink-input-volume", "0", "channelVolumes=0.0;0.0;")))
    time.sleep(1.5)
    for client in ("muted", "quiet"):
        player = world.start(f"paplay-{client}", ["paplay", f"--client-name={client}", world.tone(3)])
        wait_for(f"the {client} stream", lambda: world.sink_inputs(), timeout=5)
        time.sleep(2)
        check(not app_inhibitors(world), f"a {client} stream started a session")
        player.wait(timeout=10 * PATIENCE)
        wait_for("the stream to end", lambda: not world.sink_inputs(), timeout=5)
    print("streams muted or at volume zero from their start started nothing")

    # A paused stream starts nothing; playing it starts a session, pausing it again ends it.
    player = world.start("paused", [os.environ["CORVANE_PAUSED_STREAM"], "pausing-player"])
    wait_for("the paused stream", lambda: world.sink_inputs(), timeout=5)
    time.sleep(2)
    check(not app_inhibitors(world), "a paused stream started a session")
    player.send_signal(signal.SIGUSR1)
    wait_for("a session once the stream plays", lambda: idle_held(world), timeout=5)
    wait_for("the menu to name pausing-player",
             lambda: any("pausing-player" in line for line in menu_lines(world, item)))
    player.send_signal(signal.SIGUSR1)
    paused = time.monotonic()
    wait_for("the session to end on pause", lambda: not app_inhibitors(world), timeout=5)
    print(f"pausing ended the session after {time.monotonic() - paused:.2f} s")
    world.stop(player)
    wait_for("the paused stream to end", lambda: not world.sink_inputs(), timeout=5)

    world.start("paplay-long", ["paplay", world.tone(60)])
    stream = wait_for("the long stream", lambda: world.sink_inputs(), timeout=5)[0]
    wait_for("the session for the long tone", lambda: idle_held(world), timeout=5)
    check(world.pactl("set-sink-input-mute", stream, "1").returncode == 0, "pactl could not mute the stream")
    muted = time.monotonic()
    wait_for("the session to end on mute", lambda: not app_inhibitors(world), timeout=5)
    print(f"muting ended the session after {time.monotonic() - muted:.2f} s")
    wait_for("the menu to say it waits for sound", lambda: "Waiting for sound to play" in menu_lines(world, item))
    world.pactl("set-sink-input-mute", stream, "0")
    wait_for("a session again after unmuting", lambda: idle_held(world), timeout=5)
    world.pactl("set-sink-input-volume", stream, "0")
    wait_for("the session to end at volume zero", lambda: not app_inhibitors(world), timeout=5)
    check(world.terminate_app() == 0, "the application did not end cleanly")


def case_setting_off(world):
    """With "preventWhileAudio" off a tone starts nothing and the menu says nothing about sound."""
    item = start_listening(world, audio=False)
    player = world.start("paplay", ["paplay", world.tone(3)])
    wait_for("the stream", lambda: world.sink_inputs(), timeout=5)
    time.sleep(2)
    check(not app_inhibitors(world), "a tone started a session with the setting off")
    check(not any("sound" in line for line in menu_lines(world, item)), f"menu {menu_lines(world, item)}")
    # Nobody asks what plays, so the sound server's client library is not even loaded.
    with open(f"/proc/{world.app_process.pid}/maps") as maps:
        loaded = {line.split()[-1] for line in maps if "libpulse" in line}
    check(not loaded, f"the sound server's client library is loaded with the setting off: {sorted(loaded)}")
    player.wait(timeout=10 * PATIENCE)
    check(world.terminate_app() == 0, "the application did not end cleanly")


CASES = {
    "tone": case_tone,
    "silent": case_silent,
    "setting_off": case_setting_off,
}


if __name__ == "__main__":
    sys.exit(desktop_support.main(CASES, ["app", "logind", "screensaver", "watcher", "pipewire", "wireplumber",
                                      "pipewire-pulse"], World))
