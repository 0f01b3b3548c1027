#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Readings taken of those sent, and the CPU per reading, of the measurement without a window
# (hydravelon --headless --device PTY --baud 115200 --csv FILE) while a meter on a
# pseudo-terminal sends 10, 100, 1000 and 5000 readings a second, each a number ended by CR LF,
# for SECONDS each (default 10). The meter writes what is due every millisecond, so above 1000 a
# second several readings go in one write, as an adapter hands them over. A reading is taken when
# its row is in the CSV file, once and in order. The CPU is that of all the program's threads
# from the first reading sent until the last one is in the file, idle ticks included, divided by
# the readings. Prints; checks nothing.
#   bash bench/line_rate_figures.sh [SECONDS] [BUILD]
set -euo pipefail
seconds=${1:-10}
build=${2:-$(dirname "$0")/../build}
cmake --build "$build" --target hydravelon hydravelon-headless >/dev/null
bin=$(cd "$build/bin" && pwd)

python3 - "$bin" "$seconds" <<'PY'
import os, signal, subprocess, sys, tempfile, time, tty

bin_dir, seconds = sys.argv[1], float(sys.argv[2])
work = tempfile.mkdtemp(prefix="hydravelon-line-rate-")
env = dict(os.environ, XDG_CONFIG_HOME=work, LC_ALL="C.UTF-8")
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)

def cpu_seconds(pid):
    """The time all the program's threads have run, to the nanosecond."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
    return total / 1e9

def rows(csv):
    """The frequencies of the CSV file's rows, in the order of the file."""
    try:
        lines = open(csv, "rb").read().decode().splitlines()
    except FileNotFoundError:
        return []
    return [float(line.split(",")[1]) for line in lines[1:] if line.count(",") == 4]

def run(rate):
    master, slave = os.openpty()
    tty.setraw(slave)
    device = os.ttyname(slave)
    os.close(slave)  # only the program holds the line open, as with a real adapter
    os.set_blocking(master, False)
    csv = f"{work}/rate{rate}.csv"
    err = f"{work}/rate{rate}.err"
    program = subprocess.Popen([f"{bin_dir}/hydravelon", "--headless", "--device", device,
                                "--baud", "115200", "--constant", "1", "--csv", csv],
                               env=env, stdout=subprocess.DEVNULL, stderr=open(err, "wb"))
    deadline = time.monotonic() + 30
    while b"COM ZAPNUT" not in open(err, "rb").read():
        if program.poll() is not None or time.monotonic() > deadline:
            sys.exit(f"the port did not open: {open(err).read()}")
        time.sleep(0.05)
    time.sleep(1)

    total = int(rate * seconds)
    sent, pending = 0, b""
    cpu_before = cpu_seconds(program.pid)
    start = time.monotonic()
    while sent < total or pending:
        due = min(total, int((time.monotonic() - start) * rate) + 1)
        if due > sent:
            pending += b"".join(b"%d\r\n" % value for value in range(sent + 1, due + 1))
            sent = due
        if pending:
            try:
                pending = pending[os.write(master, pending):]
            except BlockingIOError:
                pass
        next_due = start + sent / rate
        time.sleep(min(0.001, max(0.0, next_due - time.monotonic())))
    feed = time.monotonic() - start
    deadline = time.monotonic() + 30
    while len(rows(csv)) < total and time.monotonic() < deadline:
        time.sleep(0.01)
    cpu = cpu_seconds(program.pid) - cpu_before
    span = time.monotonic() - start
    program.send_signal(signal.SIGTERM)
    program.wait(timeout=30)
    os.close(master)

    got = rows(csv)
    expected = [float(value) for value in range(1, total + 1)]
    in_order = sum(1 for a, b in zip(got, expected) if a == b)
    return {
        "rate": rate, "sent": total, "taken": len(got), "in_order": in_order,
        "feed": feed, "cpu_ms": cpu * 1000, "core": cpu / span * 100,
        "per_reading_us": cpu / max(1, len(got)) * 1e6, "exit": program.returncode,
    }

print(f"hydravelon --headless --baud 115200 --csv FILE on a pseudo-terminal, {seconds:.0f} s a "
      f"rate, readings ended by CR LF; load average before: {os.getloadavg()[0]:.2f}")
print("| readings/s | taken / sent | in order | feeding took | CPU | CPU per reading | exit |")
print("|---|---|---|---|---|---|---|")
for rate in (10, 100, 1000, 5000):
    r = run(rate)
    print(f"| {r['rate']} | {r['taken']} / {r['sent']} | {r['in_order']} | {r['feed']:.2f} s "
          f"| {r['core']:.2f} % of a core | {r['per_reading_us']:.1f} µs | {r['exit']} |",
          flush=True)
print(f"load average after: {os.getloadavg()[0]:.2f}")
PY
