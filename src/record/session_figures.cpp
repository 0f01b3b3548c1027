// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session_figures.h"

#include <algorithm>

namespace hydravelon
{

// Flooring after adding half a second rounds to the nearest second, half up: 1.5 s gives 2, and
// 3723.4 s gives "1:02:03". Hours do not wrap, so a 25-hour duration is "25:00:00".
QString DurationText(MonotonicTime duration)
{
    // Half a second up, as a person rounds.
    const auto seconds
        = std::chrono::floor<std::chrono::seconds>(duration + std::chrono::milliseconds(500))
              .count();
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Example: from 2 to 4 over 1 s adds 3, and from −1 to 3 adds (0 + 3) / 2 = 1.5. A step of exactly
// five seconds still counts.
double StepIntegral(double from, double to, MonotonicTime step)
{
    if (step > kLongestVolumeStep)
        return 0;
    return (std::max(from, 0.0) + std::max(to, 0.0)) / 2
        * std::chrono::duration<double>(step).count();
}

void FiguresTally::Running::Add(double value)
{
    // The first value sets both extremes; later ones only widen them.
    minimum = count == 0 ? value : std::min(minimum, value);
    maximum = count == 0 ? value : std::max(maximum, value);
    sum += value;
    ++count;
}

std::optional<Extremes> FiguresTally::Running::Result() const
{
    if (count == 0)
        return std::nullopt;
    return Extremes { minimum, sum / static_cast<double>(count), maximum };
}

void FiguresTally::Add(const Reading& reading, const QDateTime& wallTime, MonotonicTime time)
{
    SessionFigures& figures = m_figures;
    // The first reading only sets the start times. A step adds volume only when both it and the
    // reading before have a flow, so a reading without one breaks the chain for the next step too.
    if (figures.readings == 0) {
        figures.firstTime = wallTime;
        figures.firstMonotonic = time;
    } else if (m_previousFlow && reading.flow) {
        figures.flowSeconds
            += StepIntegral(*m_previousFlow, *reading.flow, time - figures.lastMonotonic);
    }
    ++figures.readings;
    figures.lastTime = wallTime;
    figures.lastMonotonic = time;
    m_previousFlow = reading.flow;

    // Frequency is tallied on every reading; flow only when present, so figures.flow stays empty
    // until some reading has one.
    m_frequency.Add(reading.frequency);
    figures.frequency = m_frequency.Result();
    if (reading.flow) {
        m_flow.Add(*reading.flow);
        figures.flow = m_flow.Result();
    }
}

} // namespace hydravelon
