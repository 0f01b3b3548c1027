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

// The readings from `from` to `to` into `columns` pixel columns, taken in time order run by
// run of columns.
class ColumnScan
{
public:
    ColumnScan(MonotonicTime from, MonotonicTime to, int columns)
        : m_start(from.count())
        , m_to(to.count())
        , m_columns(columns)
        , m_whole((to.count() - m_start) / columns)
        , m_rest((to.count() - m_start) % columns)
        , m_boundary(ColumnEnd(0))
        , m_previous(m_start)
    {
    }

    // The readings [index, end) of `readings`; the line runs on to each as the volume counts,
    // from the reading before it.
    void TakeMeasured(const ReadingColumns& readings, std::size_t index, std::size_t end)
    {
        const std::int64_t longestStep = kLongestVolumeStep.count();
        Blockwise(readings, index, end, [&](std::size_t, std::int64_t time, double flow) {
            const bool joins = time - m_previous <= longestStep;
            return std::pair { joins, joins && m_previousFlow && !std::isnan(flow) };
        });
    }

    // The points [index, end) of `points`, whose joins say whether the line runs on to each
    // (ReadingHistory's older points).
    void TakeJoined(const ReadingColumns& points, const std::vector<std::uint8_t>& joins,
        std::size_t index, std::size_t end)
    {
        Blockwise(points, index, end, [&](std::size_t at, std::int64_t, double) {
            return std::pair { (joins[at] & ReadingHistory::kFrequencyJoins) != 0,
                (joins[at] & ReadingHistory::kFlowJoins) != 0 };
        });
    }

    DecimatedView Finish()
    {
        m_frequency.Flush(m_view.frequency, m_view.frequencyBreaks);
        m_flow.Flush(m_view.flow, m_view.flowBreaks);
        return std::move(m_view);
    }

private:
    // The first time past column `column`; the last column takes `to` itself. Column c holds
    // the readings from start + span * c / columns up to the next column's start, in whole
    // nanoseconds; span = whole * columns + rest keeps the products small.
    std::int64_t ColumnEnd(std::int64_t column) const
    {
        if (column + 1 >= m_columns)
            return m_to + 1;
        return m_start + m_whole * (column + 1)
            + (m_rest * (column + 1) + m_columns - 1) / m_columns;
    }

    // Block by block, so the inner loop reads plain arrays.
    template <typename Joins>
    void Blockwise(const ReadingColumns& readings, std::size_t index, std::size_t end, Joins joins)
    {
        while (index < end) {
            const auto& block = readings.BlockAt(index >> ReadingColumns::kBlockShift);
            const std::size_t blockEnd
                = std::min(end, (index | (ReadingColumns::kBlockSize - 1)) + 1);
            for (; index < blockEnd; ++index) {
                const std::size_t slot = index & (ReadingColumns::kBlockSize - 1);
                const std::int64_t time = block.time[slot];
                const double flow = block.flow[slot];
                const auto [frequencyJoins, flowJoins] = joins(index, time, flow);
                Take(time, block.frequency[slot], flow, frequencyJoins, flowJoins);
            }
        }
    }

    void Take(std::int64_t time, double frequency, double flow, bool frequencyJoins, bool flowJoins)
    {
        if (time >= m_boundary) {
            m_frequency.Flush(m_view.frequency, m_view.frequencyBreaks);
            m_flow.Flush(m_view.flow, m_view.flowBreaks);
            while (time >= m_boundary)
                m_boundary = ColumnEnd(++m_column);
        }
        m_previous = time;
        m_previousFlow = !std::isnan(flow);
        if (!frequencyJoins)
            m_frequency.Break();
        m_frequency.Take(time, frequency);
        if (std::isnan(flow))
            return;
        if (m_anyFlow && !flowJoins)
            m_flow.Break();
        m_anyFlow = true;
        m_flow.Take(time, flow);
    }

    std::int64_t m_start;
    std::int64_t m_to;
    std::int64_t m_columns;
    std::int64_t m_whole;
    std::int64_t m_rest;
    std::int64_t m_column = 0;
    std::int64_t m_boundary;
    // The reading before, and whether it had a flow.
    std::int64_t m_previous;
    bool m_previousFlow = false;
    bool m_anyFlow = false;
    ColumnExtremes m_frequency;
    ColumnExtremes m_flow;
    DecimatedView m_view;
};

DecimatedView DecimateAny(
    const ReadingColumns& readings, MonotonicTime from, MonotonicTime to, int columns)
{
    if (columns < 1 || to < from)
        return {};
    ColumnScan scan(from, to, columns);
    scan.TakeMeasured(readings, readings.LowerBound(from), readings.UpperBound(to));
    return scan.Finish();
}

DecimatedView DecimateAny(
    const ReadingHistory& history, MonotonicTime from, MonotonicTime to, int columns)
{
    if (columns < 1 || to < from)
        return {};
    ColumnScan scan(from, to, columns);
    const std::size_t first = history.LowerBound(from);
    const std::size_t end = history.UpperBound(to);
    const std::size_t older = history.Older().Size();
    if (first < std::min(end, older))
        scan.TakeJoined(history.Older(), history.OlderJoins(), first, std::min(end, older));
    if (end > older)
        scan.TakeMeasured(history.Recent(), std::max(first, older) - older, end - older);
    return scan.Finish();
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
