// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "session_figures.h"
#include "stamped_reading.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace hydravelon
{

// Readings as three columns: monotonic time, frequency and flow, 24 bytes a reading: those of a
// recording read back, and the points a ReadingHistory keeps. They grow in fixed blocks rather than
// by doubling one array, so a day of readings never holds a spare half or a copy in the middle of a
// reallocation. Times never go back: each reading's time is at least the one before it.
class ReadingColumns
{
public:
    // A time before the last reading's is taken as the last reading's.
    void Append(MonotonicTime time, double frequency, std::optional<double> flow);
    void Clear();
    // Forgets the oldest kBlockSize readings; there must be more than that.
    void DropFirstBlock();

    std::size_t Size() const { return m_size; }
    bool Empty() const { return m_size == 0; }
    MonotonicTime TimeAt(std::size_t index) const;
    double FrequencyAt(std::size_t index) const;
    // NaN where the reading had no flow.
    double FlowAt(std::size_t index) const;
    // Whether the line runs on from reading `index` - 1 to reading `index` (index above 0), as
    // the volume counts.
    bool FrequencyJoins(std::size_t index) const
    {
        return TimeAt(index) - TimeAt(index - 1) <= kLongestVolumeStep;
    }
    bool FlowJoins(std::size_t index) const;

    // The first index whose time is not before `time`.
    std::size_t LowerBound(MonotonicTime time) const;
    // The first index whose time is after `time`.
    std::size_t UpperBound(MonotonicTime time) const;

    static constexpr std::size_t kBlockShift = 12;
    static constexpr std::size_t kBlockSize = std::size_t { 1 } << kBlockShift;

    struct Block {
        std::array<std::int64_t, kBlockSize> time;
        std::array<double, kBlockSize> frequency;
        std::array<double, kBlockSize> flow;
    };
    const Block& BlockAt(std::size_t blockIndex) const { return *m_blocks[blockIndex]; }
    std::size_t Blocks() const { return m_blocks.size(); }

private:
    // The first index at which `holds` becomes true; it must stay true from there on.
    template <typename Predicate> std::size_t FirstWhere(Predicate holds) const;

    std::vector<std::unique_ptr<Block>> m_blocks;
    std::size_t m_size = 0;
};

} // namespace hydravelon
