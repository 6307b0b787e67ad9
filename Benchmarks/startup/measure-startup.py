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
"""

import argparse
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

HERE = os.path.dirname(os.path.abspath(__file__))
FIRST_FRAME = re.compile(r"first frame swapped: .*?at (\d+) ms since the epoch")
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


def run_once(name, command, home, settle):
    """One start of a program; its figures, or None when it drew no frame."""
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
        # Both floors run as the application does: a QApplication with shared
        # OpenGL contexts.
        "FLOOR_WIDGETS": "1",
        "FLOOR_SHARE": "1",
    })
    log_path = os.path.join(run, "log")
    with open(log_path, "wb") as log:
        t0 = time.time()
        process = subprocess.Popen(command, env=env, stdout=log, stderr=subprocess.STDOUT,
                                   start_new_session=True)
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
        if process.poll() is None:
            os.killpg(process.pid, signal.SIGTERM)
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                os.killpg(process.pid, signal.SIGKILL)
                process.wait()
        shutil.rmtree(run, ignore_errors=True)
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=10, help="counted rounds (default 10)")
    parser.add_argument("--build", default=os.path.join(HERE, "..", "..", "build"), help="the build folder")
    parser.add_argument("--settle", type=float, default=10, help="seconds from start to the memory reading")
    parser.add_argument("--compare", action="append", default=[], metavar="NAME=EXECUTABLE",
                        help="another build of the application to measure in the same run")
    args = parser.parse_args()

    binaries = os.path.join(args.build, "bin")
    programs = {
        "bare window": [os.path.join(binaries, "startup-floor-A")],
        "effects floor": [os.path.join(binaries, "startup-floor-B")],
        "orvane": [os.path.join(binaries, "orvane")],
    }
    for entry in args.compare:
        name, _, executable = entry.partition("=")
        programs[name] = [executable]
    for name, command in programs.items():
        if not os.access(command[0], os.X_OK):
            sys.exit(f"{name}: {command[0]} is missing (build the project first)")

    xvfb = start_display()
    home = tempfile.mkdtemp(prefix="orvane-startup-")
    results = {name: [] for name in programs}
    try:
        for round_number in range(args.runs + 1):
            order = list(programs)
            random.shuffle(order)
            for name in order:
                figures = run_once(name, programs[name], home, args.settle)
                if figures is None:
                    sys.exit(1)
                if round_number > 0:
                    results[name].append(figures)
            print(f"round {round_number}/{args.runs} done, load {os.getloadavg()[0]:.1f}", file=sys.stderr)
    finally:
        shutil.rmtree(home, ignore_errors=True)
        if xvfb:
            xvfb.terminate()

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
