#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# hydravelon --headless (CSV on standard output, to /dev/null) fed RATE readings a second
# (default 1000) on a pseudo-terminal for MINUTES minutes (default 30), its resident memory
# printed at the start and each minute: it should stay flat after the first. Checks nothing.
#   bash bench/memory_long_run.sh [MINUTES] [RATE] [BUILD]
# NO_BUILD=1 takes the program in BUILD as it is (another tree's, to compare).
set -euo pipefail
minutes=${1:-30}
rate=${2:-1000}
build=${3:-$(dirname "$0")/../build}
if [[ -z ${NO_BUILD:-} ]]; then
    cmake --build "$build" --target hydravelon >/dev/null
fi
bin=$(cd "$build/bin" && pwd)

python3 - "$bin" "$minutes" "$rate" <<'PY'
import os, signal, subprocess, sys, tempfile, threading, time

bin_dir, minutes, rate = sys.argv[1], float(sys.argv[2]), int(sys.argv[3])

def rss_mb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1]) / 1024

home = tempfile.mkdtemp(prefix="hydravelon-memory-long-run-")
env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=home, LC_ALL="C.UTF-8")
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)
master, slave = os.openpty()
device = os.ttyname(slave)
program = subprocess.Popen([f"{bin_dir}/hydravelon", "--headless", "--device", device,
                            "--constant", "7.5", "--csv", "-"], env=env,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
line = program.stderr.readline()
if not line.startswith("COM ZAPNUT"):
    sys.exit(f"the port did not open: {line}")
threading.Thread(target=lambda: program.stderr.read(), daemon=True).start()

# Ten writes a second of RATE / 10 readings each, on a steady rhythm; a few values in turn.
values = [b"57\r\n", b"58.5\r\n", b"56\r\n", b"61.25\r\n"]
per_write = max(1, rate // 100)
batch = b"".join(values[i % len(values)] for i in range(per_write))
interval = per_write / rate
sent = 0
start = time.monotonic()
next_write = start
next_print = start
minute = 0
print(f"minute 0: {rss_mb(program.pid):.1f} MB resident", flush=True)
end = start + minutes * 60
while True:
    now = time.monotonic()
    if now >= next_print + 60:
        next_print += 60
        minute += 1
        print(f"minute {minute}: {rss_mb(program.pid):.1f} MB resident, {sent} readings sent",
              flush=True)
    if now >= end:
        break
    if now < next_write:
        time.sleep(min(next_write - now, 0.05))
        continue
    view = memoryview(batch)
    while view:
        view = view[os.write(master, view):]
    sent += per_write
    next_write += interval
program.send_signal(signal.SIGTERM)
program.wait(timeout=30)
os.close(master)
os.close(slave)
PY
