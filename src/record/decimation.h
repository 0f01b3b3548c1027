// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "stamped_reading.h"

#include <vector>

namespace hydravelon
{

class ReadingColumns;

struct PlotPoint {
    MonotonicTime time;
    double value = 0;
    bool operator==(const PlotPoint&) const = default;
};

// What a plot draws of a time span: for each pixel column the lowest and the highest value in
// it, at their own times and in time order (one point where they are the same reading). A
// column without a reading gives no point; the flow skips the readings without a flow.
struct DecimatedView {
    std::vector<PlotPoint> frequency;
    std::vector<PlotPoint> flow;
};

// The readings from `from` to `to`, both included, divided into `columns` equal slices of
// time. At most four points a column, however many readings the span holds, so a day of
// readings draws as fast as a minute. Nothing when `columns` is below 1 or `to` before `from`.
DecimatedView Decimate(
    const ReadingColumns& readings, MonotonicTime from, MonotonicTime to, int columns);

} // namespace hydravelon
