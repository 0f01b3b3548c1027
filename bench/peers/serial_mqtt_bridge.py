# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The bridge a user would write to bring a meter's readings to a broker: pyserial and paho-mqtt,
each reading published as JSON with its time, frequency, flow and constant (QoS 1), the status
retained with a last will. bench/peer_figures.sh measures it beside the program without a window
publishing the same.
    python3 serial_mqtt_bridge.py DEVICE BROKER_PORT TOPIC_PREFIX"""
import datetime
import json
import signal
import sys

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
line = serial.Serial(device, 1200, timeout=None)
print("COM ZAPNUT: " + device, file=sys.stderr, flush=True)
try:
    while True:
        text = line.read_until(b"\n").strip()
        try:
            frequency = float(text)
        except ValueError:
            continue
        client.publish(prefix + "/reading", json.dumps({
            "time": datetime.datetime.now().astimezone().isoformat(timespec="milliseconds"),
            "frequency_Hz": frequency, "flow": frequency / 7.5, "flow_unit": "l/min",
            "constant": 7.5}), qos=1)
finally:
    client.publish(prefix + "/status", "offline", qos=1, retain=True).wait_for_publish(5)
    client.disconnect()
    client.loop_stop()
