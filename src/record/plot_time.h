// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The plot's time, apart from any widget: the session's steady times laid on the clock of the
// day, and the stretch the plot shows while it follows the newest reading.

#include "session_figures.h"
#include "stamped_reading.h"
#include "time_axis.h"

#include <optional>

namespace hydravelon
{

// A stretch of steady time, both ends included.
struct MonotonicSpan {
    MonotonicTime from {};
    MonotonicTime to {};
    bool operator==(const MonotonicSpan&) const = default;
};

// The plot's time axis is the clock of the day in milliseconds since the epoch; the readings
// are stamped with a steady clock, which the clock of the day may jump against. The steady
// times are laid on the day from the session's first reading: its clock of the day and its
// steady time are the same moment, and every other time is that moment plus the steady time
// since. Converting a local time is costly, so it is done once, when the clock is made.
class SessionClock
{
public:
    // From the session's first reading; a session without one lays its steady zero on the
    // epoch.
    explicit SessionClock(const SessionFigures& figures);

    double WallMilliseconds(MonotonicTime time) const;
    MonotonicTime MonotonicAt(double wallMilliseconds) const;

    TimeRange WallRange(const MonotonicSpan& span) const;
    MonotonicSpan MonotonicSpanOf(const TimeRange& range) const;

private:
    double m_startMilliseconds = 0;
    MonotonicTime m_startMonotonic {};
};

// What the plot shows while it follows the newest reading, for readings from `first` to
// `last`: a span of `length` fills from the session's start, then moves along with the newest
// reading; without a length, the whole session, at least a second of it.
MonotonicSpan FollowingSpan(
    MonotonicTime first, MonotonicTime last, std::optional<MonotonicTime> length);

} // namespace hydravelon
