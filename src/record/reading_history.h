// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "reading_columns.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace hydravelon
{

// What a plot keeps of a session, in memory that stops growing at a ceiling set beforehand,
// however long the session runs: every reading of a recent stretch, and of the older ones only
// the readings that a plot of them needs: the lowest and the highest frequency and flow, the
// first and the last, of each slice. Each time the older points fill their share they are all
// thinned again the same way, so their slices widen as the session grows. A zoom into a past
// stretch shows the true extremes of every slice within it, at their own times.
// Each kept reading knows whether the line ran on to it from the kept reading before it (no
// step longer than kLongestVolumeStep, and for the flow no reading without one, in between),
// so the line breaks where it broke among all the readings.
//
// Points are numbered in time order, the older ones first; a number stays with its reading only
// until the next Append().
class ReadingHistory
{
public:
    // Every reading of the last day and a half at ten readings a second (of the last 23 minutes
    // at a thousand), and the extremes of years before that.
    static constexpr std::size_t kWindowCeiling = std::size_t { 64 } << 20;

    // `ceilingBytes` of 0 keeps nothing.
    explicit ReadingHistory(std::size_t ceilingBytes = kWindowCeiling);

    // A time before the last reading's is taken as the last reading's.
    void Append(MonotonicTime time, double frequency, std::optional<double> flow);
    void Clear();

    std::size_t Size() const { return m_older.Size() + m_recent.Size(); }
    bool Empty() const { return Size() == 0; }
    MonotonicTime TimeAt(std::size_t index) const;
    double FrequencyAt(std::size_t index) const;
    // NaN where the reading had no flow.
    double FlowAt(std::size_t index) const;
    // Whether the line runs on from point `index` - 1 to point `index` (index above 0).
    bool FrequencyJoins(std::size_t index) const;
    bool FlowJoins(std::size_t index) const;

    // The first index whose time is not before `time`.
    std::size_t LowerBound(MonotonicTime time) const;
    // The first index whose time is after `time`.
    std::size_t UpperBound(MonotonicTime time) const;

    // How many of the points are every reading of their stretch: the newest ones.
    std::size_t RecentSize() const { return m_recent.Size(); }
    // The memory the points hold.
    std::size_t BytesHeld() const;

    // The points in their two parts, for a plot to read them as plain columns: the older ones
    // with whether the line runs on to each, then every reading of the recent stretch.
    enum Join : std::uint8_t { kFrequencyJoins = 1, kFlowJoins = 2 };
    const ReadingColumns& Older() const { return m_older; }
    const std::vector<std::uint8_t>& OlderJoins() const { return m_olderJoins; }
    const ReadingColumns& Recent() const { return m_recent; }

private:
    std::uint8_t JoinsAt(std::size_t index) const;
    // Thins the points [begin, end) by keeping those a plot needs of each `slice` of them, into
    // `older` and their joins into `joins`.
    void Thin(std::size_t begin, std::size_t end, std::size_t slice, ReadingColumns& older,
        std::vector<std::uint8_t>& joins) const;

    std::size_t m_recentBlocks = 0;
    std::size_t m_mostOlder = 0;
    ReadingColumns m_older;
    std::vector<std::uint8_t> m_olderJoins;
    ReadingColumns m_recent;
};

} // namespace hydravelon
