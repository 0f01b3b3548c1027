// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decimation.h"

#include "reading_columns.h"
#include "reading_history.h"
#include "session_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>

namespace hydravelon
{

namespace
{

// The lowest and the highest value met in one column so far.
class ColumnExtremes
{
public:
    void Take(std::int64_t time, double value)
    {
        if (!m_any || value < m_low.value)
            m_low = { MonotonicTime(time), value };
        if (!m_any || value > m_high.value)
            m_high = { MonotonicTime(time), value };
        m_any = true;
    }

    // A break before the column's points: a stretch without readings ended in it.
    void Break() { m_broken = true; }

    // Hands the column's points to `points` in time order, and where a stretch starts to
    // `breaks`, and starts the next column.
    void Flush(std::vector<PlotPoint>& points, std::vector<std::size_t>& breaks)
    {
        if (!m_any)
            return;
        if (m_broken && !points.empty())
            breaks.push_back(points.size());
        m_broken = false;
        const bool lowFirst = m_low.time <= m_high.time;
        points.push_back(lowFirst ? m_low : m_high);
        if (m_low.time != m_high.time || m_low.value != m_high.value)
            points.push_back(lowFirst ? m_high : m_low);
        m_any = false;
    }

private:
    PlotPoint m_low;
    PlotPoint m_high;
    bool m_any = false;
    bool m_broken = false;
};

template <typename Readings>
DecimatedView DecimateAny(
    const Readings& readings, MonotonicTime from, MonotonicTime to, int columns)
{
    DecimatedView view;
    if (columns < 1 || to < from)
        return view;
    std::size_t index = readings.LowerBound(from);
    const std::size_t end = readings.UpperBound(to);
    if (index >= end)
        return view;
    view.frequency.reserve(std::min<std::size_t>(end - index, 2 * std::size_t(columns)));
    view.flow.reserve(view.frequency.capacity());

    // Column c holds the readings from start + span * c / columns up to the next column's
    // start, in whole nanoseconds; span = whole * columns + rest keeps the products small.
    const std::int64_t start = from.count();
    const std::int64_t whole = (to.count() - start) / columns;
    const std::int64_t rest = (to.count() - start) % columns;
    // The first time past column `column`; the last column takes `to` itself.
    const auto columnEnd = [&](std::int64_t column) {
        if (column + 1 >= columns)
            return to.count() + 1;
        return start + whole * (column + 1) + (rest * (column + 1) + columns - 1) / columns;
    };
    std::int64_t column = 0;
    std::int64_t boundary = columnEnd(column);
    ColumnExtremes frequency;
    ColumnExtremes flow;
    bool anyFlow = false;
    for (; index < end; ++index) {
        const std::int64_t time = readings.TimeAt(index).count();
        if (time >= boundary) {
            frequency.Flush(view.frequency, view.frequencyBreaks);
            flow.Flush(view.flow, view.flowBreaks);
            while (time >= boundary)
                boundary = columnEnd(++column);
        }
        if (index > 0 && !readings.FrequencyJoins(index))
            frequency.Break();
        frequency.Take(time, readings.FrequencyAt(index));
        const double flowThere = readings.FlowAt(index);
        if (std::isnan(flowThere))
            continue;
        if (anyFlow && !readings.FlowJoins(index))
            flow.Break();
        anyFlow = true;
        flow.Take(time, flowThere);
    }
    frequency.Flush(view.frequency, view.frequencyBreaks);
    flow.Flush(view.flow, view.flowBreaks);
    return view;
}

template <typename Readings>
DecimatedView DecimateToEdgesAny(
    const Readings& readings, MonotonicTime from, MonotonicTime to, int columns)
{
    DecimatedView view = DecimateAny(readings, from, to, columns);
    if (columns < 1 || to < from || readings.Empty())
        return view;
    const std::size_t first = readings.LowerBound(from);
    const std::size_t after = readings.UpperBound(to);
    // Whether the line runs from reading `a` on to the next one, `b`, as the volume counts.
    const auto frequencyJoins
        = [&](std::size_t, std::size_t b) { return readings.FrequencyJoins(b); };
    const auto flowJoins = [&](std::size_t, std::size_t b) { return readings.FlowJoins(b); };
    // The point at `time` on the line from reading `a` to reading `b`.
    const auto between = [&](std::size_t a, std::size_t b, MonotonicTime time,
                             double (Readings::*value)(std::size_t) const) {
        const double share = std::chrono::duration<double>(time - readings.TimeAt(a)).count()
            / std::chrono::duration<double>(readings.TimeAt(b) - readings.TimeAt(a)).count();
        const double start = (readings.*value)(a);
        return PlotPoint { time, start + share * ((readings.*value)(b)-start) };
    };
    const auto prepend
        = [](std::vector<PlotPoint>& points, std::vector<std::size_t>& breaks, PlotPoint point) {
              for (std::size_t& index : breaks)
                  ++index;
              points.insert(points.begin(), point);
          };
    // The reading before the span and the next one, which is in the span or after it.
    if (first > 0 && first < readings.Size()) {
        const std::size_t before = first - 1;
        view.frequencyNeighbours.push_back(
            { readings.TimeAt(before), readings.FrequencyAt(before) });
        if (!std::isnan(readings.FlowAt(before)))
            view.flowNeighbours.push_back({ readings.TimeAt(before), readings.FlowAt(before) });
        if (readings.TimeAt(first) > from) {
            if (frequencyJoins(before, first)) {
                prepend(view.frequency, view.frequencyBreaks,
                    between(before, first, from, &Readings::FrequencyAt));
            }
            if (flowJoins(before, first))
                prepend(
                    view.flow, view.flowBreaks, between(before, first, from, &Readings::FlowAt));
        }
    }
    // The reading after the span and the one before it, which is in the span or before it.
    if (after > 0 && after < readings.Size()) {
        const std::size_t last = after - 1;
        view.frequencyNeighbours.push_back({ readings.TimeAt(after), readings.FrequencyAt(after) });
        if (!std::isnan(readings.FlowAt(after)))
            view.flowNeighbours.push_back({ readings.TimeAt(after), readings.FlowAt(after) });
        if (readings.TimeAt(last) < to) {
            if (frequencyJoins(last, after))
                view.frequency.push_back(between(last, after, to, &Readings::FrequencyAt));
            if (flowJoins(last, after))
                view.flow.push_back(between(last, after, to, &Readings::FlowAt));
        }
    }
    return view;
}

} // namespace

DecimatedView Decimate(
    const ReadingColumns& readings, MonotonicTime from, MonotonicTime to, int columns)
{
    return DecimateAny(readings, from, to, columns);
}

DecimatedView Decimate(
    const ReadingHistory& readings, MonotonicTime from, MonotonicTime to, int columns)
{
    return DecimateAny(readings, from, to, columns);
}

DecimatedView DecimateToEdges(
    const ReadingColumns& readings, MonotonicTime from, MonotonicTime to, int columns)
{
    return DecimateToEdgesAny(readings, from, to, columns);
}

DecimatedView DecimateToEdges(
    const ReadingHistory& readings, MonotonicTime from, MonotonicTime to, int columns)
{
    return DecimateToEdgesAny(readings, from, to, columns);
}

std::vector<std::size_t> WidestBreaks(
    const std::vector<PlotPoint>& points, const std::vector<std::size_t>& breaks, std::size_t most)
{
    if (most == 0 || breaks.size() < most)
        return breaks;
    const auto width
        = [&](std::size_t index) { return points[index].time - points[index - 1].time; };
    std::vector<MonotonicTime> widths;
    widths.reserve(breaks.size());
    for (const std::size_t index : breaks)
        widths.push_back(width(index));
    // The `most`-th widest: this one and every break as narrow join their stretches.
    std::nth_element(
        widths.begin(), widths.begin() + std::ptrdiff_t(most - 1), widths.end(), std::greater<>());
    const MonotonicTime joined = widths[most - 1];
    std::vector<std::size_t> kept;
    for (const std::size_t index : breaks) {
        if (width(index) > joined)
            kept.push_back(index);
    }
    return kept;
}

} // namespace hydravelon
