#!/usr/bin/python3
"""Wake-ups of a timed session, minute by minute and thread by thread: one or more builds of the application side by
side on one desktop (Xvfb, openbox, trayer, each instance with its own session bus, screensaver double and home),
each running a 2-hour session with its menu closed, and the bare Qt tray beside them as the desktop's own share.

The tray icon's title changes once a minute; each minute of the period holds one such change. For every instance it
prints the voluntary context switches (over all threads, as `side_by_side.py` counts them) in each minute, and per
thread name their total over the period.

Usage: dbus-run-session -- /usr/bin/python3 bench/timed_session_wakeups.py [--bin DIR ...] [--minutes M]
       (--bin may be repeated, e.g. a build of main beside the working tree's, to compare them in the same run)
"""

import argparse
import collections
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.dont_write_bytecode = True
import dbus  # noqa: E402
import side_by_side  # noqa: E402  (also puts the end-to-end helpers on the path)
from desktop_support import settings_for  # noqa: E402
from e2e_support import Failure, wait_for  # noqa: E402
from side_by_side import Bench, Instance  # noqa: E402


def switches_by_thread(pid):
    """Voluntary context switches of each thread of `pid`, summed per thread name."""
    counts = collections.Counter()
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/comm") as comm:
                name = comm.read().strip()
            with open(f"/proc/{pid}/task/{task}/status") as status:
                for line in status:
                    if line.startswith("voluntary_ctxt_switches:"):
                        counts[name] += int(line.split()[1])
        except FileNotFoundError:
            pass  # a thread that ended meanwhile
    return counts


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--bin", action="append", help="a folder with CorvaneWebsite (repeatable)")
    parser.add_argument("--minutes", type=int, default=5)
    options = parser.parse_args()
    bins = [os.path.abspath(path) for path in options.bin or [os.path.join(HERE, "..", "build", "release", "bin")]]

    bench = Bench(bins[0])
    try:
        bench.start_system_bus()
        bench.start_logind()
        bench.start_display(tray=True)
        bare_env, _ = bench.instance_env("bare", None)
        rows = [Instance("bare Qt tray", bare_env,
                         bench.start_with(bare_env, "bare", [os.path.join(bins[0], "bench_bare_tray")]))]
        for number, folder in enumerate(bins):
            bench.app = os.path.join(folder, "CorvaneWebsite")
            instance = bench.launch(f"timed-{number}", settings_for("off"))
            instance.name = f"timed session, {folder}"
            instance.control.Start(dbus.Int64(7200))
            rows.append(instance)
        wait_for("every tray icon", lambda: all(bench.tray_icon_shown(row.process.pid, row.env) for row in rows),
                 timeout=30)
        # Start-up work settles; the sessions' boundaries fall a whole number of minutes after their start, so
        # every minute of the period holds exactly one.
        time.sleep(10)
        samples = [[switches_by_thread(row.process.pid) for row in rows]]
        for _ in range(options.minutes):
            time.sleep(60)
            samples.append([switches_by_thread(row.process.pid) for row in rows])
        for index, row in enumerate(rows):
            per_minute = [sum(samples[minute + 1][index].values()) - sum(samples[minute][index].values())
                          for minute in range(options.minutes)]
            total = samples[-1][index] - samples[0][index]
            print(f"{row.name}:")
            print(f"  wake-ups in each minute: {per_minute}  (mean {sum(per_minute) / options.minutes:.1f}/min)")
            for name, count in total.most_common():
                print(f"    {name:24}{count / options.minutes:8.1f}/min")
        for row in rows:
            bench.stop(row.process)
        return 0
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr)
        return 1
    finally:
        bench.close()


if __name__ == "__main__":
    sys.exit(main())
