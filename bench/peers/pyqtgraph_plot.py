# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
"""The plot a user would write with pyqtgraph and pyserial: the frequency and the flow of every
reading plotted over time as the readings come (the line's descriptor watched by Qt), with the
count, the minimum, mean and maximum and the volume beneath. bench/peer_figures.sh measures it
beside the program's record window.
    python3 pyqtgraph_plot.py DEVICE [CONSTANT]"""
import sys
import time

import pyqtgraph as pg
import serial
from pyqtgraph.Qt import QtCore, QtWidgets

device = sys.argv[1]
constant = float(sys.argv[2]) if len(sys.argv) > 2 else 7.5
line = serial.Serial(device, 1200, timeout=0)

app = pg.mkQApp("Průběh měření")
window = QtWidgets.QWidget()
layout = QtWidgets.QVBoxLayout(window)
plot = pg.PlotWidget(axisItems={"bottom": pg.DateAxisItem()})
plot.addLegend()
frequency_curve = plot.plot(pen=pg.mkPen((31, 104, 180), width=1), name="Frekvence (Hz)")
flow_curve = plot.plot(pen=pg.mkPen((214, 95, 0), width=1), name="Průtok (l/min)")
figures = QtWidgets.QLabel()
layout.addWidget(plot, 1)
layout.addWidget(figures)
window.resize(900, 680)
window.show()
times, frequencies, flows = [], [], []
volume = 0.0
pending = b""


def take():
    """Takes the whole readings that came, plots them all and updates the figures."""
    global pending, volume
    pending += line.read(line.in_waiting or 1)
    *whole, pending = pending.replace(b"\r", b"\n").split(b"\n")
    now = time.time()
    for text in whole:
        try:
            value = float(text)
        except ValueError:
            continue
        if times and now - times[-1] <= 5:
            volume += (flows[-1] + value / constant) / 2 * (now - times[-1]) / 60
        times.append(now)
        frequencies.append(value)
        flows.append(value / constant)
    if not whole:
        return
    frequency_curve.setData(times, frequencies)
    flow_curve.setData(times, flows)
    figures.setText(f"Počet odečtů: {len(times)}   frekvence min {min(frequencies):g} "
                    f"průměr {sum(frequencies) / len(frequencies):g} max {max(frequencies):g}"
                    f"   objem {volume:.3f} l")


notifier = QtCore.QSocketNotifier(line.fileno(), QtCore.QSocketNotifier.Type.Read)
notifier.activated.connect(take)
print("COM ZAPNUT", file=sys.stderr, flush=True)
sys.exit(app.exec())
