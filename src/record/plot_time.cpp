// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "plot_time.h"

#include <algorithm>

namespace hydravelon
{

namespace
{

using Milliseconds = std::chrono::duration<double, std::milli>;

} // namespace

SessionClock::SessionClock(const SessionFigures& figures)
    : m_startMilliseconds(
        figures.firstTime.isValid() ? double(figures.firstTime.toMSecsSinceEpoch()) : 0)
    , m_startMonotonic(figures.firstMonotonic)
{
}

double SessionClock::WallMilliseconds(MonotonicTime time) const
{
    // Example: the session started at 1,000,000 ms wall time and 10 s steady time; a steady time
    // of 12.5 s gives 1,002,500 ms.
    return m_startMilliseconds + Milliseconds(time - m_startMonotonic).count();
}

MonotonicTime SessionClock::MonotonicAt(double wallMilliseconds) const
{
    // duration_cast truncates toward zero to MonotonicTime's tick.
    return m_startMonotonic
        + std::chrono::duration_cast<MonotonicTime>(
            Milliseconds(wallMilliseconds - m_startMilliseconds));
}

TimeRange SessionClock::WallRange(const MonotonicSpan& span) const
{
    return { WallMilliseconds(span.from), WallMilliseconds(span.to) };
}

MonotonicSpan SessionClock::MonotonicSpanOf(const TimeRange& range) const
{
    return { MonotonicAt(range.from), MonotonicAt(range.to) };
}

MonotonicSpan FollowingSpan(
    MonotonicTime first, MonotonicTime last, std::optional<MonotonicTime> length)
{
    // Without a length, the width is the session's span, at least 1 s.
    const MonotonicTime width
        = length.value_or(std::max<MonotonicTime>(last - first, std::chrono::seconds(1)));
    // Example: with a length of 10 s and first at 0, last at 3 s gives [0, 10] and last at 25 s
    // gives [15, 25]; with no length, last at 3 s gives [0, 3].
    const MonotonicTime to = std::max(last, first + width);
    return { to - width, to };
}

} // namespace hydravelon
