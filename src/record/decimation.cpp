// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decimation.h"

#include "reading_columns.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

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

    // Hands the column's points to `points` in time order and starts the next column.
    void Flush(std::vector<PlotPoint>& points)
    {
        if (!m_any)
            return;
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
};

} // namespace

DecimatedView Decimate(
    const ReadingColumns& readings, MonotonicTime from, MonotonicTime to, int columns)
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
    // Block by block, so the inner loop reads plain arrays.
    while (index < end) {
        const auto& block = readings.BlockAt(index >> ReadingColumns::kBlockShift);
        const std::size_t blockEnd = std::min(end, (index | (ReadingColumns::kBlockSize - 1)) + 1);
        for (; index < blockEnd; ++index) {
            const std::size_t slot = index & (ReadingColumns::kBlockSize - 1);
            const std::int64_t time = block.time[slot];
            if (time >= boundary) {
                frequency.Flush(view.frequency);
                flow.Flush(view.flow);
                while (time >= boundary)
                    boundary = columnEnd(++column);
            }
            frequency.Take(time, block.frequency[slot]);
            if (!std::isnan(block.flow[slot]))
                flow.Take(time, block.flow[slot]);
        }
    }
    frequency.Flush(view.frequency);
    flow.Flush(view.flow);
    return view;
}

} // namespace hydravelon
