#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# The memory a flood of readings leaves behind: READINGS (default 5 000 000) readings written
# back to back on a pseudo-terminal to hydravelon --headless (CSV on standard output, to /dev/null) and to the
# program with its window and the record window open (offscreen), and each one's resident
# memory before the first reading and once the line has taken the last. Prints; checks nothing.
#   bash bench/memory_flood.sh [READINGS] [BUILD] [service|window|both]
# NO_BUILD=1 takes the programs in BUILD as they are (another tree's, to compare).
set -euo pipefail
readings=${1:-5000000}
build=${2:-$(dirname "$0")/../build}
which=${3:-both}
if [[ -z ${NO_BUILD:-} ]]; then
    cmake --build "$build" --target hydravelon hydravelon_window_program_bench >/dev/null
fi
bin=$(cd "$build/bin" && pwd)

python3 - "$bin" "$readings" "$which" <<'PY'
import fcntl, os, signal, struct, subprocess, sys, tempfile, termios, threading, time

bin_dir, readings, which = sys.argv[1], int(sys.argv[2]), sys.argv[3]

def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024

def cpu_seconds(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
    return total / 1e9

def waiting(fd):
    return struct.unpack("i", fcntl.ioctl(fd, termios.FIONREAD, b"\0\0\0\0"))[0]

def flood(name, command, home, slave_path, master, slave):
    env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=home, LC_ALL="C.UTF-8",
               QT_QPA_PLATFORM="offscreen")
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    program = subprocess.Popen(command, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, text=True)
    # The window's status says so too; Qt may say something first.
    seen = []
    while True:
        line = program.stderr.readline()
        seen.append(line)
        if line.startswith("COM ZAPNUT"):
            break
        if not line or len(seen) > 20:
            sys.exit(f"{name}: the port did not open: {''.join(seen)}")
    threading.Thread(target=lambda: program.stderr.read(), daemon=True).start()
    # A few readings first, so that what a first reading sets up is in the figure before.
    os.write(master, b"57\r\n" * 10)
    time.sleep(3)
    before = rss_mb(program.pid)
    cpu_before = cpu_seconds(program.pid)
    # A few values in turn, each line whole, in chunks that the line takes as it can.
    unit = b"57\r\n58.5\r\n56\r\n61.25\r\n"
    per_unit = 4
    chunk = unit * 1024
    chunk_readings = per_unit * 1024
    sent = 0
    started = time.monotonic()
    os.set_blocking(master, True)
    while sent < readings:
        part = chunk if readings - sent >= chunk_readings else unit * ((readings - sent) // per_unit)
        if not part:
            break
        view = memoryview(part)
        while view:
            view = view[os.write(master, view):]
        sent += len(part) // len(unit) * per_unit
    # The line's queue empty, and the program idle again: every reading taken.
    while waiting(slave) > 0:
        time.sleep(0.05)
    last = cpu_seconds(program.pid)
    while True:
        time.sleep(1)
        now = cpu_seconds(program.pid)
        if now - last < 0.05:
            break
        last = now
    seconds = time.monotonic() - started
    after = rss_mb(program.pid)
    cpu = cpu_seconds(program.pid) - cpu_before
    program.send_signal(signal.SIGTERM)
    try:
        program.wait(timeout=30)
    except subprocess.TimeoutExpired:
        program.kill()
    print(f"{name}: {sent} readings in {seconds:.1f} s ({cpu:.1f} s of CPU): resident "
          f"{before:.1f} MB before, {after:.1f} MB after, {after - before:+.1f} MB", flush=True)

def run(name, command_of):
    home = tempfile.mkdtemp(prefix="hydravelon-memory-flood-")
    master, slave = os.openpty()
    slave_path = os.ttyname(slave)
    ports = os.path.join(home, "hydravelon", "ports")
    os.makedirs(ports)
    os.symlink(slave_path, os.path.join(ports, "com1"))
    try:
        flood(name, command_of(slave_path), home, slave_path, master, slave)
    finally:
        os.close(master)
        os.close(slave)

if which in ("service", "both"):
    run("service", lambda device: [f"{bin_dir}/hydravelon", "--headless", "--device", device,
                                   "--constant", "7.5", "--csv", "-"])
if which in ("window", "both"):
    run("window", lambda device: [f"{bin_dir}/hydravelon_window_program_bench", "--record",
                                  "--port", "1", "--constant", "7.5"])
PY
