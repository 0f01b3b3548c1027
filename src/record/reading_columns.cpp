// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reading_columns.h"

#include <algorithm>
#include <cmath>

namespace hydravelon
{

namespace
{

// kBlockSize is a power of two, so index & kIndexMask is the slot and index >> kBlockShift is the
// block.
constexpr std::size_t kIndexMask = ReadingColumns::kBlockSize - 1;

} // namespace

void ReadingColumns::Append(MonotonicTime time, double frequency, std::optional<double> flow)
{
    std::int64_t ticks = time.count();
    // Example: the last reading is at 7 and this one is stamped 5, so it is stored at 7. This
    // keeps the times sorted for the binary searches.
    if (m_size > 0)
        ticks = std::max(ticks, TimeAt(m_size - 1).count());
    // A size that is a multiple of kBlockSize, 0 included, means the last block is full or there
    // is none yet.
    if ((m_size & kIndexMask) == 0) {
        // A block's arrays stay uninitialised until written; only [0, m_size) is ever read.
        m_blocks.push_back(std::make_unique_for_overwrite<Block>());
    }
    Block& block = *m_blocks.back();
    const std::size_t slot = m_size & kIndexMask;
    block.time[slot] = ticks;
    block.frequency[slot] = frequency;
    // A missing flow is stored as NaN; FlowAt() and FlowJoins() test for it.
    block.flow[slot] = flow.value_or(NAN);
    ++m_size;
}

void ReadingColumns::Clear()
{
    // Assigning a fresh vector also gives back the vector's capacity, which clear() would keep.
    m_blocks = std::vector<std::unique_ptr<Block>>();
    m_size = 0;
}

void ReadingColumns::DropFirstBlock()
{
    m_blocks.erase(m_blocks.begin());
    // Every remaining index shifts down by kBlockSize.
    m_size -= kBlockSize;
}

bool ReadingColumns::FlowJoins(std::size_t index) const
{
    // Both flows must be present and the time step short enough; index must be above 0.
    return !std::isnan(FlowAt(index - 1)) && !std::isnan(FlowAt(index)) && FrequencyJoins(index);
}

MonotonicTime ReadingColumns::TimeAt(std::size_t index) const
{
    // Example: index 5000 is block 1, slot 904.
    return MonotonicTime(m_blocks[index >> kBlockShift]->time[index & kIndexMask]);
}

double ReadingColumns::FrequencyAt(std::size_t index) const
{
    return m_blocks[index >> kBlockShift]->frequency[index & kIndexMask];
}

double ReadingColumns::FlowAt(std::size_t index) const
{
    return m_blocks[index >> kBlockShift]->flow[index & kIndexMask];
}

std::size_t ReadingColumns::LowerBound(MonotonicTime time) const
{
    // Sorted times make the predicate stay true once it holds, as FirstWhere() requires.
    return FirstWhere([&](std::size_t i) { return TimeAt(i) >= time; });
}

std::size_t ReadingColumns::UpperBound(MonotonicTime time) const
{
    return FirstWhere([&](std::size_t i) { return TimeAt(i) > time; });
}

template <typename Predicate> std::size_t ReadingColumns::FirstWhere(Predicate holds) const
{
    std::size_t low = 0;
    std::size_t high = m_size;
    while (low < high) {
        // Computed this way so that low + high cannot overflow.
        const std::size_t middle = low + (high - low) / 2;
        if (holds(middle))
            high = middle;
        else
            low = middle + 1;
    }
    // Equals m_size when the predicate holds nowhere, including when empty.
    return low;
}

} // namespace hydravelon
