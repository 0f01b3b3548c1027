// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "port_control.h"

#include <QString>
#include <chrono>
#include <optional>

namespace hydravelon
{

class RS232;

// Follows a running measurement from tick to tick. When the library finds the device gone, the
// status reads "COM CHYBA" and the port is opened again with the same settings about once a
// second until it opens ("COM ZAPNUT") or the measurement is stopped or started anew. It also
// tells whether the read-outs show a live reading.
class ConnectionWatch
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kRetryInterval { 1 };
    // The meter sends about once a second; a read-out this much older is no longer live.
    static constexpr std::chrono::seconds kStaleAfter { 5 };

    enum class Change { None, Lost, Restored };

    // A start opened the port with these settings.
    void Started(const LineSettings& settings, Clock::time_point now);
    // A stop, or a start that opened nothing: nothing more to watch.
    void Stopped();
    void ReadingShown(Clock::time_point now);

    // Run on every tick of the timer. After Change::Restored, ReopenedDevice() names the device
    // the retry opened.
    Change Tick(RS232& line, Clock::time_point now);
    const QString& ReopenedDevice() const { return m_reopened; }

    // The port of the running measurement, 0 when none runs.
    std::int16_t Port() const { return m_settings ? m_settings->port : std::int16_t { 0 }; }
    // False while a measurement runs and no reading came for kStaleAfter, and from the loss of
    // the device until the next reading.
    bool ReadOutsLive(Clock::time_point now) const;
    // While the device is gone: it is retried on the ticks.
    bool Lost() const { return m_lost; }
    // When the read-outs go stale unless a reading comes first; nothing while they cannot.
    std::optional<Clock::time_point> StaleAt() const;

private:
    std::optional<LineSettings> m_settings;
    bool m_lost = false;
    bool m_awaitingReading = false;
    Clock::time_point m_lastReading; // or the start, before the first reading
    Clock::time_point m_nextRetry;
    QString m_reopened;
};

} // namespace hydravelon
