// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rs232.h"

#include <QByteArray>
#include <QByteArrayView>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>

namespace hydravelon
{

// Two character times at the line's rate, start, parity and stop bits included, and never less
// than `minimum`: how long the line must be quiet before the bytes since the last quiet spell
// count as one reading. A UART's receive FIFO and a USB adapter hand bytes over the same way.
std::chrono::microseconds QuietTime(
    std::int32_t baudRate, std::int16_t parity, std::int16_t dataBits, std::int16_t stopBits);

// Cuts the bytes of a line into frames. A line end (CR, LF or CR LF) ends a frame as soon as it
// arrives, so readings that follow each other closer than the quiet time stay apart; an empty
// line is no reading and is dropped, which also keeps the LF of a CR LF that came in a read of
// its own from making one. Bytes without a line end become a frame at a quiet gap of at least
// the quiet time, as a meter that sends bare numbers needs. The times are given, so the cutting
// is the same whatever the clock. The reader of the line tells when bytes arrived and, when the
// quiet time after the last ones has run out and it found nothing more on the line, that the
// line was quiet until then. Only that makes the gap: bytes read late because the reader was
// held up for a moment are no gap of the line, however late they are.
class LineFramer
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::microseconds kQuietMinimum { 2000 };
    // More bytes than this waiting without a line end or a quiet gap are let go as a frame, so
    // that a line that never falls quiet still flows.
    static constexpr qsizetype kReleaseBytes = qsizetype { 4 } * 1024;
    // No frame is longer: bytes that came in one read beyond this are cut into more frames, so
    // that what waits for the caller is held to pieces of a bounded size.
    static constexpr qsizetype kMaxFrameBytes = qsizetype { 16 } * 1024 - 1;

    explicit LineFramer(std::chrono::microseconds quiet = kQuietMinimum)
        : m_quiet(quiet)
    {
    }

    std::chrono::microseconds Quiet() const { return m_quiet; }

    // Bytes that arrived at `at`; they go on the frame that waits, and each line end in them ends
    // it. More than kReleaseBytes waiting are let go as a frame at once.
    void Arrived(QByteArrayView bytes, Clock::time_point at);
    // Nothing arrived from the last bytes until `now`: they and those before them become a frame
    // when that is the quiet time or longer.
    void QuietUntil(Clock::time_point now);
    // When the bytes that wait become a frame if nothing more arrives; nothing when none wait.
    std::optional<Clock::time_point> Deadline() const;
    // Bytes that wait and are no frame yet.
    qsizetype Pending() const { return m_pending.size(); }

    // The frames cut so far, oldest first; they are no longer kept here.
    std::deque<Frame> TakeFrames();
    // Forgets the frames and the bytes that wait.
    void Clear();

private:
    void Append(QByteArrayView bytes);
    void EndFrame(bool whole);

    std::chrono::microseconds m_quiet;
    QByteArray m_pending;
    Clock::time_point m_lastArrival;
    std::deque<Frame> m_frames;
};

} // namespace hydravelon
