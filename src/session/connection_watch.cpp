// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "connection_watch.h"

#include "rs232.h"

namespace hydravelon
{

void ConnectionWatch::Started(const LineSettings& settings, Clock::time_point now)
{
    // The stale clock counts from the start, so the read-outs stay live for kStaleAfter even
    // before the first reading comes.
    m_settings = settings;
    m_lost = false;
    m_awaitingReading = false;
    m_lastReading = now;
}

void ConnectionWatch::Stopped()
{
    // With no settings, Tick() does nothing, StaleAt() is empty, ReadOutsLive() is true and Port()
    // is 0 until the next Started().
    m_settings.reset();
    m_lost = false;
    m_awaitingReading = false;
}

void ConnectionWatch::ReadingShown(Clock::time_point now)
{
    m_lastReading = now;
    m_awaitingReading = false;
}

ConnectionWatch::Change ConnectionWatch::Tick(RS232& line, Clock::time_point now)
{
    if (!m_settings)
        return Change::None;
    if (!m_lost) {
        if (line.LastFailure(m_settings->port).kind != LineFailure::Kind::Disconnected)
            return Change::None;
        // From the loss on, the read-outs stay stale until ReadingShown(), and the first retry
        // waits one interval.
        m_lost = true;
        m_awaitingReading = true;
        m_nextRetry = now + kRetryInterval;
        return Change::Lost;
    }
    if (now < m_nextRetry)
        return Change::None;
    // The next retry is planned before opening, so a failed open waits a full interval: a loss at
    // t=0 retries at 1 s, 2 s and so on.
    m_nextRetry = now + kRetryInterval;
    const LineOpening opening = line.Open(*m_settings);
    if (!opening.opened)
        return Change::None;
    // m_awaitingReading stays set, so the read-outs stay stale after the return until a reading
    // comes.
    m_lost = false;
    m_reopened = opening.device;
    return Change::Restored;
}

std::optional<ConnectionWatch::Clock::time_point> ConnectionWatch::StaleAt() const
{
    if (!m_settings || m_awaitingReading)
        return std::nullopt;
    return m_lastReading + kStaleAfter;
}

bool ConnectionWatch::ReadOutsLive(Clock::time_point now) const
{
    // Last reading at 10 s: at 15 s the gap is 5 s, which is not over kStaleAfter, so the
    // read-outs are live; at 15.001 s they are stale.
    return !m_settings || (!m_awaitingReading && now - m_lastReading <= kStaleAfter);
}

} // namespace hydravelon
