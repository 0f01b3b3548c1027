// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reading_history.h"

#include "session_figures.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace hydravelon
{

namespace
{

constexpr std::size_t kBlockBytes = sizeof(ReadingColumns::Block);
// Readings of the recent stretch are thinned a block at a time, in slices of this many: at
// most six of them stay, so a block shrinks at least tenfold.
constexpr std::size_t kRecentSlice = 64;
// The older points are thinned again in slices of this many once they fill their share: at
// least by half, as six of them stay at most.
constexpr std::size_t kOlderSlice = 12;

} // namespace

ReadingHistory::ReadingHistory(std::size_t ceilingBytes)
{
    if (ceilingBytes == 0)
        return;
    // Half for the recent stretch, a quarter for the older points, and room for thinning them
    // (a fresh set at most half as large) and for the last block before it is thinned.
    m_recentBlocks = std::max<std::size_t>(2, ceilingBytes / 2 / kBlockBytes);
    m_mostOlder = std::max<std::size_t>(4 * ReadingColumns::kBlockSize,
        ceilingBytes / 4 / (kBlockBytes / ReadingColumns::kBlockSize + 1));
}

void ReadingHistory::Append(MonotonicTime time, double frequency, std::optional<double> flow)
{
    if (m_recentBlocks == 0)
        return;
    if (m_recent.Empty() && !m_older.Empty())
        time = std::max(time, m_older.TimeAt(m_older.Size() - 1));
    m_recent.Append(time, frequency, flow);
    if (m_recent.Size() <= m_recentBlocks * ReadingColumns::kBlockSize)
        return;
    // The oldest block of the recent stretch joins the older points, thinned; its last reading
    // stays, so the line runs on from the older points to the recent ones as it ran.
    const std::size_t older = m_older.Size();
    ReadingColumns thinned;
    std::vector<std::uint8_t> joins;
    Thin(older, older + ReadingColumns::kBlockSize, kRecentSlice, thinned, joins);
    for (std::size_t i = 0; i < thinned.Size(); ++i) {
        const double flowThere = thinned.FlowAt(i);
        m_older.Append(thinned.TimeAt(i), thinned.FrequencyAt(i),
            std::isnan(flowThere) ? std::nullopt : std::optional(flowThere));
    }
    if (m_olderJoins.capacity() == 0)
        m_olderJoins.reserve(m_mostOlder + ReadingColumns::kBlockSize);
    m_olderJoins.insert(m_olderJoins.end(), joins.begin(), joins.end());
    m_recent.DropFirstBlock();
    if (m_older.Size() <= m_mostOlder)
        return;
    // The older points thinned again, all of them alike: the first and the last stay.
    thinned = ReadingColumns();
    joins.clear();
    joins.reserve(m_olderJoins.capacity());
    Thin(0, m_older.Size(), kOlderSlice, thinned, joins);
    m_older = std::move(thinned);
    m_olderJoins.swap(joins);
}

void ReadingHistory::Thin(std::size_t begin, std::size_t end, std::size_t slice,
    ReadingColumns& older, std::vector<std::uint8_t>& joins) const
{
    // Whether the line runs on from the last point kept to the one at hand.
    std::uint8_t joined = begin == 0 ? 0 : JoinsAt(begin);
    for (std::size_t from = begin; from < end; from += slice) {
        const std::size_t to = std::min(end, from + slice);
        std::array<std::size_t, 6> kept { from, to - 1, from, from, to, to };
        for (std::size_t i = from; i < to; ++i) {
            const double frequency = FrequencyAt(i);
            if (frequency < FrequencyAt(kept[2]))
                kept[2] = i;
            if (frequency > FrequencyAt(kept[3]))
                kept[3] = i;
            const double flow = FlowAt(i);
            if (std::isnan(flow))
                continue;
            if (kept[4] == to || flow < FlowAt(kept[4]))
                kept[4] = i;
            if (kept[5] == to || flow > FlowAt(kept[5]))
                kept[5] = i;
        }
        std::sort(kept.begin(), kept.end());
        std::size_t next = 0;
        for (std::size_t i = from; i < to; ++i) {
            if (i > from || from > begin)
                joined &= JoinsAt(i);
            if (next == kept.size() || kept[next] != i)
                continue;
            while (next < kept.size() && kept[next] == i)
                ++next;
            older.Append(TimeAt(i), FrequencyAt(i),
                std::isnan(FlowAt(i)) ? std::nullopt : std::optional(FlowAt(i)));
            joins.push_back(joined);
            joined = kFrequencyJoins | kFlowJoins;
        }
    }
}

void ReadingHistory::Clear()
{
    m_older = ReadingColumns();
    m_olderJoins = std::vector<std::uint8_t>();
    m_recent.Clear();
}

MonotonicTime ReadingHistory::TimeAt(std::size_t index) const
{
    const std::size_t older = m_older.Size();
    return index < older ? m_older.TimeAt(index) : m_recent.TimeAt(index - older);
}

double ReadingHistory::FrequencyAt(std::size_t index) const
{
    const std::size_t older = m_older.Size();
    return index < older ? m_older.FrequencyAt(index) : m_recent.FrequencyAt(index - older);
}

double ReadingHistory::FlowAt(std::size_t index) const
{
    const std::size_t older = m_older.Size();
    return index < older ? m_older.FlowAt(index) : m_recent.FlowAt(index - older);
}

std::uint8_t ReadingHistory::JoinsAt(std::size_t index) const
{
    if (index < m_older.Size())
        return m_olderJoins[index];
    // Among every reading, and from the last older point, the last reading before them.
    std::uint8_t joins = 0;
    if (TimeAt(index) - TimeAt(index - 1) <= kLongestVolumeStep) {
        joins = kFrequencyJoins;
        if (!std::isnan(FlowAt(index)) && !std::isnan(FlowAt(index - 1)))
            joins |= kFlowJoins;
    }
    return joins;
}

bool ReadingHistory::FrequencyJoins(std::size_t index) const
{
    return (JoinsAt(index) & kFrequencyJoins) != 0;
}

bool ReadingHistory::FlowJoins(std::size_t index) const
{
    return (JoinsAt(index) & kFlowJoins) != 0;
}

std::size_t ReadingHistory::LowerBound(MonotonicTime time) const
{
    const std::size_t older = m_older.LowerBound(time);
    return older < m_older.Size() ? older : m_older.Size() + m_recent.LowerBound(time);
}

std::size_t ReadingHistory::UpperBound(MonotonicTime time) const
{
    const std::size_t older = m_older.UpperBound(time);
    return older < m_older.Size() ? older : m_older.Size() + m_recent.UpperBound(time);
}

std::size_t ReadingHistory::BytesHeld() const
{
    return (m_older.Blocks() + m_recent.Blocks()) * kBlockBytes + m_olderJoins.capacity();
}

} // namespace hydravelon
