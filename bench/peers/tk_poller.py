# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The read-out a user would write in an afternoon: tkinter and pyserial, reading the line every
100 ms and showing the newest frequency and the flow (frequency / constant), with a status.
bench/peer_figures.sh measures it beside the program's main window.
    python3 tk_poller.py DEVICE [CONSTANT]"""
import sys
import tkinter as tk

import serial

device = sys.argv[1]
constant = float(sys.argv[2]) if len(sys.argv) > 2 else 7.5
line = serial.Serial(device, 1200, timeout=0)

root = tk.Tk()
root.title("Průtokoměr")
frequency = tk.StringVar(value="")
flow = tk.StringVar(value="")
status = tk.StringVar(value="COM ZAPNUT")
for row, (title, value) in enumerate((("Frekvence (Hz)", frequency), ("Průtok (l)", flow))):
    tk.Label(root, text=title).grid(row=row, column=0, sticky="w", padx=6, pady=4)
    tk.Entry(root, textvariable=value, width=16, justify="right").grid(row=row, column=1, padx=6)
tk.Label(root, textvariable=status).grid(row=2, column=0, columnspan=2, pady=4)
pending = b""


def poll():
    """Takes what came since the last poll and shows its newest whole reading."""
    global pending
    try:
        pending += line.read(line.in_waiting or 1)
    except serial.SerialException:
        status.set("COM CHYBA")
    *whole, pending = pending.replace(b"\r", b"\n").split(b"\n")
    for text in reversed(whole):
        try:
            value = float(text)
        except ValueError:
            continue
        frequency.set(f"{value:g}")
        flow.set(f"{value / constant:.5f}".rstrip("0").rstrip("."))
        break
    root.after(100, poll)


print("COM ZAPNUT", file=sys.stderr, flush=True)
root.after(100, poll)
root.mainloop()
