// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "line_reader.h"

#include <QSerialPort>
#include <utility>

namespace hydravelon
{

void LineReader::Restart(std::chrono::microseconds quiet, std::chrono::microseconds character)
{
    m_framer = LineFramer(quiet, character);
    m_waitedAtLastLook = m_waitedToRun();
}

std::chrono::microseconds LineReader::HeldUpSinceLastLook()
{
    // A line that ends its readings with line ends is framed by them alone, with no gap to
    // judge: its reads cost no look at the thread's schedule.
    if (m_framer.EndsLines())
        return std::chrono::microseconds::zero();
    const auto waited = m_waitedToRun();
    const auto before = std::exchange(m_waitedAtLastLook, waited);
    if (!waited || !before || *waited < *before)
        return std::chrono::microseconds::zero();
    return std::chrono::duration_cast<std::chrono::microseconds>(*waited - *before);
}

void LineReader::Receive()
{
    const QByteArray bytes = m_device.readAll();
    if (bytes.isEmpty())
        return;
    ++m_reads;
    const auto heldUp = HeldUpSinceLastLook();
    m_framer.Arrived(bytes, m_now(), heldUp);
}

void LineReader::Quiet()
{
    const std::uint64_t reads = m_reads;
    HeldUpSinceLastLook();
    if (m_device.bytesAvailable() == 0) {
        // Asks the line itself; what it has is handed over through readyRead at once.
        m_device.waitForReadyRead(0);
        // Nothing on the line is reported as a time-out, which is no fault.
        if (m_device.isOpen())
            m_device.clearError();
    }
    if (!m_device.isOpen() || m_device.bytesAvailable() > 0 || m_reads != reads)
        return;
    m_framer.QuietUntil(m_now());
}

} // namespace hydravelon
