#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What a reading costs, side by side with the small Python programs a user would otherwise write.
# In one run, on one virtual X server (Xvfb) and one pseudo-terminal each, all fed the same
# readings (a number and CR LF) 10 times a second for SECONDS (default 30):
#   - the main window alone (build/bin/hydravelon_window_program_bench: the program as main()
#     runs it, started as a user would) against bench/peers/tk_poller.py (tkinter + pyserial,
#     reading every 100 ms);
#   - the main window with the record window open (Ctrl+G) against bench/peers/pyqtgraph_plot.py
#     (pyqtgraph, plotting the readings as they come);
#   - the service (hydravelon --headless, publishing to a mosquitto this script starts on
#     127.0.0.1 at a free port) against bench/peers/serial_mqtt_bridge.py (pyserial + paho);
# each as % of a core from /proc/PID/task/*/schedstat. Then the service recording to CSV without
# a broker at 10, 100 and 1000 readings a second (as bench/line_rate_figures.sh): readings taken
# of those sent and CPU per reading; then the display latency of the window beside a 100 ms
# poller (hydravelon_window_load, as bench/window_figures.sh). Prints the ratios the goals are set
# for and the machine's load; checks nothing.
#   bash bench/peer_figures.sh [SECONDS] [BUILD]
# Installs what it needs with apt-get when missing (tools/packages.sh).
set -euo pipefail
seconds=${1:-30}
source_dir=$(cd "$(dirname "$0")/.." && pwd)
build=${2:-$source_dir/build}
# shellcheck source=../tools/packages.sh
source "$source_dir/tools/packages.sh"
hydravelon_install_packages python3-tk python3-serial python3-pyqtgraph python3-paho-mqtt xvfb \
    xauth
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" --target hydravelon hydravelon-headless hydravelon_window_program_bench \
    hydravelon_window_load hydravelon-meter-simulator >/dev/null
bin=$(cd "$build/bin" && pwd)

# Debian's python3, whose modules apt-get installed, whatever python3 comes first in PATH.
/usr/bin/python3 - "$bin" "$source_dir/bench/peers" "$seconds" <<'PY'
import math, os, shutil, signal, socket, subprocess, sys, tempfile, threading, time, tty

bin_dir, peers, seconds = sys.argv[1], sys.argv[2], float(sys.argv[3])
work = tempfile.mkdtemp(prefix="hydravelon-peer-figures-")
base_env = dict(os.environ, LC_ALL="C.UTF-8")
for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
    base_env.pop(name, None)
started = []
python = "/usr/bin/python3"


def start(args, env=None, **kwargs):
    process = subprocess.Popen(args, env=env or base_env, stdin=subprocess.DEVNULL, **kwargs)
    started.append(process)
    return process


def end(process, timeout=15):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def cpu_seconds(pid):
    """The time all the process's threads have run, to the nanosecond."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9


def machine_busy():
    values = [int(v) for v in open("/proc/stat").readline().split()[1:]]
    return sum(values) - values[3] - values[4], sum(values)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def pty():
    master, slave = os.openpty()
    tty.setraw(slave)
    device = os.ttyname(slave)
    os.close(slave)  # only the program holds the line open, as with a real adapter
    os.set_blocking(master, False)
    return master, device


def wait_for(path, text, process, what, timeout=60):
    deadline = time.monotonic() + timeout
    while text not in open(path, "rb").read():
        if process.poll() is not None or time.monotonic() > deadline:
            sys.exit(f"{what} did not start: {open(path, errors='replace').read()}")
        time.sleep(0.05)


def side_by_side():
    # The virtual X server, on a display number it picks itself.
    read_end, write_end = os.pipe()
    xvfb = start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1200x24",
                  "-nolisten", "tcp"], pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
    os.close(write_end)
    display = b""
    while not display.endswith(b"\n"):
        chunk = os.read(read_end, 16)
        if not chunk:
            sys.exit("Xvfb did not start")
        display += chunk
    os.close(read_end)
    broker_port = free_port()
    with open(f"{work}/mosquitto.conf", "w") as f:
        f.write(f"listener {broker_port} 127.0.0.1\nallow_anonymous true\npersistence false\n")
    broker = start(["/usr/sbin/mosquitto", "-c", f"{work}/mosquitto.conf"],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while True:
        try:
            socket.create_connection(("127.0.0.1", broker_port), timeout=1).close()
            break
        except OSError:
            if broker.poll() is not None or time.monotonic() > deadline:
                sys.exit("mosquitto did not start")
            time.sleep(0.05)
    received = f"{work}/received.txt"
    subscriber = start(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker_port), "-v",
                        "-t", "bench/+/reading"], stdout=open(received, "wb"),
                       stderr=subprocess.DEVNULL)

    window_env = dict(base_env, DISPLAY=":" + display.decode().strip(), QT_QPA_PLATFORM="xcb")
    masters, programs = [], {}

    def add(name, args, window=False):
        master, device = pty()
        masters.append(master)
        env = dict(window_env if window else base_env)
        home = f"{work}/{name}"
        os.makedirs(f"{home}/config/hydravelon/ports")
        os.symlink(device, f"{home}/config/hydravelon/ports/com1")
        env.update(XDG_CONFIG_HOME=f"{home}/config", XDG_STATE_HOME=f"{home}/state")
        err = f"{home}/stderr"
        process = start([a.replace("DEVICE", device) for a in args], env=env, cwd=home,
                        stdout=subprocess.DEVNULL, stderr=open(err, "wb"))
        programs[name] = (process, err)

    mqtt = f"mqtt://127.0.0.1:{broker_port}"
    add("main", [f"{bin_dir}/hydravelon_window_program_bench"], window=True)
    add("record", [f"{bin_dir}/hydravelon_window_program_bench", "--record"], window=True)
    add("tk", [python, f"{peers}/tk_poller.py", "DEVICE", "7.5"], window=True)
    add("plot", [python, f"{peers}/pyqtgraph_plot.py", "DEVICE", "7.5"], window=True)
    add("service", [f"{bin_dir}/hydravelon", "--headless", "--device", "DEVICE", "--constant",
                    "7.5", "--mqtt", mqtt, "--mqtt-topic", "bench/service"])
    add("bridge", [python, f"{peers}/serial_mqtt_bridge.py", "DEVICE", str(broker_port),
                   "bench/bridge"])
    for name, (process, err) in programs.items():
        wait_for(err, b"COM ZAPNUT", process, name)

    # The same reading to every line 10 times a second, a value that changes each time.
    stop = threading.Event()
    sent = [0]

    def feed():
        begin = time.monotonic()
        k = 0
        while not stop.is_set():
            k += 1
            text = b"%.3f\r\n" % (57 + 3 * math.sin(k / 20))
            for master in masters:
                try:
                    os.write(master, text)
                except OSError:
                    pass
                try:
                    while os.read(master, 4096):
                        pass
                except OSError:
                    pass
            sent[0] = k
            stop.wait(max(0.0, begin + k * 0.1 - time.monotonic()))

    feeder = threading.Thread(target=feed, daemon=True)
    feeder.start()
    time.sleep(3)  # the windows drawn and the first readings taken before the measure starts
    load_before = os.getloadavg()
    pids = dict({name: p.pid for name, (p, _) in programs.items()}, xvfb=xvfb.pid,
                broker=broker.pid)
    before = {name: cpu_seconds(pid) for name, pid in pids.items()}
    busy_before, sent_before, t0 = machine_busy(), sent[0], time.monotonic()
    time.sleep(seconds)
    after = {name: cpu_seconds(pid) for name, pid in pids.items()}
    busy_after, sent_after, t1 = machine_busy(), sent[0], time.monotonic()
    load_after = os.getloadavg()
    stop.set()
    feeder.join()
    time.sleep(0.5)
    share = {name: (after[name] - before[name]) / (t1 - t0) * 100 for name in pids}
    readings = sent_after - sent_before
    per_reading = {name: (after[name] - before[name]) / max(1, readings) * 1e6 for name in pids}
    counts = {}
    for line in open(received, "rb"):
        topic = line.split(b" ", 1)[0]
        counts[topic] = counts.get(topic, 0) + 1
    for process, _ in programs.values():
        end(process)
    for process in (subscriber, broker, xvfb):
        end(process)
    busy = (busy_after[0] - busy_before[0]) / max(1, busy_after[1] - busy_before[1]) * 100
    return share, per_reading, readings, t1 - t0, load_before, load_after, busy, counts


def csv_rate(rate, run_seconds):
    """The service recording to CSV at `rate` readings a second, as bench/line_rate_figures.sh."""
    master, device = pty()
    csv = f"{work}/rate{rate}.csv"
    err = f"{work}/rate{rate}.err"
    program = start([f"{bin_dir}/hydravelon", "--headless", "--device", device, "--baud",
                     "115200", "--constant", "1", "--csv", csv],
                    env=dict(base_env, XDG_CONFIG_HOME=f"{work}/csvconfig",
                             XDG_STATE_HOME=f"{work}/csvstate"),
                    stdout=subprocess.DEVNULL, stderr=open(err, "wb"))
    wait_for(err, b"COM ZAPNUT", program, "the service")
    time.sleep(1)

    def rows():
        try:
            lines = open(csv, "rb").read().decode().splitlines()
        except FileNotFoundError:
            return 0
        return sum(1 for line in lines[1:] if line.count(",") == 4)

    total = int(rate * run_seconds)
    sent, pending = 0, b""
    cpu_before = cpu_seconds(program.pid)
    begin = time.monotonic()
    while sent < total or pending:
        due = min(total, int((time.monotonic() - begin) * rate) + 1)
        if due > sent:
            pending += b"".join(b"%d\r\n" % value for value in range(sent + 1, due + 1))
            sent = due
        if pending:
            try:
                pending = pending[os.write(master, pending):]
            except BlockingIOError:
                pass
        time.sleep(min(0.001, max(0.0, begin + sent / rate - time.monotonic())))
    deadline = time.monotonic() + 30
    while rows() < total and time.monotonic() < deadline:
        time.sleep(0.01)
    cpu = cpu_seconds(program.pid) - cpu_before
    span = time.monotonic() - begin
    end(program)
    os.close(master)
    taken = rows()
    return taken, total, cpu / span * 100, cpu / max(1, taken) * 1e6


def latency():
    """The window's display latency beside a 100 ms poller, from hydravelon_window_load."""
    home = f"{work}/latency"
    os.makedirs(home)
    output = subprocess.run(
        [f"{bin_dir}/hydravelon_window_load", "--idle-seconds", "1", "--ten-seconds", "1",
         "--flood-seconds", "1", "--gone-seconds", "1", "--latency-readings", "100"],
        env=dict(base_env, QT_QPA_PLATFORM="offscreen", XDG_STATE_HOME=home), cwd=home,
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True).stdout
    return [line.strip() for line in output.splitlines()
            if line.strip().startswith(("latency, window", "latency, 100 ms poller"))]


try:
    print(f"{os.cpu_count()} cores; {seconds:.0f} s side by side at 10 readings a second")
    share, per_reading, readings, span, load_before, load_after, busy, counts = side_by_side()
    rows = [("main window alone", "main"), ("tkinter + pyserial poller", "tk"),
            ("main window + record window", "record"), ("pyqtgraph plotter", "plot"),
            ("service, MQTT (hydravelon --headless)", "service"),
            ("pyserial + paho bridge", "bridge"), ("Xvfb (all the windows)", "xvfb"),
            ("mosquitto (both publishers)", "broker")]
    print(f"\n{readings} readings in {span:.1f} s; load average {load_before[0]:.2f} before, "
          f"{load_after[0]:.2f} after; the machine {busy:.0f} % busy")
    print("| program | % of a core | CPU µs per reading |")
    print("|---|---|---|")
    for title, name in rows:
        print(f"| {title} | {share[name]:.2f} % | {per_reading[name]:.0f} |")
    for topic, count in sorted(counts.items()):
        print(f"messages received on {topic.decode()}: {count}")

    print("\nthe service recording to CSV, no broker (hydravelon --headless --baud 115200 --csv)")
    print("| readings/s | taken / sent | % of a core | CPU µs per reading |")
    print("|---|---|---|---|")
    per_rate = {}
    for rate in (10, 100, 1000):
        taken, total, core, us = csv_rate(rate, max(10.0, seconds / 3))
        per_rate[rate] = (taken, total, us)
        print(f"| {rate} | {taken} / {total} | {core:.2f} % | {us:.0f} |", flush=True)

    print("\ndisplay latency (hydravelon_window_load, offscreen):")
    for line in latency():
        print("  " + line)

    record_own = share["record"] - share["main"]
    print("\ngoals (side by side, at 10 readings a second):")
    goals = [
        ("main window / tk poller", share["main"] / share["tk"], "≤ 0.5"),
        ("main + record window / pyqtgraph plotter", share["record"] / share["plot"], "≤ 0.15"),
        ("record window's own share / pyqtgraph plotter", record_own / share["plot"], "(info)"),
        ("service, % of a core", share["service"], "≤ 0.3"),
        ("service / bridge", share["service"] / share["bridge"], "≤ 0.5"),
        ("CSV at 1000/s, CPU µs per reading", per_rate[1000][2], "≤ 50"),
        ("CSV at 1000/s, readings taken of those sent",
         per_rate[1000][0] / max(1, per_rate[1000][1]), "= 1"),
    ]
    for title, value, goal in goals:
        print(f"  {title:48s} {value:8.3f}   goal {goal}")
    print(f"load average at the end: {os.getloadavg()[0]:.2f}")
finally:
    for process in started:
        if process.poll() is None:
            end(process, timeout=5)
    shutil.rmtree(work, ignore_errors=True)
PY
