// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "line_framer.h"
#include "reader_thread_system.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <utility>

class QSerialPort;

namespace hydravelon
{

// One open line, on the thread that owns its device: takes what the device delivers, stamps it
// and cuts it into frames (LineFramer). The owner calls Receive() when the device has bytes
// (readyRead) and Quiet() when the timer it sets to Deadline() runs out, then takes the frames.
// The clock is given, so that a test decides when bytes arrive and when the line fell quiet; so
// is the time the thread waited to run (system::TimeWaitedToRun), which tells how long it may have
// been kept from the line before a read.
class LineReader
{
public:
    using Clock = LineFramer::Clock;
    using WaitedToRun = std::function<std::optional<std::chrono::nanoseconds>()>;

    explicit LineReader(QSerialPort& device, std::function<Clock::time_point()> now = &Clock::now,
        WaitedToRun waitedToRun = &system::TimeWaitedToRun)
        : m_device(device)
        , m_now(std::move(now))
        , m_waitedToRun(std::move(waitedToRun))
    {
    }

    // A new open of the device: what waited goes, and the line falls quiet after `quiet`. The
    // line carries a character at most every `character` (zero: no bound known).
    void Restart(std::chrono::microseconds quiet,
        std::chrono::microseconds character = std::chrono::microseconds::zero());
    // Takes every byte the device holds, as arrived now. They may have come any time the thread
    // waited to run since it last looked at the line: when that could hide a gap, the frame they
    // go on is marked (Frame::gapUnknown).
    void Receive();
    // The quiet time after the last bytes ran out. Bytes the device holds that were not taken
    // yet, because this thread was held up or held back, may have come in time: no gap can be
    // told then, so the frame stays open and they go on it when they are taken.
    void Quiet();
    // When the bytes that wait become a frame if nothing more arrives.
    std::optional<Clock::time_point> Deadline() const { return m_framer.Deadline(); }
    std::deque<Frame> TakeFrames() { return m_framer.TakeFrames(); }
    void Clear() { m_framer.Clear(); }

private:
    // How long the thread waited to run since it last looked at the line; that look ends here.
    std::chrono::microseconds HeldUpSinceLastLook();

    QSerialPort& m_device;
    std::function<Clock::time_point()> m_now;
    WaitedToRun m_waitedToRun;
    // What m_waitedToRun said when the thread last looked at the line.
    std::optional<std::chrono::nanoseconds> m_waitedAtLastLook;
    LineFramer m_framer;
    std::uint64_t m_reads = 0; // reads that took bytes, to tell whether one came meanwhile
};

} // namespace hydravelon
