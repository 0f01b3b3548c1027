// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>

namespace hydravelon
{

// When to try the broker again, from what the connections so far did, with the times given.
// The pause doubles with every attempt that fails, up to kLongest, less a random part of up to a
// quarter of it, so that many meters cut off by one broker do not all come back at one instant; a
// connection that held for kHeld starts it again from kFirst. A connection the broker ends soon
// after taking it does not: that is what a broker does when another client connects with the same
// client id, and two such clients reconnecting at once would otherwise take the session from each
// other every second, forever. kTakeover such connections in a row make that the likely reason.
class ReconnectPace
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds kFirst { 1 };
    static constexpr std::chrono::seconds kLongest { 30 };
    // Longer than the longest pause: a client that takes the session over every kLongest never
    // lets a connection hold that long.
    static constexpr std::chrono::seconds kHeld { 60 };
    static constexpr int kTakeover = 3;

    // The seed of the pauses' random part.
    explicit ReconnectPace(std::uint64_t seed)
        : m_random(seed)
    {
    }

    // An attempt failed before the broker took it: returns the pause before the next one.
    std::chrono::milliseconds Failed()
    {
        m_shortInARow = 0;
        return Next();
    }

    void Connected(Clock::time_point at) { m_connectedAt = at; }

    // The connection the broker took was lost at `at`: returns the pause before the next attempt.
    std::chrono::milliseconds Lost(Clock::time_point at)
    {
        if (at - m_connectedAt >= kHeld) {
            m_retry = kFirst;
            m_shortInARow = 0;
        } else {
            ++m_shortInARow;
        }
        return Next();
    }

    // The last kTakeover connections were all ended soon after the broker took them.
    bool TakenOver() const { return m_shortInARow >= kTakeover; }

private:
    std::chrono::milliseconds Next()
    {
        const std::chrono::milliseconds pause = m_retry;
        m_retry = std::min<std::chrono::seconds>(m_retry * 2, kLongest);
        std::uniform_int_distribution<std::chrono::milliseconds::rep> jitter(0, pause.count() / 4);
        return pause - std::chrono::milliseconds(jitter(m_random));
    }

    std::mt19937_64 m_random;

    std::chrono::seconds m_retry = kFirst;
    Clock::time_point m_connectedAt;
    int m_shortInARow = 0;
};

} // namespace hydravelon
