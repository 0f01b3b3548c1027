#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Figures of the measurement without a window (hydravelon --headless) on the meter simulator,
# beside the window's idle memory: start-up to the port open (median of RUNS starts, default
# 10), resident memory with the port open, CPU idle (no readings) and at 10 readings a second
# (simulator --period-ms 100), each over SECONDS (default 30). Prints; checks nothing.
#   bash bench/headless_figures.sh [RUNS] [SECONDS] [BUILD]
set -euo pipefail
runs=${1:-10}
seconds=${2:-30}
build=${3:-$(dirname "$0")/../build}
cmake --build "$build" --target hydravelon hydravelon-headless hydravelon-meter-simulator \
    hydravelon_startup >/dev/null
bin=$(cd "$build/bin" && pwd)

python3 - "$bin" "$runs" "$seconds" <<'PY'
import os, signal, statistics, subprocess, sys, tempfile, time

bin_dir, runs, seconds = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
home = tempfile.mkdtemp(prefix="hydravelon-headless-figures-")
env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=home, LC_ALL="C.UTF-8")
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)

def simulator(period_ms):
    sim = subprocess.Popen([f"{bin_dir}/hydravelon-meter-simulator", "--port", "1",
                            "--period-ms", str(period_ms)], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    link = f"{home}/hydravelon/ports/com1"
    while not os.path.islink(link):
        time.sleep(0.01)
    return sim

def headless():
    """Starts the program; returns it and the milliseconds until its port was open."""
    start = time.monotonic()
    program = subprocess.Popen([f"{bin_dir}/hydravelon", "--headless", "--port", "1",
                                "--constant", "7.5", "--csv", "-"], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    line = program.stderr.readline()
    opened = (time.monotonic() - start) * 1000
    if not line.startswith("COM ZAPNUT"):
        sys.exit(f"the port did not open: {line}")
    return program, opened

def cpu_seconds(pid):
    """The time all the program's threads have run, to the nanosecond (/proc/PID/stat counts
    in ticks of 10 ms, too coarse for a program that runs a few milliseconds a second)."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
    return total / 1e9

def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024

def stop(process):
    process.send_signal(signal.SIGTERM)
    process.wait(timeout=30)

# A simulator that sends once a minute: the line stays quiet while the program idles.
sim = simulator(60000)
startups = []
for _ in range(runs):
    program, opened = headless()
    startups.append(opened)
    stop(program)
program, _ = headless()
time.sleep(3)
rss = rss_mb(program.pid)
before = cpu_seconds(program.pid)
time.sleep(seconds)
idle = (cpu_seconds(program.pid) - before) / seconds * 100
libraries = sorted({l.split()[-1].rsplit("/", 1)[-1] for l in open(f"/proc/{program.pid}/maps")
                    if ".so" in l})
stop(program)
stop(sim)

sim = simulator(100)
program, _ = headless()
time.sleep(3)
before = cpu_seconds(program.pid)
time.sleep(seconds)
busy = (cpu_seconds(program.pid) - before) / seconds * 100
busy_rss = rss_mb(program.pid)
stop(program)
stop(sim)

print(f"headless start-up to the port open: median {statistics.median(startups):.1f} ms "
      f"({min(startups):.1f} to {max(startups):.1f} ms) over {runs} starts")
print(f"headless resident memory, port open, 3 s idle: {rss:.1f} MB "
      f"({busy_rss:.1f} MB after {seconds:.0f} s at 10 readings a second)")
print(f"headless CPU idle: {idle:.3f} % of a core over {seconds:.0f} s")
print(f"headless CPU at 10 readings a second: {busy:.3f} % of a core over {seconds:.0f} s")
print("headless libraries loaded: " + " ".join(libraries))
PY
echo "the window, for comparison (bench/startup_figures.sh):"
bash "$(dirname "$0")/startup_figures.sh" 5 "$build" | sed 's/^/  window /'
