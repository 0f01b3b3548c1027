#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Meters publishing to three brokers in turn while one of them goes away: METERS sessions without a
# window (default 10), each on a pseudo-terminal of its own fed 10 readings a second for SECONDS
# (default 60), each given the three brokers' URLs (starting at a different one, so that some use
# the one that goes), with a spool on disk. A third into the run one broker is killed, and it is
# started again after OUTAGE seconds (default 15). Once with a cluster of three nats-server nodes
# (JetStream and the MQTT listener on; Debian's nats-server), once with three mosquittos that know
# nothing of each other. A subscriber with a persistent QoS 1 session on each broker the meters may
# use counts what arrived. Prints readings sent (rows of the CSVs), received, missing and
# duplicated (by the readings' seq), CPU and RSS per meter, bytes written to disk per reading
# (spool and CSV) and the meters' fsyncs a second. Only 127.0.0.1. Prints; checks nothing.
#   bash bench/mqtt_cluster.sh [nats|mosquitto|both] [METERS] [SECONDS] [OUTAGE] [BUILD]
set -euo pipefail
which=${1:-both}
meters=${2:-10}
seconds=${3:-60}
outage=${4:-15}
build=${5:-$(dirname "$0")/../build}
cmake --build "$build" --target hydravelon >/dev/null
bin=$(cd "$build/bin" && pwd)
for tool in /usr/sbin/mosquitto mosquitto_sub mosquitto_pub strace; do
    command -v "$tool" >/dev/null || {
        echo "$tool is missing: bash tools/packages.sh" >&2
        exit 1
    }
done
if [ "$which" != mosquitto ] && ! command -v nats-server >/dev/null; then
    echo "nats-server is missing: apt-get install nats-server" >&2
    exit 1
fi

python3 - "$bin" "$which" "$meters" "$seconds" "$outage" <<'PY'
import json, os, shutil, signal, socket, subprocess, sys, tempfile, time, tty

bin_dir, which = sys.argv[1], sys.argv[2]
meters, seconds, outage = int(sys.argv[3]), float(sys.argv[4]), float(sys.argv[5])
period = 0.1
started = []

def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]

def cpu_seconds(pid):
    total = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            total += int(open(f"/proc/{pid}/task/{task}/schedstat").read().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e9

def rss_mb(pid):
    return next(int(l.split()[1]) / 1024 for l in open(f"/proc/{pid}/status")
                if l.startswith("VmRSS:"))

def written_bytes(pid):
    return next(int(l.split()[1]) for l in open(f"/proc/{pid}/io") if l.startswith("write_bytes"))

def start(args, env, **kwargs):
    process = subprocess.Popen(args, env=env, stdin=subprocess.DEVNULL, **kwargs)
    started.append(process)
    return process

def end(process, sig=signal.SIGTERM):
    if process.poll() is None:
        process.send_signal(sig)
        try:
            process.wait(30)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

def wait_for(condition, what, bound=60.0):
    deadline = time.monotonic() + bound
    while not condition():
        if time.monotonic() > deadline:
            sys.exit(f"{what}: not within {bound:.0f} s")
        time.sleep(0.2)

class Node:
    """One broker on loopback whose store outlives a restart."""
    def __init__(self, kind, index, work, peers):
        self.kind, self.index, self.work = kind, index, work
        self.port = free_port()
        self.directory = f"{work}/node{index}"
        os.makedirs(self.directory)
        self.config = f"{self.directory}/broker.conf"
        if kind == "nats":
            routes = ", ".join(f"nats-route://127.0.0.1:{p}" for i, p in enumerate(peers)
                               if i != index)
            with open(self.config, "w") as f:
                f.write(f"server_name: n{index}\n"
                        f"listen: 127.0.0.1:{free_port()}\n"
                        f"jetstream {{ store_dir: \"{self.directory}/js\" }}\n"
                        f"mqtt {{ listen: 127.0.0.1:{self.port} }}\n"
                        f"cluster {{ name: bench, listen: 127.0.0.1:{peers[index]}, "
                        f"routes: [{routes}] }}\n")
            self.args = ["nats-server", "-c", self.config, "-l", f"{self.directory}/log"]
        else:
            if os.geteuid() == 0:
                shutil.chown(self.directory, "mosquitto", "mosquitto")
            with open(self.config, "w") as f:
                f.write(f"listener {self.port} 127.0.0.1\nallow_anonymous true\n"
                        f"persistence true\npersistence_location {self.directory}/\n"
                        "max_queued_messages 0\n")
            self.args = ["/usr/sbin/mosquitto", "-c", self.config]
        self.process = None

    def start(self, env):
        self.process = start(self.args, env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def stop(self):
        # A NATS node is killed: its store is on disk. mosquitto keeps its store only when it ends
        # in order, so it is ended so.
        end(self.process, signal.SIGKILL if self.kind == "nats" else signal.SIGTERM)

    def takes_qos1(self, env):
        return subprocess.run(["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.port), "-q",
                               "1", "-t", "bench/ready", "-m", "x"], env=env,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                              timeout=20).returncode == 0

def run(kind):
    work = tempfile.mkdtemp(prefix=f"hydravelon-cluster-{kind}-")
    os.chmod(work, 0o755)
    env = dict(os.environ, XDG_CONFIG_HOME=f"{work}/config", XDG_STATE_HOME=f"{work}/state",
               LC_ALL="C.UTF-8")
    try:
        peers = [free_port() for _ in range(3)]
        nodes = [Node(kind, i, work, peers) for i in range(3)]
        for node in nodes:
            node.start(env)
        for node in nodes:
            wait_for(lambda: node.takes_qos1(env), f"{kind} node {node.index}", 120)
        # What arrives on any broker, with a persistent session: NATS routes every message to
        # every node, so one subscriber is enough; three lone mosquittos need one each.
        received = []
        listened = nodes[:1] if kind == "nats" else nodes
        for node in listened:
            out = f"{work}/received{node.index}"
            received.append(out)
            start(["mosquitto_sub", "-h", "127.0.0.1", "-p", str(node.port), "-c", "-q", "1",
                   "-i", f"bench-sub{node.index}", "-t", "bench/+/reading", "-v"], env,
                  stdout=open(out, "wb"), stderr=subprocess.DEVNULL)
        time.sleep(2)
        masters, programs, csvs = [], [], []
        for m in range(meters):
            master, slave = os.openpty()
            tty.setraw(slave)
            device = os.ttyname(slave)
            os.close(slave)
            os.set_blocking(master, False)
            masters.append(master)
            # Each meter starts at another broker; the one that goes (node 1) is first for a third.
            urls = ",".join(f"mqtt://127.0.0.1:{nodes[(m + i) % 3].port}" for i in range(3))
            csv = f"{work}/m{m:02d}.csv"
            csvs.append(csv)
            programs.append(start([f"{bin_dir}/hydravelon", "--headless", "--device", device,
                                   "--constant", "7.5", "--csv", csv, "--mqtt", urls,
                                   "--mqtt-topic", f"bench/m{m:02d}", "--no-mqtt-discovery",
                                   "--mqtt-spool", f"{work}/spool{m:02d}"], env,
                                  stdout=subprocess.DEVNULL,
                                  stderr=open(f"{work}/m{m:02d}.err", "wb")))
        for m in range(meters):
            wait_for(lambda: b"COM ZAPNUT" in open(f"{work}/m{m:02d}.err", "rb").read(),
                     f"meter {m}'s port")
        time.sleep(2)
        cpu_before = [cpu_seconds(p.pid) for p in programs]
        io_before = [written_bytes(p.pid) for p in programs]
        csv_before = sum(os.path.getsize(csv) for csv in csvs)
        strace_out = f"{work}/strace"
        tracer = start(["strace", "-c", "-f", "-e", "trace=fsync,fdatasync", "-o", strace_out,
                        "-p", str(programs[0].pid)], env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        began = time.monotonic()
        ticks = int(round(seconds / period))
        kill_at, back_at = seconds / 3, seconds / 3 + outage
        killed = restarted = None
        for k in range(ticks):
            delay = began + k * period - time.monotonic()
            if delay > 0:
                time.sleep(delay)
            now = time.monotonic() - began
            if killed is None and now >= kill_at:
                nodes[1].stop()
                killed = now
            if killed is not None and restarted is None and now >= back_at:
                nodes[1].start(env)
                restarted = now
            text = str(1000 + k).encode()
            for master in masters:
                try:
                    os.write(master, text)
                    while os.read(master, 4096):
                        pass
                except OSError:
                    pass
        time.sleep(period)
        window = time.monotonic() - began
        tracer.send_signal(signal.SIGINT)
        tracer.wait(30)
        cpu = [(cpu_seconds(p.pid) - b) / window * 100 for p, b in zip(programs, cpu_before)]
        io = [written_bytes(p.pid) - b for p, b in zip(programs, io_before)]
        rss = [rss_mb(p.pid) for p in programs]
        csv_bytes = sum(os.path.getsize(csv) for csv in csvs) - csv_before
        sent = {}
        for m, csv in enumerate(csvs):
            sent[f"bench/m{m:02d}/reading"] = max(0, sum(1 for _ in open(csv)) - 1)
        total_sent = sum(sent.values())

        def arrived():
            seen = {}
            for out in received:
                for line in open(out, "rb"):
                    topic, _, payload = line.partition(b" ")
                    try:
                        seq = json.loads(payload)["seq"]
                    except (ValueError, KeyError):
                        continue
                    key = (topic.decode(), seq)
                    seen[key] = seen.get(key, 0) + 1
            return seen
        # What waited in spools goes out after the feed ends; give it time to arrive.
        deadline = time.monotonic() + 120
        while len(arrived()) < total_sent and time.monotonic() < deadline:
            time.sleep(1)
        seen = arrived()
        duplicates = sum(n - 1 for n in seen.values())
        fsyncs = 0
        if os.path.exists(strace_out):
            for line in open(strace_out):
                parts = line.split()
                if len(parts) >= 5 and parts[-1] in ("fsync", "fdatasync"):
                    fsyncs += int(parts[3])
        print(f"== {kind}: {meters} meters, {seconds:.0f} s at 10 readings/s, node 1 "
              f"{'killed' if kind == 'nats' else 'stopped'} at {killed:.0f} s and started again "
              f"at {restarted:.0f} s")
        print(f"readings sent (CSV rows) {total_sent}, received {len(seen)}, "
              f"missing {total_sent - len([k for k in seen if k[0] in sent])}, "
              f"duplicated by seq {duplicates}")
        print(f"CPU per meter {sum(cpu) / meters:.2f} % of a core (max {max(cpu):.2f} %), "
              f"RSS per meter {sum(rss) / meters:.1f} MB (max {max(rss):.1f} MB)")
        print(f"written to disk per reading {sum(io) / max(1, total_sent):.0f} B, of which "
              f"the spool's {(sum(io) - csv_bytes) / max(1, total_sent):.0f} B "
              f"(/proc/PID/io write_bytes less the CSV's growth), "
              f"fsyncs of meter 0: {fsyncs / window:.1f}/s")
        for m in range(meters):
            end(programs[m])
    finally:
        for process in reversed(started):
            end(process, signal.SIGKILL)
        started.clear()
        shutil.rmtree(work, ignore_errors=True)

for kind in (["nats", "mosquitto"] if which == "both" else [which]):
    run(kind)
PY
