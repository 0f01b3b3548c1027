// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QEvent>
#include <QObject>
#include <algorithm>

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

} // namespace hydravelon::testing
