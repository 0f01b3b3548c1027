// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <algorithm>
#include <chrono>
#include <functional>

namespace hydravelon::testing
{

// Times each tick of Timer1 by handling its timer event itself; returning true keeps the timer
// from handling the event a second time.
class TickClock final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        QElapsedTimer elapsed;
        elapsed.start();
        watched->event(event);
        const qint64 ns = elapsed.nsecsElapsed();
        ++m_count;
        m_totalNs += ns;
        m_maxNs = std::max(m_maxNs, ns);
        return true;
    }

    void Reset() { m_count = m_totalNs = m_maxNs = 0; }
    qint64 Count() const { return m_count; }
    double MaxMs() const { return static_cast<double>(m_maxNs) / 1e6; }
    double MeanMs() const
    {
        return m_count ? static_cast<double>(m_totalNs) / static_cast<double>(m_count) / 1e6 : 0;
    }

private:
    qint64 m_count = 0;
    qint64 m_totalNs = 0;
    qint64 m_maxNs = 0;
};

// A steady clock the test sets: it stands still until told to move, so what counts time (a
// gap, a stale read-out, a redraw) sees exactly the times the test gives. Its zero lies well
// after the steady clock's own, as a running machine's does.
class TestClock
{
public:
    using Clock = std::chrono::steady_clock;
    static constexpr Clock::time_point kZero = Clock::time_point {} + std::chrono::hours(1000);

    Clock::time_point Now() const { return m_now; }
    // Time since the clock's zero, as readings are stamped with it.
    Clock::duration SinceZero() const { return m_now - kZero; }
    template <typename Rep, typename Period> void Set(std::chrono::duration<Rep, Period> sinceZero)
    {
        m_now = kZero + std::chrono::duration_cast<Clock::duration>(sinceZero);
    }
    void SetSeconds(double seconds) { Set(std::chrono::duration<double>(seconds)); }
    template <typename Rep, typename Period> void Advance(std::chrono::duration<Rep, Period> by)
    {
        m_now += std::chrono::duration_cast<Clock::duration>(by);
    }
    // For the code under test to read it.
    std::function<Clock::time_point()> Reader() const
    {
        return [this] { return m_now; };
    }

private:
    Clock::time_point m_now = kZero;
};

} // namespace hydravelon::testing
