// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "stamped_reading.h"

#include <cstddef>
#include <vector>

namespace hydravelon
{

class ReadingColumns;
class ReadingHistory;

struct PlotPoint {
    MonotonicTime time;
    double value = 0;
    bool operator==(const PlotPoint&) const = default;
};

// What a plot draws of a time span: for each pixel column the lowest and the highest value in
// it, at their own times and in time order (one point where they are the same reading). A
// column without a reading gives no point; the flow skips the readings without a flow.
//
// The line breaks where the volume leaves the flow out: after more than kLongestVolumeStep
// without a reading, and for the flow also across readings without a flow. The breaks are the
// indexes of the points that start a new stretch. A break is found to the pixel column: one
// inside a column breaks the line before that column's points.
struct DecimatedView {
    std::vector<PlotPoint> frequency;
    std::vector<PlotPoint> flow;
    std::vector<std::size_t> frequencyBreaks;
    std::vector<std::size_t> flowBreaks;
    // Filled by DecimateToEdges() only.
    std::vector<PlotPoint> frequencyNeighbours;
    std::vector<PlotPoint> flowNeighbours;
};

// The readings from `from` to `to`, both included, divided into `columns` equal slices of
// time. At most four points a column, however many readings the span holds, so a day of
// readings draws as fast as a minute. Nothing when `columns` is below 1 or `to` before `from`.
DecimatedView Decimate(
    const ReadingColumns& readings, MonotonicTime from, MonotonicTime to, int columns);
DecimatedView Decimate(
    const ReadingHistory& readings, MonotonicTime from, MonotonicTime to, int columns);

// What the plot draws of a span: Decimate()'s view, and where the line runs on from a reading
// just outside the span (no break between), a point at that edge of the span on the line
// between the two, so the line reaches the plot's edges and a span between two readings shows
// the line across it. The readings just outside go into the neighbours, so an axis keeps their
// level where nothing is drawn.
DecimatedView DecimateToEdges(
    const ReadingColumns& readings, MonotonicTime from, MonotonicTime to, int columns);
DecimatedView DecimateToEdges(
    const ReadingHistory& readings, MonotonicTime from, MonotonicTime to, int columns);

// The breaks of `points` that stay when a line may have at most `most` stretches: the widest,
// those narrower than the widest `most` - 1 join the stretches on either side (a gap too narrow
// to be seen among so many). All of them when there are fewer.
std::vector<std::size_t> WidestBreaks(
    const std::vector<PlotPoint>& points, const std::vector<std::size_t>& breaks, std::size_t most);

} // namespace hydravelon
