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
// One character time at the line's rate, start, parity and stop bits included: no line carries
// bytes faster.
std::chrono::microseconds CharacterTime(
    std::int32_t baudRate, std::int16_t parity, std::int16_t dataBits, std::int16_t stopBits);

// Cuts the bytes of a line into frames. A line end (CR, LF or CR LF) ends a frame as soon as it
// arrives, so readings that follow each other closer than the quiet time stay apart; an empty
// line is no reading and is dropped, which also keeps the LF of a CR LF that came in a read of
// its own from making one. Bytes without a line end become a frame at a quiet gap of at least
// the quiet time, as a meter that sends bare numbers needs. Once a line end has ended a reading,
// the line is known to end its readings so, and a pause inside a line (a meter that formats digit
// by digit, a USB adapter handing bytes over in packets) no longer cuts it: only a line end, more
// than kReleaseBytes, or kLongSilence of nothing ends a frame then. The times are given, so the
// cutting is the same whatever the clock. The reader of the line tells when bytes arrived and,
// when the quiet time after the last ones has run out and it found nothing more on the line, that
// the line was quiet until then. Only that makes the gap: bytes read late because the reader was
// held up for a moment are no gap of the line, however late they are. Where the reader was held
// up so long that a gap may hide in what it read, the frame is marked (Frame::gapUnknown) rather
// than passed off as one reading or two.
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
    // On a line that ends its readings with line ends, this much silence ends a frame without
    // one: a meter that stopped in the middle of a line.
    static constexpr std::chrono::microseconds kLongSilence { 1'000'000 };

    // An adapter may hold bytes back this long before it hands them over (a USB adapter's
    // latency timer); bytes held back longer on their way came at times nobody knows.
    static constexpr std::chrono::microseconds kAdapterHold { 16'000 };

    // The line carries a character at most every `character`; zero: no bound is known.
    explicit LineFramer(std::chrono::microseconds quiet = kQuietMinimum,
        std::chrono::microseconds character = std::chrono::microseconds::zero())
        : m_quiet(quiet)
        , m_character(character)
    {
    }

    std::chrono::microseconds Quiet() const { return m_quiet; }
    // How long the line must be quiet now to end a frame without a line end: the quiet time, or
    // kLongSilence once a line end has ended a reading.
    std::chrono::microseconds Silence() const { return m_endsLines ? kLongSilence : m_quiet; }
    // Whether a line end has ended a reading since the line opened.
    bool EndsLines() const { return m_endsLines; }

    // Bytes that arrived at `at`; they go on the frame that waits, and each line end in them ends
    // it. More than kReleaseBytes waiting are let go as a frame at once. `heldUp` is how long the
    // reader may have been kept from the line before it took them: they came at some time
    // within it. When that, or the time since the bytes that wait, could hold a gap that ends a
    // frame, nobody can tell whether it did, and the frame they go on is marked; so it is when
    // its bytes came faster than the line carries them by more than an adapter holds them back
    // and the quiet time: the system held them back on their way (its delivery of them was busy
    // too), and a gap may hide among them. On a line that ends its readings only bytes that
    // waited for a long silence are marked.
    void Arrived(QByteArrayView bytes, Clock::time_point at,
        std::chrono::microseconds heldUp = std::chrono::microseconds::zero());
    // Nothing arrived from the last bytes until `now`: they and those before them become a frame
    // when that is Silence() or longer.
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
    void Append(QByteArrayView bytes, Clock::time_point at, std::chrono::microseconds heldUp);
    void EndFrame(bool whole);

    std::chrono::microseconds m_quiet;
    std::chrono::microseconds m_character;
    bool m_endsLines = false;
    QByteArray m_pending;
    bool m_pendingGapUnknown = false;
    // When the read that began the frame that waits was made, and how long the reader may have
    // been held up before it.
    Clock::time_point m_pendingBegan;
    std::chrono::microseconds m_pendingBeganHeldUp {};
    Clock::time_point m_lastArrival;
    std::deque<Frame> m_frames;
};

} // namespace hydravelon
