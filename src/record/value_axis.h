// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The arithmetic of the plot's value axes, apart from any widget: their range, their ticks on
// round numbers and how their labels are written.

#include "decimation.h"

#include <QString>
#include <vector>

namespace hydravelon
{

// The smallest of 1, 2, 2.5 and 5 times a power of ten that is at least `rough` (above 0).
double RoundStep(double rough);

// Where a curve lies in the plot. The flow is the frequency divided by a constant, so on two
// autoscaled axes the curves would lie on top of each other; each gets a band of its own.
enum class Band { Upper, Lower };

// A value axis: its range, a tick every `step` from a multiple of it, and its labels written
// with `decimals` decimals in fixed notation ('f') or, where that would not fit beside the
// plot, in exponent notation ('e', the decimals of the mantissa).
struct ValueScale {
    double minimum = 0;
    double maximum = 1;
    double step = 1;
    char notation = 'f';
    int decimals = 0;

    // The label format for a QValueAxis, such as "%.2f".
    QString LabelFormat() const;
};

// The axis that puts the values from `low` to `high` (what is drawn) into their band, a little
// less than half of its height, ticked on round numbers, about six ticks in all.
ValueScale FitValueScale(double low, double high, Band band);

// The axis for the points a curve draws (what is not a finite number left out, 0 to 1 when
// nothing is left), or, where it draws none, for its neighbours: an axis keeps the level of the
// readings on either side of a stretch without any.
ValueScale FitValueScale(
    const std::vector<PlotPoint>& drawn, const std::vector<PlotPoint>& neighbours, Band band);

} // namespace hydravelon
