// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "alarm_watch.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace hydravelon
{

namespace
{

// The span as fractional seconds, so 1500 ms gives 1.5. The result is negative if to comes before
// from.
double SecondsBetween(MonotonicTime from, MonotonicTime to)
{
    return std::chrono::duration<double>(to - from).count();
}

} // namespace

AlarmWatch::AlarmWatch(AlarmLimits limits)
    : m_limits(limits)
{
}

// Reads the limit from the current limits, so after SetLimits it answers with the new ones.
std::optional<double> AlarmWatch::LimitOf(AlarmKind kind) const
{
    switch (kind) {
    case AlarmKind::FlowHigh:
        return m_limits.flowHigh;
    case AlarmKind::FlowLow:
        return m_limits.flowLow;
    case AlarmKind::Volume:
        return m_limits.volumeLitres;
    case AlarmKind::Silence:
        return m_limits.silenceSeconds;
    }
    return std::nullopt;
}

// Swaps in the new limits, then resets only the kinds whose limit changed. Flow kinds are also
// reset when the delay or hysteresis changed. A reset clears the delay timer and ends an active
// alarm with its last value. Nothing starts here; the next Reading or Idle applies the new limits.
// For example, raising flowHigh from 8 to 10 ends its active alarm, and a later reading above 10
// starts the delay afresh.
std::vector<AlarmEvent> AlarmWatch::SetLimits(const AlarmLimits& limits, const AlarmMoment& now)
{
    const AlarmLimits old = std::exchange(m_limits, limits);
    std::vector<AlarmEvent> events;
    const bool delayChanged
        = old.delaySeconds != limits.delaySeconds || old.hysteresis != limits.hysteresis;
    for (const AlarmKind kind : kAlarmKinds) {
        State& state = Of(kind);
        const bool flow = kind == AlarmKind::FlowHigh || kind == AlarmKind::FlowLow;
        std::optional<double> before;
        switch (kind) {
        case AlarmKind::FlowHigh:
            before = old.flowHigh;
            break;
        case AlarmKind::FlowLow:
            before = old.flowLow;
            break;
        case AlarmKind::Volume:
            before = old.volumeLitres;
            break;
        case AlarmKind::Silence:
            before = old.silenceSeconds;
            break;
        }
        // Optional comparison: two absent limits are equal, while 8 against none differs.
        if (before == LimitOf(kind) && !(flow && delayChanged))
            continue;
        state.beyondSince.reset();
        if (state.active)
            End(kind, now, state.value, events);
    }
    return events;
}

// Ends whatever a previous session left open before resetting the counters. Setting the start as
// the last moment heard makes silence count from the start.
std::vector<AlarmEvent> AlarmWatch::Started(const AlarmMoment& now)
{
    std::vector<AlarmEvent> events = Stopped(now);
    m_measuring = true;
    m_lastHeard = now;
    m_count = 0;
    m_longestEnded = {};
    return events;
}

std::vector<AlarmEvent> AlarmWatch::Reading(
    const AlarmMoment& now, std::optional<double> flow, double volumeLitres)
{
    // m_latest never moves backwards, so Longest can measure running alarms without being given a
    // time.
    m_latest = std::max(m_latest, now.steady);
    std::vector<AlarmEvent> events;
    // A reading ends a silence with how long it lasted. m_lastHeard is set whenever silence is
    // active, because Idle begins silence only when m_lastHeard is present.
    if (Of(AlarmKind::Silence).active)
        End(AlarmKind::Silence, now, SecondsBetween(m_lastHeard->steady, now.steady), events);
    m_lastHeard = now;
    if (flow) {
        Flow(AlarmKind::FlowHigh, now, *flow, events);
        Flow(AlarmKind::FlowLow, now, *flow, events);
    }
    State& volume = Of(AlarmKind::Volume);
    // Volume has no delay or hysteresis. With a limit of 100, a volume of exactly 100.0 starts the
    // alarm, and it ends on any value below 100 or when the limit is removed.
    if (!volume.active && m_limits.volumeLitres && volumeLitres >= *m_limits.volumeLitres)
        Begin(AlarmKind::Volume, now, now.wall, volumeLitres, events);
    else if (volume.active && (!m_limits.volumeLitres || volumeLitres < *m_limits.volumeLitres))
        End(AlarmKind::Volume, now, volumeLitres, events);
    return events;
}

void AlarmWatch::Flow(
    AlarmKind kind, const AlarmMoment& now, double flow, std::vector<AlarmEvent>& events)
{
    State& state = Of(kind);
    const auto limit = LimitOf(kind);
    if (!limit)
        return;
    const bool high = kind == AlarmKind::FlowHigh;
    // The band inside the limit where the flow is no longer beyond but not yet back. A limit of 0
    // (or no hysteresis) has none: there, the flow is back as soon as it is not beyond, or the
    // alarm of a flow above 0 would never end at 0.
    const double band = std::abs(*limit) * m_limits.hysteresis;
    // Example: a high limit of 8 with hysteresis 0.02 gives a band of 0.16. Beyond means above 8,
    // and back inside means below 7.84. At 7.9 an active alarm stays on, and a pending delay keeps
    // running.
    const bool beyond = high ? flow > *limit : flow < *limit;
    const bool backInside
        = band > 0 ? (high ? flow < *limit - band : flow > *limit + band) : !beyond;
    if (state.active) {
        if (backInside)
            End(kind, now, flow, events);
        return;
    }
    // A flow that wavers around its limit keeps its delay running: only one back inside by the
    // hysteresis starts it again.
    if (backInside) {
        state.beyondSince.reset();
        return;
    }
    if (!beyond)
        return;
    // The first moment beyond is kept, so the alarm's since is when the flow first crossed, not
    // when the delay ran out. With a 5 s delay, readings beyond at 12:00:01 and 12:00:06 begin an
    // alarm since 12:00:01.
    if (!state.beyondSince)
        state.beyondSince = now;
    if (SecondsBetween(state.beyondSince->steady, now.steady) >= m_limits.delaySeconds)
        Begin(kind, now, state.beyondSince->wall, flow, events);
}

// Called between readings to raise silence. The alarm is dated from the last reading's wall time,
// not from when the limit ran out.
std::vector<AlarmEvent> AlarmWatch::Idle(const AlarmMoment& now)
{
    m_latest = std::max(m_latest, now.steady);
    std::vector<AlarmEvent> events;
    if (!m_measuring || !m_limits.silenceSeconds || !m_lastHeard || Of(AlarmKind::Silence).active)
        return events;
    const double silent = SecondsBetween(m_lastHeard->steady, now.steady);
    if (silent >= *m_limits.silenceSeconds)
        Begin(AlarmKind::Silence, now, m_lastHeard->wall, silent, events);
    return events;
}

std::vector<AlarmEvent> AlarmWatch::Stopped(const AlarmMoment& now)
{
    m_latest = std::max(m_latest, now.steady);
    std::vector<AlarmEvent> events;
    for (const AlarmKind kind : kAlarmKinds) {
        State& state = Of(kind);
        state.beyondSince.reset();
        if (!state.active)
            continue;
        // Silence is ended with its duration up to this stop, while other kinds keep the value
        // last recorded for them.
        const double value = kind == AlarmKind::Silence && m_lastHeard
            ? SecondsBetween(m_lastHeard->steady, now.steady)
            : state.value;
        End(kind, now, value, events);
    }
    m_measuring = false;
    m_lastHeard.reset();
    return events;
}

// A new alarm is shown again and unacknowledged even if an earlier one of its kind was. The limit
// is captured here, so an end line after SetLimits still reports the old limit.
void AlarmWatch::Begin(AlarmKind kind, const AlarmMoment& now, const QDateTime& since, double value,
    std::vector<AlarmEvent>& events)
{
    State& state = Of(kind);
    state.active = true;
    state.shown = true;
    state.acknowledged = false;
    state.beyondSince.reset();
    state.since = since;
    state.startedAt = now.steady;
    state.value = value;
    state.limit = LimitOf(kind).value_or(0);
    ++m_count;
    events.push_back({ kind, true, since, value, state.limit });
}

void AlarmWatch::End(
    AlarmKind kind, const AlarmMoment& now, double value, std::vector<AlarmEvent>& events)
{
    State& state = Of(kind);
    state.active = false;
    // Acknowledged while it lasted: nothing is left to acknowledge.
    if (state.acknowledged)
        state.shown = false;
    // Durations use steady time, so wall-clock changes do not affect the longest alarm.
    m_longestEnded = std::max(m_longestEnded, now.steady - state.startedAt);
    events.push_back({ kind, false, state.since, value, state.limit });
}

// Marks every shown alarm acknowledged and hides those already over. Active ones stay shown until
// End hides them.
void AlarmWatch::Acknowledge()
{
    for (State& state : m_states) {
        state.acknowledged = state.shown;
        if (!state.active)
            state.shown = false;
    }
}

// Returned in the order of kAlarmKinds, whatever order the alarms started in.
std::vector<ShownAlarm> AlarmWatch::Shown() const
{
    std::vector<ShownAlarm> shown;
    for (const AlarmKind kind : kAlarmKinds) {
        const State& state = m_states[static_cast<std::size_t>(kind)];
        if (state.shown)
            shown.push_back(
                { kind, state.since, state.value, state.limit, state.active, state.acknowledged });
    }
    return shown;
}

// Takes the longer of the ended alarms and each running alarm measured up to the latest moment
// seen.
MonotonicTime AlarmWatch::Longest() const
{
    MonotonicTime longest = m_longestEnded;
    for (const State& state : m_states)
        if (state.active)
            longest = std::max(longest, m_latest - state.startedAt);
    return longest;
}

} // namespace hydravelon
