#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# How long the program without a window takes to end on SIGTERM with readings waiting for an
# MQTT broker that is frozen (SIGSTOP after the connection was made): the end's bound is 5 s.
# Also how many of 20 readings waiting for a broker that was away arrive when the broker comes
# back and SIGTERM follows 0.8 s later. A mosquitto of its own on 127.0.0.1 at a free port, the
# meter simulator on a pseudo-terminal. Prints; checks nothing.
# A BUILD given (another checkout's, say, to compare) is taken as it is, not built.
#   bash bench/mqtt_end_figures.sh [RUNS] [BUILD]
set -euo pipefail
runs=${1:-3}
build=${2:-}
if [ -z "$build" ]; then
    build=$(dirname "$0")/../build
    cmake --build "$build" --target hydravelon hydravelon-headless hydravelon-meter-simulator \
        >/dev/null
fi
bin=$(cd "$build/bin" && pwd)

python3 - "$bin" "$runs" <<'PY'
import os, signal, socket, subprocess, sys, tempfile, time

bin_dir, runs = sys.argv[1], int(sys.argv[2])
home = tempfile.mkdtemp(prefix="hydravelon-mqtt-end-")
env = dict(os.environ, XDG_CONFIG_HOME=home, XDG_STATE_HOME=home, LC_ALL="C.UTF-8")
env.pop("DISPLAY", None)
env.pop("WAYLAND_DISPLAY", None)

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def broker(port):
    config = f"{home}/mosquitto-{port}.conf"
    with open(config, "w") as f:
        f.write(f"listener {port} 127.0.0.1\nallow_anonymous true\npersistence true\n"
                f"persistence_location {home}/\npersistence_file mosquitto-{port}.db\n")
    process = subprocess.Popen(["mosquitto", "-c", config], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    for _ in range(500):
        try:
            socket.create_connection(("127.0.0.1", port), 0.1).close()
            return process
        except OSError:
            time.sleep(0.01)
    sys.exit("mosquitto did not start")

def subscriber(port, topic):
    return subprocess.Popen(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(port), "-q", "1",
                             "-c", "-i", "end-figures", "-t", topic], stdout=subprocess.PIPE,
                            text=True)

sim = subprocess.Popen([f"{bin_dir}/hydravelon-meter-simulator", "--port", "1",
                        "--period-ms", "100"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
while not os.path.islink(f"{home}/hydravelon/ports/com1"):
    time.sleep(0.01)

def headless(port, prefix):
    return subprocess.Popen([f"{bin_dir}/hydravelon", "--headless", "--port", "1",
                             "--constant", "7.5", "--csv", f"{home}/{prefix.replace('/', '-')}.csv",
                             "--mqtt", f"mqtt://127.0.0.1:{port}", "--mqtt-topic", prefix,
                             "--no-mqtt-discovery"], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.PIPE, text=True)

def wait_for(process, text):
    while True:
        line = process.stderr.readline()
        if not line:
            sys.exit(f"the program ended before saying {text!r}")
        if text in line:
            return

frozen = []
for run in range(runs):
    port = free_port()
    mosquitto = broker(port)
    program = headless(port, f"bench/end{run}")
    wait_for(program, "MQTT: připojeno")
    mosquitto.send_signal(signal.SIGSTOP)
    time.sleep(1)  # ten readings wait for the frozen broker
    start = time.monotonic()
    program.send_signal(signal.SIGTERM)
    program.wait(timeout=60)
    frozen.append(time.monotonic() - start)
    mosquitto.kill()
    mosquitto.wait()

back = []
for run in range(runs):
    port = free_port()
    mosquitto = broker(port)
    watcher = subscriber(port, f"bench/back{run}/reading")
    time.sleep(0.5)
    mosquitto.terminate()
    mosquitto.wait()
    program = headless(port, f"bench/back{run}")
    time.sleep(2.0)  # twenty readings wait for a broker that is away
    mosquitto = subprocess.Popen(["mosquitto", "-c", f"{home}/mosquitto-{port}.conf"],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.8)
    program.send_signal(signal.SIGTERM)
    said = program.communicate(timeout=60)[1]
    time.sleep(2)  # the watcher reconnects by itself
    watcher.terminate()
    arrived = len(watcher.communicate()[0].splitlines())
    mosquitto.kill()
    mosquitto.wait()
    lost = [l for l in said.splitlines() if "nedoručené" in l]
    back.append((arrived, lost[0] if lost else "nothing lost"))

sim.terminate()
print("the end with a frozen broker, s:", ", ".join(f"{t:.2f}" for t in frozen))
for arrived, said in back:
    print(f"a broker back 0.8 s before the end: {arrived} readings arrived; the program said: {said}")
PY
