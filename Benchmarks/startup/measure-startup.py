#!/usr/bin/env python3
"""Start-up of the application against its two floors, run by hand.

    taskset -c 2-7 Benchmarks/startup/measure-startup.py [--runs N] [--build DIR]
                                                         [--compare NAME=ORVANE_EXECUTABLE ...]

The floors: the bare window (an empty ApplicationWindow of the main window's
size) and the effects floor (a window drawing the same kinds of effects and
Chinese text as the first page). Every round starts each program once, in a
new random order; all runs share one HOME (and so one cache: GStreamer's
plugin registry, compiled shaders), each run has fresh configuration, data,
state and runtime folders. A first round that is not counted fills the caches.

For each run: the wall time from just before the process is started until its
first frame has been swapped, the CPU time the process had used by then (all
its threads), the CPU it uses from 5 s to 10 s after the start (idle, window
shown), and its resident and proportional memory (RSS, PSS) 10 s after the
start. Prints the medians and their ratios to the effects floor and to the
bare window. `--compare` adds other builds of the application (e.g. the one
before a change) to the same interleaved run. Needs a display (starts Xvfb
when there is none).

`--library 10,1000,10000` measures the listener's data instead of the floors:
each run starts with that many favourites (in groups) and recognitions in
the files the application reads (the guest library in the data folder). After
the first frame and a quiet moment it clicks the favourites row of the
sidebar and then turns the mouse wheel over the list (xdotool), reading the
application's frame marks (QT_LOGGING_RULES="orvane.frames.debug=true"): the
page opens at the first frame made after it was chosen (from the release of
the button); the longest wait between frames is taken from the release until
the window is quiet again, and while the wheel turns. It prints every figure
beside its goal, for every size.
"""

import argparse
import json
import os
import random
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import uuid

HERE = os.path.dirname(os.path.abspath(__file__))
FIRST_FRAME = re.compile(r"first frame swapped: .*?at (\d+) ms since the epoch")
FRAME = re.compile(r"frame swapped at (\d+) ms since the epoch")
PAGE_SHOWN = re.compile(r"page shown at (\d+) ms since the epoch")
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ms(pid):
    """User and system time of the whole process so far, in ms."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000 / TICKS


def memory_mb(pid):
    rss = pss = None
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1]) / 1024
    with open(f"/proc/{pid}/smaps_rollup") as f:
        for line in f:
            if line.startswith("Pss:"):
                pss = int(line.split()[1]) / 1024
    return rss, pss


def start_display():
    if os.environ.get("DISPLAY"):
        return None
    for n in range(131, 161):
        if os.path.exists(f"/tmp/.X11-unix/X{n}") or os.path.exists(f"/tmp/.X{n}-lock"):
            continue
        xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.environ["DISPLAY"] = f":{n}"
        for _ in range(50):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
            time.sleep(0.1)
        return xvfb
    sys.exit("no free X display number")


def new_run(home):
    """A run's own folder (fresh configuration, data, state and runtime folders
    below it) and the environment a program starts in there."""
    run = tempfile.mkdtemp(prefix="run-", dir=home)
    runtime = os.path.join(run, "runtime")
    os.mkdir(runtime, 0o700)
    env = dict(os.environ)
    env.update({
        "HOME": home,
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "XDG_CONFIG_HOME": os.path.join(run, "config"),
        "XDG_DATA_HOME": os.path.join(run, "data"),
        "XDG_STATE_HOME": os.path.join(run, "state"),
        "XDG_RUNTIME_DIR": runtime,
        "ORVANE_AUDIO_SINK": "fakesink",
        "QT_QPA_PLATFORM": "xcb",
        "QT_LOGGING_RULES": "orvane.startup.debug=true",
        "TZ": "UTC0",
    })
    return run, env


def start(command, env, run):
    """The process, its log (standard output and error) and its start time."""
    log_path = os.path.join(run, "log")
    with open(log_path, "wb") as log:
        t0 = time.time()
        process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
    return process, log_path, t0


def stop(process, run):
    if process.poll() is None:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            process.wait()
    shutil.rmtree(run, ignore_errors=True)


def with_compared(programs, compared):
    """The programs and the other builds given as NAME=EXECUTABLE; exits
    when one of them is missing."""
    for entry in compared:
        name, _, executable = entry.partition("=")
        programs[name] = [executable]
    for name, command in programs.items():
        if not os.access(command[0], os.X_OK):
            sys.exit(f"{name}: {command[0]} is missing (build the project first)")
    return programs


def interleaved(entries, rounds, measure):
    """Measures every entry once a round (`measure(entry, home)`), in a new
    random order each round, after a first round that is not counted; all
    runs share one HOME. The figures of each entry; exits when a run fails."""
    xvfb = start_display()
    home = tempfile.mkdtemp(prefix="orvane-startup-")
    results = {entry: [] for entry in entries}
    try:
        for round_number in range(rounds + 1):
            order = list(entries)
            random.shuffle(order)
            for entry in order:
                figures = measure(entry, home)
                if figures is None:
                    sys.exit(1)
                if round_number > 0:
                    results[entry].append(figures)
            print(f"round {round_number}/{rounds} done, load {os.getloadavg()[0]:.1f}", file=sys.stderr)
    finally:
        shutil.rmtree(home, ignore_errors=True)
        if xvfb:
            xvfb.terminate()
    return results


def run_once(name, command, home, settle):
    """One start of a program; its figures, or None when it drew no frame."""
    run, env = new_run(home)
    # Both floors run as the application does: a QApplication with shared
    # OpenGL contexts.
    env.update({"FLOOR_WIDGETS": "1", "FLOOR_SHARE": "1"})
    process, log_path, t0 = start(command, env, run)
    figures = None
    try:
        first_frame = cpu_at_frame = idle_from = None
        deadline = t0 + settle
        while time.time() < deadline and process.poll() is None:
            if first_frame is None:
                with open(log_path, "rb") as f:
                    found = FIRST_FRAME.search(f.read().decode("utf-8", "replace"))
                if found:
                    cpu_at_frame = cpu_ms(process.pid)
                    first_frame = int(found.group(1)) - t0 * 1000
            if idle_from is None and time.time() >= t0 + settle / 2:
                idle_from = cpu_ms(process.pid)
            time.sleep(0.004)
        if process.poll() is not None:
            print(f"{name}: ended early:\n" + open(log_path, errors="replace").read()[-2000:], file=sys.stderr)
        elif first_frame is None:
            print(f"{name}: no first frame within {settle} s", file=sys.stderr)
        elif idle_from is not None:
            rss, pss = memory_mb(process.pid)
            idle = cpu_ms(process.pid) - idle_from
            figures = {"frame": first_frame, "cpu": cpu_at_frame, "idle": idle, "rss": rss, "pss": pss}
    finally:
        stop(process, run)
    return figures


# --- the listener's data at scale (--library) ------------------------------------

REFERENCE_EPOCH = 978307200  # 2001-01-01 00:00:00 UTC, the files' date origin
GROUP_COUNT = 8
# Where the main window (980 × 760, top left at the window's origin) has the
# favourites row of the sidebar, and a point over the station list.
FAVORITES_ROW = (70, 267)
LIST_POINT = (590, 520)
OPENING_GOAL_MS = 300
SCROLL_WAIT_GOAL_MS = 50
STARTUP_RATIO_GOAL = 1.2


def write_library(data_home, count):
    """`count` favourites in groups and `count` recognitions, as the guest's
    library files hold them."""
    guest = os.path.join(data_home, "Orvane", "AccountLibrary", "guest")
    os.makedirs(guest)
    groups = [{"id": str(uuid.UUID(int=(1 << 64) + g)).upper(), "name": f"分组 {g + 1}",
               "createdAt": 700000000.0 + g} for g in range(GROUP_COUNT)]
    stations = []
    assignments = {}
    for i in range(count):
        station_id = str(uuid.UUID(int=i + 1))
        stations.append({"id": station_id, "name": f"收藏电台 {i + 1}",
                         "streamURL": f"http://127.0.0.1:9/stream/{i + 1}.mp3",
                         "tags": ["流行", "音乐"], "country": "China", "language": "chinese"})
        if i % 4:  # a quarter stays ungrouped
            assignments[station_id] = groups[i % GROUP_COUNT]["id"]
    now = time.time() - REFERENCE_EPOCH
    entries = [{"id": str(uuid.UUID(int=(2 << 64) + i)).upper(), "title": f"歌曲 {i + 1}",
                "artist": f"歌手 {i % 500 + 1}", "albumName": f"专辑 {i % 900 + 1}",
                "stationName": f"收藏电台 {i % count + 1}", "recognizedAt": now - 900.0 * (i + 1),
                "source": "shazam"} for i in range(count)]
    common = {"pendingMutations": [], "generation": 0, "cursor": 0, "retryAttempt": 0}
    with open(os.path.join(guest, "favorites-state.json"), "w") as f:
        json.dump({"favoriteStations": stations, "favoriteGroups": groups,
                   "favoriteGroupAssignments": assignments, **common}, f, ensure_ascii=False, separators=(",", ":"))
    with open(os.path.join(guest, "recognition-history-state.json"), "w") as f:
        json.dump({"entries": entries, **common}, f, ensure_ascii=False, separators=(",", ":"))


def frames_since(log_path, since_ms, mark=FRAME):
    with open(log_path, "rb") as f:
        text = f.read().decode("utf-8", "replace")
    return [int(at) for at in mark.findall(text) if int(at) >= since_ms]


def xdotool(*arguments):
    subprocess.run(["xdotool", *arguments], check=True, stdout=subprocess.DEVNULL)


def main_window(pid):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    for window in found:
        geometry = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                                  capture_output=True, text=True).stdout
        values = dict(line.split("=", 1) for line in geometry.split())
        if int(values.get("WIDTH", 0)) >= 900:
            return window
    return None


def longest_wait(start_ms, frames):
    previous, longest = start_ms, 0
    for at in frames:
        longest = max(longest, at - previous)
        previous = at
    return longest


def wait_until_quiet(log_path, since_ms, limit_s, quiet_ms=1000):
    """Waits until frames have come after `since_ms` and none for `quiet_ms`."""
    deadline = time.time() + limit_s
    while time.time() < deadline:
        frames = frames_since(log_path, since_ms)
        if frames and time.time() * 1000 - frames[-1] >= quiet_ms:
            return frames
        time.sleep(0.05)
    return frames_since(log_path, since_ms)


def run_library_once(name, command, home, count):
    """One start with `count` favourites and recognitions; its figures."""
    run, env = new_run(home)
    write_library(env["XDG_DATA_HOME"], count)
    env["QT_LOGGING_RULES"] += "\norvane.frames.debug=true"
    process, log_path, t0 = start(command, env, run)
    figures = None
    try:
        first_frame = cpu_at_frame = None
        deadline = t0 + 120
        while first_frame is None and time.time() < deadline and process.poll() is None:
            with open(log_path, "rb") as f:
                found = FIRST_FRAME.search(f.read().decode("utf-8", "replace"))
            if found:
                cpu_at_frame = cpu_ms(process.pid)
                first_frame = int(found.group(1)) - t0 * 1000
            time.sleep(0.004)
        if first_frame is None:
            ended = f"ended with {process.returncode}" if process.poll() is not None else "still running"
            print(f"{name}: no first frame ({ended}):\n" + open(log_path, errors="replace").read()[-2000:],
                  file=sys.stderr)
            return None
        # A quiet window: the start's own work done, nothing drawn for a second.
        wait_until_quiet(log_path, 0, 60)
        window = main_window(process.pid)
        if window is None:
            print(f"{name}: main window not found", file=sys.stderr)
            return None
        # A click the window did not take (seldom, on a loaded machine) is
        # given again, timed from its own release.
        for attempt in range(2):
            xdotool("mousemove", "--window", window, str(FAVORITES_ROW[0]), str(FAVORITES_ROW[1]),
                    "mousedown", "1")
            time.sleep(0.3)
            released = time.time() * 1000
            xdotool("mouseup", "1")
            page_deadline = time.time() + 30
            while not frames_since(log_path, released, PAGE_SHOWN) and time.time() < page_deadline:
                time.sleep(0.02)
            if frames_since(log_path, released, PAGE_SHOWN):
                break
        opening = wait_until_quiet(log_path, released, 60)
        shown = frames_since(log_path, released, PAGE_SHOWN)
        if not shown:
            print(f"{name}: the favourites page was not shown after the click", file=sys.stderr)
            return None
        xdotool("mousemove", "--window", window, str(LIST_POINT[0]), str(LIST_POINT[1]))
        time.sleep(0.3)
        scroll_start = time.time() * 1000
        xdotool("click", "--repeat", "40", "--delay", "50", "5")
        scroll_end = time.time() * 1000
        scrolling = [at for at in wait_until_quiet(log_path, scroll_start, 60) if at <= scroll_end + 100]
        figures = {
            "frame": first_frame,
            "cpu": cpu_at_frame,
            "open": shown[0] - released,
            "openWait": longest_wait(released, opening),
            "scrollWait": longest_wait(scroll_start, scrolling),
            "scrollFps": len(scrolling) * 1000 / max(scroll_end - scroll_start, 1),
        }
    finally:
        stop(process, run)
    return figures


def main_library(args, sizes):
    binaries = os.path.join(args.build, "bin")
    builds = with_compared({"orvane": [os.path.join(binaries, "orvane")]}, args.compare)
    runs = [(build, size) for build in builds for size in sizes]

    def measure(run, home):
        build, size = run
        # A run ended from outside (another user's clean-up on a shared
        # machine) is started again, at most twice.
        for attempt in range(3):
            figures = run_library_once(f"{build} {size}", builds[build], home, size)
            if figures is not None:
                return figures
            print(f"{build} {size}: run {attempt + 1} failed", file=sys.stderr)
        return None

    results = interleaved(runs, args.runs, measure)
    print(f"{args.runs} rounds, interleaved at random; load average now {os.getloadavg()}")
    print(f"each run: N favourites (in {GROUP_COUNT} groups, a quarter ungrouped) and N recognitions; medians")
    for build in builds:
        medians = {size: {key: statistics.median(r[key] for r in results[(build, size)])
                          for key in results[(build, size)][0]} for size in sizes}
        base = medians[sizes[0]]["frame"]
        print(f"\n{build}")
        print(f"{'N':>7} {'first frame ms':>15} {'goal':>12} {'CPU to frame ms':>16} "
              f"{'favourites page opens ms':>25} {'goal':>7} {'longest wait ms':>16} "
              f"{'scroll longest wait ms':>23} {'goal':>7} {'scroll frames/s':>16}")
        for size in sizes:
            m = medians[size]
            frame_goal = f"<= {STARTUP_RATIO_GOAL * base:.0f}"
            verdict = lambda ok: "ok" if ok else "MISSED"
            print(f"{size:>7} {m['frame']:>15.0f} {frame_goal:>12} {m['cpu']:>16.0f} "
                  f"{m['open']:>25.0f} {'<= ' + str(OPENING_GOAL_MS):>7} {m['openWait']:>16.0f} "
                  f"{m['scrollWait']:>23.0f} {'<= ' + str(SCROLL_WAIT_GOAL_MS):>7} {m['scrollFps']:>16.1f}   "
                  f"start {verdict(m['frame'] <= STARTUP_RATIO_GOAL * base)}, "
                  f"page {verdict(m['open'] <= OPENING_GOAL_MS)}, "
                  f"scroll {verdict(m['scrollWait'] <= SCROLL_WAIT_GOAL_MS)}")
        print("  runs (N: first frame / page opens / scroll longest wait, ms):")
        for size in sizes:
            print(f"  {size:>7}: " + " ".join(f"{r['frame']:.0f}/{r['open']:.0f}/{r['scrollWait']:.0f}"
                                             for r in results[(build, size)]))


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=10, help="counted rounds (default 10)")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"), help="the build folder")
    parser.add_argument("--settle", type=float, default=10, help="seconds from start to the memory reading")
    parser.add_argument("--compare", action="append", default=[], metavar="NAME=EXECUTABLE",
                        help="another build of the application to measure in the same run")
    parser.add_argument("--library", metavar="SIZES",
                        help="comma-separated numbers of favourites and recognitions (e.g. 10,1000,10000)")
    args = parser.parse_args()
    if args.library:
        main_library(args, [int(size) for size in args.library.split(",")])
        return

    binaries = os.path.join(args.build, "bin")
    programs = {
        "bare window": [os.path.join(binaries, "startup-floor-A")],
        "effects floor": [os.path.join(binaries, "startup-floor-B")],
        "orvane": [os.path.join(binaries, "orvane")],
    }
    programs = with_compared(programs, args.compare)

    results = interleaved(list(programs), args.runs,
                          lambda name, home: run_once(name, programs[name], home, args.settle))

    idle = f"CPU {args.settle / 2:g}-{args.settle:g} s ms"
    columns = [("frame", "first frame ms"), ("cpu", "CPU to frame ms"), ("idle", idle),
               ("rss", "RSS MB"), ("pss", "PSS MB")]
    medians = {name: {key: statistics.median(r[key] for r in runs) for key, _ in columns}
               for name, runs in results.items()}
    print(f"{args.runs} rounds, interleaved at random; load average now {os.getloadavg()}")
    print(f"{'median':16}" + "".join(f"{label:>18}" for _, label in columns))
    for name, values in medians.items():
        print(f"{name:16}" + "".join(f"{values[key]:>18.1f}" for key, _ in columns))
    for floor in ("effects floor", "bare window"):
        print(f"ratios to the {floor}:")
        for name, values in medians.items():
            if name == floor:
                continue
            ratios = []
            for key, _ in columns:
                base = medians[floor][key]
                ratios.append(f"{values[key] / base:>18.2f}" if base else f"{'-':>18}")
            print(f"  {name:14}" + "".join(ratios))
    print("runs (first frame ms / CPU ms / RSS MB):")
    for name, runs in results.items():
        print(f"  {name:14} " + " ".join(f"{r['frame']:.0f}/{r['cpu']:.0f}/{r['rss']:.0f}" for r in runs))


if __name__ == "__main__":
    main()
