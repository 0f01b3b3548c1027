// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "line_reader.h"

#include <QSerialPort>

namespace hydravelon
{

void LineReader::Restart(std::chrono::microseconds quiet)
{
    m_framer = LineFramer(quiet);
}

void LineReader::Receive()
{
    const QByteArray bytes = m_device.readAll();
    if (bytes.isEmpty())
        return;
    ++m_reads;
    m_framer.Arrived(bytes, m_now());
}

void LineReader::Quiet()
{
    const std::uint64_t reads = m_reads;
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
