// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "flow_unit.h"
#include "stamped_reading.h"

#include <QDateTime>
#include <QString>
#include <cstddef>
#include <optional>

namespace hydravelon
{

struct Extremes {
    double minimum = 0;
    double mean = 0;
    double maximum = 0;
    bool operator==(const Extremes&) const = default;
};

// What a session's readings add up to.
struct SessionFigures {
    std::size_t readings = 0;
    QDateTime firstTime; // invalid before the first reading
    QDateTime lastTime;
    MonotonicTime firstMonotonic {};
    MonotonicTime lastMonotonic {};
    std::optional<Extremes> frequency; // empty without readings
    std::optional<Extremes> flow; // over the readings that have a flow
    // The flow integrated over time, in the flow's unit times seconds.
    double flowSeconds = 0;

    MonotonicTime Duration() const { return lastMonotonic - firstMonotonic; }
    double VolumeLitres(FlowUnit unit) const { return flowSeconds / SecondsPer(unit); }
};

// Readings further apart than this add nothing to the volume: the meter sends about once a
// second, and a line that fell silent says nothing about the flow in between.
inline constexpr MonotonicTime kLongestVolumeStep = std::chrono::seconds(5);

// A duration as hours, minutes and seconds ("1:02:03"), rounded to the nearest second.
QString DurationText(MonotonicTime duration);

// What a quantity that went in a straight line from `from` to `to` over `step` adds up to: the
// trapezoid between two readings. A step longer than kLongestVolumeStep adds nothing, and a
// value below 0 counts as 0: a meter that counts pulses has no negative flow, so a negative
// reading (a fault of the meter or the line) is shown and recorded as sent but never makes the
// volume or the pulses run backwards.
double StepIntegral(double from, double to, MonotonicTime step);

// Adds up the figures one reading at a time, so they cost the same after a day as after a
// minute.
class FiguresTally
{
public:
    // `time` must not be before the previous reading's.
    void Add(const Reading& reading, const QDateTime& wallTime, MonotonicTime time);
    void Clear() { *this = {}; }
    const SessionFigures& Figures() const { return m_figures; }

private:
    struct Running {
        std::size_t count = 0;
        double sum = 0;
        double minimum = 0;
        double maximum = 0;
        void Add(double value);
        std::optional<Extremes> Result() const;
    };

    SessionFigures m_figures;
    Running m_frequency;
    Running m_flow;
    std::optional<double> m_previousFlow;
};

} // namespace hydravelon
