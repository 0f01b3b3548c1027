// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "line_framer.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace hydravelon
{

std::chrono::microseconds CharacterTime(
    std::int32_t baudRate, std::int16_t parity, std::int16_t dataBits, std::int16_t stopBits)
{
    const double bits = 1 + dataBits + (parity != 0 ? 1 : 0) + (stopBits == 0 ? 1 : 2);
    return std::chrono::microseconds(static_cast<long long>(std::ceil(bits * 1e6 / baudRate)));
}

std::chrono::microseconds QuietTime(
    std::int32_t baudRate, std::int16_t parity, std::int16_t dataBits, std::int16_t stopBits)
{
    const double bits = 1 + dataBits + (parity != 0 ? 1 : 0) + (stopBits == 0 ? 1 : 2);
    const auto twoCharacters
        = std::chrono::microseconds(static_cast<long long>(std::ceil(2 * bits * 1e6 / baudRate)));
    return std::max(twoCharacters, LineFramer::kQuietMinimum);
}

void LineFramer::Arrived(
    QByteArrayView bytes, Clock::time_point at, std::chrono::microseconds heldUp)
{
    if (bytes.isEmpty())
        return;
    // The reader found the bytes that wait still open when it took these, later than a gap
    // would have ended them: the new ones may have come before that or after.
    if (!m_pending.isEmpty() && at - m_lastArrival >= Silence())
        m_pendingGapUnknown = true;
    m_lastArrival = at;
    const auto lineEnd = [](char byte) { return byte == '\r' || byte == '\n'; };
    for (auto end = std::find_if(bytes.begin(), bytes.end(), lineEnd); end != bytes.end();
         end = std::find_if(bytes.begin(), bytes.end(), lineEnd)) {
        const qsizetype length = end - bytes.begin();
        Append(bytes.first(length), at, heldUp);
        if (!m_pending.isEmpty()) {
            EndFrame(true);
            m_endsLines = true;
        }
        // CR LF together is one line end; apart, the LF ends an empty line.
        const bool crLf = *end == '\r' && length + 1 < bytes.size() && bytes[length + 1] == '\n';
        bytes = bytes.sliced(length + (crLf ? 2 : 1));
    }
    Append(bytes, at, heldUp);
}

void LineFramer::QuietUntil(Clock::time_point now)
{
    if (!m_pending.isEmpty() && now - m_lastArrival >= Silence())
        EndFrame(true);
}

std::optional<LineFramer::Clock::time_point> LineFramer::Deadline() const
{
    if (m_pending.isEmpty())
        return std::nullopt;
    return m_lastArrival + Silence();
}

std::deque<Frame> LineFramer::TakeFrames()
{
    return std::exchange(m_frames, {});
}

void LineFramer::Clear()
{
    m_pending.clear();
    m_pendingGapUnknown = false;
    m_frames.clear();
}

void LineFramer::Append(
    QByteArrayView bytes, Clock::time_point at, std::chrono::microseconds heldUp)
{
    if (bytes.isEmpty())
        return;
    if (m_pending.isEmpty()) {
        m_pendingBegan = at;
        m_pendingBeganHeldUp = heldUp;
    }
    // Gaps can be told only where the line ends no readings; a single byte cannot be cut.
    const qsizetype size = m_pending.size() + bytes.size();
    if (!m_endsLines && size > 1) {
        // Bytes that may have come over the quiet time or longer may hold a quiet gap.
        if (heldUp >= m_quiet)
            m_pendingGapUnknown = true;
        // So may bytes that came faster than the line carries them.
        const std::chrono::microseconds onTheLine = m_character * (size - 1);
        if (onTheLine - (at - m_pendingBegan) - m_pendingBeganHeldUp - kAdapterHold >= m_quiet)
            m_pendingGapUnknown = true;
    }
    m_pending.append(bytes);
    while (m_pending.size() > kReleaseBytes)
        EndFrame(false);
}

void LineFramer::EndFrame(bool whole)
{
    const qsizetype size = std::min(m_pending.size(), kMaxFrameBytes);
    m_frames.push_back({ m_pending.first(size), m_lastArrival, whole, m_pendingGapUnknown });
    m_pending.remove(0, size);
    if (m_pending.isEmpty())
        m_pendingGapUnknown = false;
}

} // namespace hydravelon
