// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "alarm_limits.h"
#include "stamped_reading.h"

#include <QDateTime>
#include <array>
#include <optional>
#include <vector>

namespace hydravelon
{

enum class AlarmKind { FlowHigh, FlowLow, Volume, Silence };
constexpr std::array kAlarmKinds { AlarmKind::FlowHigh, AlarmKind::FlowLow, AlarmKind::Volume,
    AlarmKind::Silence };

// A moment as the caller's clocks tell it: the steady time for how long things last, the wall
// time for what people read.
struct AlarmMoment {
    MonotonicTime steady {};
    QDateTime wall;
};

// An alarm's cause began (active) or ended.
struct AlarmEvent {
    AlarmKind kind = AlarmKind::FlowHigh;
    bool active = false;
    QDateTime since; // when the cause began: the first reading beyond, the last reading heard
    double value = 0; // the flow, the volume in litres, or the seconds without a reading
    double limit = 0;

    bool operator==(const AlarmEvent&) const = default;
};

// An alarm as it is shown until acknowledged.
struct ShownAlarm {
    AlarmKind kind = AlarmKind::FlowHigh;
    QDateTime since;
    double value = 0; // as its start told it
    double limit = 0;
    bool active = false; // its cause lasts
    bool acknowledged = false;

    bool operator==(const ShownAlarm&) const = default;
};

// The alarm rules over readings and times that the caller gives; it reads no clock. A flow
// alarm starts once the flow has been beyond its limit (strictly) for the delay, counted from
// the first reading beyond, and ends once the flow is back inside by the hysteresis, so a flow
// on its limit does not flap; a reading between the limit and the hysteresis does not start the
// delay again either. The volume alarm starts when the session's volume reaches its
// limit; the silence alarm when no reading came for its seconds while measuring, and ends with
// the next reading. A reading without a flow (no constant) leaves the flow alarms as they are.
// A stop ends every cause.
//
// An alarm stays shown after its cause ended until it is acknowledged; an acknowledged alarm
// whose cause lasts stays shown as acknowledged until it ends.
class AlarmWatch
{
public:
    explicit AlarmWatch(AlarmLimits limits = {});

    const AlarmLimits& Limits() const { return m_limits; }
    // New limits: the alarm of a limit that changed ends, and is judged anew from the next
    // reading.
    std::vector<AlarmEvent> SetLimits(const AlarmLimits& limits, const AlarmMoment& now);

    // A measuring session began: silence is counted from now, the session's count starts at 0.
    std::vector<AlarmEvent> Started(const AlarmMoment& now);
    std::vector<AlarmEvent> Reading(
        const AlarmMoment& now, std::optional<double> flow, double volumeLitres);
    // Time passes without a reading.
    std::vector<AlarmEvent> Idle(const AlarmMoment& now);
    std::vector<AlarmEvent> Stopped(const AlarmMoment& now);

    // "Potvrdit": what is shown is acknowledged; those whose cause ended go.
    void Acknowledge();
    std::vector<ShownAlarm> Shown() const;
    bool Measuring() const { return m_measuring; }

    // The alarms started in this session and the longest of them (one that lasts counts up to
    // the latest moment given).
    int Count() const { return m_count; }
    MonotonicTime Longest() const;

private:
    struct State {
        bool active = false;
        bool shown = false;
        bool acknowledged = false;
        std::optional<AlarmMoment> beyondSince; // a flow beyond its limit, waiting for the delay
        QDateTime since;
        MonotonicTime startedAt {};
        double value = 0;
        double limit = 0;
    };

    State& Of(AlarmKind kind) { return m_states[static_cast<std::size_t>(kind)]; }
    std::optional<double> LimitOf(AlarmKind kind) const;
    void Begin(AlarmKind kind, const AlarmMoment& now, const QDateTime& since, double value,
        std::vector<AlarmEvent>& events);
    void End(AlarmKind kind, const AlarmMoment& now, double value, std::vector<AlarmEvent>& events);
    void Flow(AlarmKind kind, const AlarmMoment& now, double flow, std::vector<AlarmEvent>& events);

    AlarmLimits m_limits;
    std::array<State, kAlarmKinds.size()> m_states;
    bool m_measuring = false;
    std::optional<AlarmMoment> m_lastHeard; // the last reading, or the start
    MonotonicTime m_latest {};
    int m_count = 0;
    MonotonicTime m_longestEnded {};
};

} // namespace hydravelon
