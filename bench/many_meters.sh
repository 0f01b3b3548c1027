#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Many meters into one broker: METERS sessions without a window (default 50), each on a
# pseudo-terminal of its own fed 10 readings a second for SECONDS (default 60), publishing to one
# mosquitto on loopback; a subscriber with a persistent QoS 1 session counts what arrived. Prints
# readings written against readings received (missing, duplicates, out of order), the delay from
# the line to the subscriber, CPU, RSS and PSS per session and the broker's CPU; then the same
# with the broker stopped for OUTAGE seconds (default 10; 0: no such run) in the middle, and how
# long after its restart everything had arrived. Prints; checks nothing.
#   bash bench/many_meters.sh [--csv|--peer] [METERS] [SECONDS] [OUTAGE] [BUILD]
# --csv: no broker; each session records to a CSV file instead, whose rows are counted (the cost
# of a session without publishing, for comparison).
# --peer: in each session's place the bridge a user would otherwise write in Python (pyserial and
# paho-mqtt, QoS 1, a persistent session), measured the same way; it needs Debian's
# python3-serial and python3-paho-mqtt.
set -euo pipefail
mode=mqtt
case "${1:-}" in
--csv) mode=csv && shift ;;
--peer) mode=peer && shift ;;
esac
meters=${1:-50}
seconds=${2:-60}
outage=${3:-10}
build=${4:-$(dirname "$0")/../build}
cmake --build "$build" --target hydravelon hydravelon-headless >/dev/null
bin=$(cd "$build/bin" && pwd)
if [ "$mode" = peer ]; then
    /usr/bin/python3 -c "import paho.mqtt.client, serial" 2>/dev/null || {
        echo "--peer needs: apt-get install python3-serial python3-paho-mqtt" >&2
        exit 1
    }
fi
if [ "$mode" != csv ]; then
    for tool in /usr/sbin/mosquitto mosquitto_sub mosquitto_pub; do
        command -v "$tool" >/dev/null || {
            echo "$tool is missing: bash tools/packages.sh" >&2
            exit 1
        }
    done
fi

python3 - "$bin" "$mode" "$meters" "$seconds" "$outage" <<'PY'
import json, os, pwd, shutil, signal, socket, statistics, subprocess, sys, tempfile
import threading, time, tty

bin_dir, mode = sys.argv[1], sys.argv[2]
meters, seconds, outage = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
period = 0.1  # 10 readings a second
ticks = int(round(seconds / period))
first_value = 1000  # reading k of every meter is the text "1000+k": a reading glued to the next
                    # ("10121013") is no value that was written, and is counted as such
delivery_wait = 60.0
work = tempfile.mkdtemp(prefix="hydravelon-many-meters-")
env = dict(os.environ, XDG_CONFIG_HOME=f"{work}/config", XDG_STATE_HOME=f"{work}/state",
           LC_ALL="C.UTF-8")
for name in ("DISPLAY", "WAYLAND_DISPLAY"):
    env.pop(name, None)
started = []  # every process this script started, to end them whatever happens

def cpu_seconds(pid):
    """The time all the process's threads have run, to the nanosecond."""
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass  # a thread that ended while we looked
    return total / 1e9

def memory_mb(pid):
    """Resident, proportional (shared pages divided among their users) and private memory."""
    fields = {}
    for line in open(f"/proc/{pid}/smaps_rollup"):
        parts = line.split()
        if len(parts) >= 2 and parts[1].isdigit():
            fields[parts[0].rstrip(":")] = int(parts[1]) / 1024
    rss = next(int(l.split()[1]) / 1024 for l in open(f"/proc/{pid}/status")
               if l.startswith("VmRSS:"))
    return rss, fields["Pss"], fields["Private_Clean"] + fields["Private_Dirty"]

def machine_busy():
    """Jiffies the machine's cores were busy and in all, from /proc/stat."""
    values = [int(v) for v in open("/proc/stat").readline().split()[1:]]
    idle = values[3] + values[4]
    return sum(values) - idle, sum(values)

def start(args, **kwargs):
    process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, **kwargs)
    started.append(process)
    return process

def end(process, timeout=30.0, signalled=False):
    """SIGTERM (unless it was sent already: a second one may end a program that is ending in
    order at once), then the exit code and the CPU seconds of its whole life (None if it had to
    be killed). Waits with wait4 to have its resource use."""
    if process.returncode is not None:
        return process.returncode, None
    if not signalled:
        # Not Popen.send_signal, which may reap the process and leave wait4 nothing to wait for.
        os.kill(process.pid, signal.SIGTERM)
    deadline = time.monotonic() + timeout
    while True:
        pid, status, usage = os.wait4(process.pid, os.WNOHANG)
        if pid:
            process.returncode = os.waitstatus_to_exitcode(status)
            return process.returncode, usage.ru_utime + usage.ru_stime
        if time.monotonic() > deadline:
            process.kill()
            process.wait()
            return None, None
        time.sleep(0.02)

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(p / 100 * len(ordered)))] if ordered else float("nan")

class Broker:
    """One mosquitto on loopback with a store of its own, so that the subscriber's persistent
    session and the retained messages outlive a restart."""
    def __init__(self, directory):
        self.directory = directory
        os.makedirs(directory)
        if os.geteuid() == 0:
            # Started by root, mosquitto runs as its own user, which must reach and write its
            # store: without it the subscriber's session would not outlive a restart.
            try:
                user = pwd.getpwnam("mosquitto")
                os.chown(directory, user.pw_uid, user.pw_gid)
                parent = os.path.dirname(directory)
                while parent.startswith(work):
                    os.chmod(parent, 0o711)
                    parent = os.path.dirname(parent)
            except KeyError:
                pass
        self.port = free_port()
        self.config = f"{work}/mosquitto.conf"
        with open(self.config, "w") as f:
            f.write(f"listener {self.port} 127.0.0.1\n"
                    "allow_anonymous true\n"
                    "persistence true\n"
                    f"persistence_location {directory}/\n"
                    f"log_dest file {directory}/mosquitto.log\n"
                    # The default of 1000 messages queued for one client would let the broker
                    # drop readings for the subscriber while 50 sessions send what waited.
                    "max_queued_messages 0\n")
        self.process = None
        self.spent = 0.0  # CPU seconds of the brokers that already ended, within the window
        self.mark = 0.0

    def start(self):
        self.process = start(["/usr/sbin/mosquitto", "-c", self.config],
                             stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while True:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                if not os.path.exists(f"{self.directory}/mosquitto.log"):
                    sys.exit(f"mosquitto cannot write to {self.directory}")
                return
            except OSError:
                if self.process.poll() is not None or time.monotonic() > deadline:
                    sys.exit("mosquitto did not start; its log is in " + self.directory)
                time.sleep(0.02)

    def stop(self):
        before = self.cpu()
        _, life = end(self.process)
        self.spent += (life if life is not None else before) - self.mark
        self.mark = 0.0

    def cpu(self):
        return cpu_seconds(self.process.pid)

    def start_window(self):
        self.spent, self.mark = 0.0, self.cpu()

    def window_cpu(self):
        return self.spent + self.cpu() - self.mark

class Arrivals(threading.Thread):
    """Follows files as they grow and notes when each reading first appeared in one of them."""
    def __init__(self, sources):
        super().__init__(daemon=True)
        self.sources = [(path, parse, [0, b""]) for path, parse in sources]
        self.lock = threading.Lock()
        self.seen = {m: [] for m in range(meters)}  # (value, time) in the order they came
        self.running = True

    def poll(self):
        now = time.monotonic()
        for path, parse, state in self.sources:
            try:
                with open(path, "rb") as f:
                    f.seek(state[0])
                    data = f.read()
            except FileNotFoundError:
                continue
            state[0] += len(data)
            lines = (state[1] + data).split(b"\n")
            state[1] = lines.pop()
            with self.lock:
                for line in lines:
                    got = parse(line)
                    if got is not None:
                        self.seen[got[0]].append((got[1], now))

    def run(self):
        while self.running:
            self.poll()
            time.sleep(0.02)

    def snapshot(self):
        with self.lock:
            return {m: list(v) for m, v in self.seen.items()}

def whole(value):
    """A reading as the integer it was written as, where it is one."""
    return int(value) if isinstance(value, float) and value.is_integer() else value

def mqtt_reading(line):
    topic, _, payload = line.partition(b" ")
    parts = topic.split(b"/")
    if len(parts) != 3 or parts[0] != b"bench" or not parts[1].startswith(b"m"):
        return None
    try:
        value = json.loads(payload)["frequency_Hz"]
    except (ValueError, KeyError, TypeError):
        value = payload.decode(errors="replace")
    return int(parts[1][1:]), whole(value)

def csv_reading(meter):
    def parse(line):
        fields = line.rstrip(b"\r").split(b",")
        if len(fields) < 2 or fields[0] == b"time":
            return None
        try:
            return meter, whole(float(fields[1]))
        except ValueError:
            return meter, fields[1].decode(errors="replace")
    return parse

def has_probe(path):
    with open(path, "rb") as f:
        return b"bench/probe/reading" in f.read()

# The peer: what a user would write to bring a meter's readings to a broker without hydravelon.
PEER = r"""
import datetime, json, signal, sys
import paho.mqtt.client as mqtt
import serial

device, port, prefix = sys.argv[1], int(sys.argv[2]), sys.argv[3]
client = mqtt.Client(client_id=prefix.replace("/", "-"), clean_session=False)
client.max_queued_messages_set(0)
client.will_set(prefix + "/status", "offline", qos=1, retain=True)
client.on_connect = lambda c, userdata, flags, rc: c.publish(prefix + "/status", "online",
                                                             qos=1, retain=True)
client.connect_async("127.0.0.1", port)
client.loop_start()

def stop(signum, frame):
    raise SystemExit(0)
signal.signal(signal.SIGTERM, stop)

# The meter ends a reading by falling quiet: a read that brings nothing in 20 ms ends it.
line = serial.Serial(device, 1200, timeout=0.02)
print("COM ZAPNUT: " + device, file=sys.stderr, flush=True)
text = b""
try:
    while True:
        data = line.read(4096)
        if data:
            text += data
            continue
        if not text:
            continue
        try:
            frequency = float(text)
        except ValueError:
            continue
        finally:
            text = b""
        client.publish(prefix + "/reading", json.dumps({
            "time": datetime.datetime.now().astimezone().isoformat(timespec="milliseconds"),
            "frequency_Hz": frequency, "flow": frequency / 7.5, "flow_unit": "l/min",
            "constant": 7.5}), qos=1)
finally:
    client.publish(prefix + "/status", "offline", qos=1, retain=True).wait_for_publish(5)
    client.disconnect()
    client.loop_stop()
"""

def run(title, label, outage_seconds):
    print(f"\n== {title}", flush=True)
    run_dir = tempfile.mkdtemp(dir=work)
    broker = subscriber = None
    sources = []
    if mode != "csv":
        broker = Broker(f"{run_dir}/broker")
        broker.start()
        received = f"{run_dir}/received.txt"
        subscriber = start(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-v",
                            "-q", "1", "-c", "-i", "bench-counter", "-t", "bench/+/reading"],
                           stdout=open(received, "wb"), stderr=subprocess.DEVNULL)
        # The subscriber is listening once a message of its own comes back to it.
        deadline = time.monotonic() + 20
        while not has_probe(received):
            if time.monotonic() > deadline:
                sys.exit("the subscriber did not connect")
            subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(broker.port),
                            "-q", "1", "-t", "bench/probe/reading", "-m", "probe"],
                           env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            time.sleep(0.2)
        sources.append((received, mqtt_reading))

    masters, programs, errs = [], [], []
    if mode == "peer":
        with open(f"{work}/peer.py", "w") as f:
            f.write(PEER)
    for m in range(meters):
        master, slave = os.openpty()
        tty.setraw(slave)
        device = os.ttyname(slave)
        os.close(slave)  # only the program holds the line open, as with a real adapter
        os.set_blocking(master, False)
        masters.append(master)
        err = f"{run_dir}/m{m:02d}.err"
        errs.append(err)
        args = [f"{bin_dir}/hydravelon", "--headless", "--device", device, "--constant", "7.5"]
        if mode == "peer":
            args = ["/usr/bin/python3", f"{work}/peer.py", device, str(broker.port),
                    f"bench/m{m:02d}"]
        elif mode == "mqtt":
            args += ["--mqtt", f"mqtt://127.0.0.1:{broker.port}",
                     "--mqtt-topic", f"bench/m{m:02d}", "--no-mqtt-discovery"]
        else:
            csv = f"{run_dir}/m{m:02d}.csv"
            args += ["--csv", csv]
            sources.append((csv, csv_reading(m)))
        programs.append(start(args, stdout=subprocess.DEVNULL, stderr=open(err, "wb")))

    deadline = time.monotonic() + 60
    waiting = set(range(meters))
    while waiting:
        for m in list(waiting):
            with open(errs[m], "rb") as f:
                opened = b"COM ZAPNUT" in f.read()
            if opened:
                waiting.discard(m)
            elif programs[m].poll() is not None or time.monotonic() > deadline:
                sys.exit(f"meter {m}: the port did not open (exit code "
                         f"{programs[m].poll()}): {open(errs[m]).read()}")
        time.sleep(0.05)
    time.sleep(2)  # let the links to the broker settle before the window opens

    arrivals = Arrivals(sources)
    arrivals.start()
    written = [set() for _ in range(meters)]
    refused = [0] * meters
    write_times = [{} for _ in range(meters)]  # when each meter's line took each reading
    last_write = [0.0] * meters
    events = {}
    if broker:
        broker.start_window()
    before = [cpu_seconds(p.pid) for p in programs]
    busy_before = machine_busy()
    harness_before = os.times()
    start_time = time.monotonic()

    outage_thread = None
    if broker and outage_seconds > 0:
        def stop_and_restart():
            time.sleep(max(0.0, (seconds - outage_seconds) / 2))
            events["stopped"] = time.monotonic()
            broker.stop()
            time.sleep(max(0.0, events["stopped"] + outage_seconds - time.monotonic()))
            broker.start()
            events["restarted"] = time.monotonic()
        outage_thread = threading.Thread(target=stop_and_restart, daemon=True)
        outage_thread.start()

    for k in range(ticks):
        delay = start_time + k * period - time.monotonic()
        if delay > 0:
            time.sleep(delay)
        text = str(first_value + k).encode()
        for m, master in enumerate(masters):
            # Never two readings to a line closer than half a period, so a late loop does not
            # glue two of them together; it falls behind instead.
            delay = last_write[m] + period / 2 - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            try:
                if os.write(master, text) == len(text):
                    written[m].add(first_value + k)
                    last_write[m] = write_times[m][first_value + k] = time.monotonic()
                else:
                    refused[m] += 1
            except OSError:
                refused[m] += 1
        for master in masters:
            try:
                while os.read(master, 4096):
                    pass
            except OSError:
                pass  # nothing to read (EAGAIN), or the program closed the line (EIO)
    # The window ends one period after the last reading, when the program has handled it.
    time.sleep(max(0.0, max(last_write) + period - time.monotonic()))
    feed_end = time.monotonic()
    if outage_thread:
        outage_thread.join()
    window = feed_end - start_time
    cpu = [(cpu_seconds(p.pid) - b) / window * 100 for p, b in zip(programs, before)]
    broker_cpu = broker.window_cpu() / window * 100 if broker else None
    busy_after = machine_busy()
    harness_after = os.times()
    load = os.getloadavg()

    # Wait until every meter's readings are all there, or for a minute.
    expected = {first_value + k for k in range(ticks)}
    deadline = time.monotonic() + delivery_wait
    while time.monotonic() < deadline:
        seen = arrivals.snapshot()
        if all(written[m] <= {v for v, _ in seen[m]} for m in range(meters)):
            break
        time.sleep(0.1)
    time.sleep(0.5)  # anything sent twice right after the last one
    arrivals.running = False
    arrivals.join()
    arrivals.poll()
    seen = arrivals.snapshot()
    memory = [memory_mb(p.pid) for p in programs]
    broker_memory = memory_mb(broker.process.pid) if broker else None

    missing = duplicates = disorder = unknown = 0
    short_meters, strange, glue_gaps, lost_alone = [], [], [], []
    delays, last_arrival, catch_up = [], 0.0, 0.0
    for m in range(meters):
        firsts = {}
        glued_in = set()
        highest = None
        for value, when in seen[m]:
            if value not in expected:
                unknown += 1
                strange.append(f"m{m:02d}: {value}")
                # Readings glued together: how far apart the line took them.
                digits, text = len(str(first_value)), str(value)
                parts = [text[i:i + digits] for i in range(0, len(text), digits)]
                if len(parts) > 1 and all(p.isdigit() and int(p) in write_times[m]
                                          for p in parts):
                    glued_in.update(int(p) for p in parts)
                    times = [write_times[m][int(p)] for p in parts]
                    glue_gaps += [b - a for a, b in zip(times, times[1:])]
                continue
            if value in firsts:
                duplicates += 1
                continue
            firsts[value] = when
            if highest is not None and value < highest:
                disorder += 1
            highest = value if highest is None else max(highest, value)
        lost_values = sorted(written[m] - firsts.keys())
        lost = len(lost_values)
        missing += lost
        for value in lost_values:
            if value not in glued_in:  # those are told below
                when = write_times[m][value] - start_time
                note = ""
                if "stopped" in events:
                    note = (f", {when - (events['stopped'] - start_time):+.2f} s from the "
                            f"broker's stop")
                lost_alone.append(f"m{m:02d}: {value} (written {when:.2f} s into the feed{note})")
        if lost:
            short_meters.append(f"m{m:02d} ({lost})")
        for value, when in firsts.items():
            written_at = write_times[m][value]
            delays.append(when - written_at)
            last_arrival = max(last_arrival, when)
            if "restarted" in events and written_at < events["restarted"]:
                catch_up = max(catch_up, when - events["restarted"])

    total_written, total_refused = sum(map(len, written)), sum(refused)
    print(f"{meters} sessions, {ticks} readings each at 10 a second: fed over {window:.1f} s "
          f"(planned {seconds:.0f} s)")
    if "restarted" in events:
        print(f"broker stopped {events['stopped'] - start_time:.1f} s into the feed, started "
              f"again {events['restarted'] - start_time:.1f} s in "
              f"({events['restarted'] - events['stopped']:.1f} s without a broker)")
    print(f"readings written {total_written}"
          + (f" ({total_refused} refused by a full line)" if total_refused else "")
          + f", received {total_written - missing}: missing {missing}, duplicates {duplicates},"
          f" out of order {disorder}, not as written (glued or torn) {unknown}")
    print("meters short of readings: " + (", ".join(short_meters) if short_meters else "none"))
    if strange:
        print("readings not as written: " + ", ".join(strange[:6])
              + (" …" if len(strange) > 6 else ""))
    if lost_alone:
        print("readings missing that were not glued to another: " + ", ".join(lost_alone[:10])
              + (" …" if len(lost_alone) > 10 else ""))
    if glue_gaps:
        print(f"readings glued together had been written {min(glue_gaps) * 1000:.0f} to "
              f"{max(glue_gaps) * 1000:.0f} ms apart (median "
              f"{statistics.median(glue_gaps) * 1000:.0f} ms)")
    if delays:
        print(f"line to {'CSV file' if mode == 'csv' else 'subscriber'}: median "
              f"{statistics.median(delays) * 1000:.0f} ms, 99th percentile "
              f"{percentile(delays, 99) * 1000:.0f} ms, max {max(delays) * 1000:.0f} ms "
              f"(files polled every 20 ms); the last reading came "
              f"{last_arrival - max(last_write):.2f} s after the last was written")
    if "restarted" in events:
        print(f"everything written before the restart had arrived {catch_up:.2f} s after it")

    def spread(values, unit, digits):
        return (f"min {min(values):.{digits}f}, median {statistics.median(values):.{digits}f}, "
                f"max {max(values):.{digits}f} {unit}; all {sum(values):.{digits}f} {unit}")
    print(f"CPU per session, % of one core over the feed: {spread(cpu, '%', 3)}")
    print(f"RSS per session at the end: {spread([r for r, _, _ in memory], 'MB', 1)}")
    print(f"PSS per session at the end: {spread([p for _, p, _ in memory], 'MB', 1)}")
    print(f"private memory per session: {spread([u for _, _, u in memory], 'MB', 1)}")
    if broker:
        readings_per_second = total_written / window
        print(f"broker: CPU {broker_cpu:.2f} % of one core over the feed "
              f"({broker_cpu / 100 / readings_per_second * 1e6:.1f} µs a reading in, "
              f"{readings_per_second:.0f} readings a second), RSS {broker_memory[0]:.1f} MB")
    busy = (busy_after[0] - busy_before[0]) / max(1, busy_after[1] - busy_before[1])
    harness = (sum(harness_after[:2]) - sum(harness_before[:2])) / window * 100
    print(f"the machine: {os.cpu_count()} cores {busy * 100:.0f} % busy over the feed, load "
          f"average {load[0]:.1f}; this script's feeding and counting {harness:.1f} % of a core")

    for p in programs:
        os.kill(p.pid, signal.SIGTERM)
    codes = [end(p, signalled=True)[0] for p in programs]
    clean = sum(1 for c in codes if c == 0)
    print(f"sessions ended on SIGTERM: {clean} of {meters} with exit code 0"
          + ("" if clean == meters else f" (others: {[c for c in codes if c != 0]})"))
    said = {}
    for err in errs:
        for line in open(err, encoding="utf-8", errors="replace"):
            if line.startswith("MQTT:"):
                key = line.strip().replace(str(broker.port) if broker else "", "PORT")
                said[key] = said.get(key, 0) + 1
    if said:
        print("what the sessions said about the broker (lines, times said in all):")
    for line, count in sorted(said.items(), key=lambda item: -item[1])[:8]:
        print(f"  {count:4d}× {line}")
    if broker:
        # What a dashboard sees of the sessions now that they ended: the retained messages.
        retained = subprocess.run(
            ["mosquitto_sub", "-h", "127.0.0.1", "-p", str(broker.port), "-v", "--retained-only",
             "-W", "3", "-t", "bench/+/status", "-t", "bench/+/port"],
            env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        kinds = {}
        for line in retained.decode(errors="replace").splitlines():
            topic, _, payload = line.partition(" ")
            key = f"{topic.rsplit('/', 1)[-1]} „{payload}“"
            kinds[key] = kinds.get(key, 0) + 1
        print("retained after the end: " + (", ".join(f"{k} ×{n}" for k, n in sorted(
            kinds.items())) if kinds else "nothing"))
    for master in masters:
        os.close(master)
    if subscriber:
        end(subscriber)
    if broker:
        broker.stop()
    summary.append((label, total_written, total_written - missing, missing, duplicates, disorder,
                    unknown, statistics.median(cpu), statistics.median([r for r, _, _ in memory]),
                    statistics.median([p for _, p, _ in memory]), broker_cpu,
                    catch_up if "restarted" in events else None))

summary = []
try:
    if mode != "csv":
        who = "Python bridges (pyserial, paho-mqtt)" if mode == "peer" else "meters"
        label = f"{meters} {'bridges' if mode == 'peer' else 'sessions'} × {seconds:.0f} s"
        run(f"{meters} {who}, one mosquitto on loopback, broker up throughout",
            f"{label}, broker up", 0)
        if outage > 0:
            run(f"{meters} {who}, the broker stopped for {outage:.0f} s in the middle",
                f"{label}, broker stopped {outage:.0f} s", outage)
    else:
        run(f"{meters} meters recording to CSV files, no broker",
            f"{meters} sessions × {seconds:.0f} s, CSV, no broker", 0)
    print("\n| run | readings written | received | missing | duplicates | out of order | "
          "not as written | CPU per session (median) | RSS per session (median) | "
          "PSS per session (median) | broker CPU | all there after the restart |")
    print("|---" * 12 + "|")
    for (title, written_all, received, lost, twice, disorder, glued, cpu, rss, pss, broker_cpu,
         catch_up) in summary:
        print(f"| {title} | {written_all} | {received} | {lost} | {twice} | {disorder} | {glued} "
              f"| {cpu:.2f} % | {rss:.1f} MB | {pss:.1f} MB | "
              + (f"{broker_cpu:.2f} %" if broker_cpu is not None else "–") + " | "
              + (f"{catch_up:.1f} s" if catch_up is not None else "–") + " |")
finally:
    for process in started:
        if process.returncode is None and process.poll() is None:
            end(process, timeout=10)
    shutil.rmtree(work, ignore_errors=True)
PY
