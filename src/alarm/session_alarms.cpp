// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session_alarms.h"

#include "local_time.h"

#include <QTimer>
#include <utility>

namespace hydravelon
{

// Both lambdas below capture `record` by reference. It is the session's own record, so it lives as
// long as the session, which must outlive this object.
SessionAlarms::SessionAlarms(
    MeterSession& session, const AlarmLimits& limits, SessionClocks clocks, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_clocks(std::move(clocks))
    , m_watch(limits)
    , m_idle(new QTimer(this))
{
    MeasurementRecord& record = session.Record();
    // The Measuring() check means a stop reaches the watch once. A later sessionChanged while
    // nothing runs sends no events.
    connect(&record, &MeasurementRecord::sessionChanged, this, [this, &record] {
        // A session that begins has no readings yet; the same signal tells a change of the unit.
        if (record.SessionRuns() && record.Figures().readings == 0)
            Tell(m_watch.Started(Now()));
        else if (!record.SessionRuns() && m_watch.Measuring())
            Tell(m_watch.Stopped(Now()));
    });
    connect(&session, &MeterSession::readingTaken, this, [this, &record](const StampedReading& s) {
        // Readings taken while no session runs are dropped, so the watch only sees readings
        // between Started and Stopped.
        if (!record.SessionRuns())
            return;
        // The reading's own steady and wall stamps are used rather than Now(), so the delay and
        // the silence count from when the reading was taken.
        Tell(m_watch.Reading({ s.monotonic, s.wallTime }, s.reading.flow, record.VolumeLitres()));
    });
    m_idle->setInterval(kIdleInterval);
    connect(m_idle, &QTimer::timeout, this, &SessionAlarms::CheckIdle);
    // A session already running when this object is built was announced before the connect, so it
    // is told to the watch here.
    if (record.SessionRuns())
        Tell(m_watch.Started(Now()));
    FollowSilence();
}

void SessionAlarms::FollowSilence()
{
    // Only a silence needs the time while no reading comes; without one nothing wakes.
    if (m_watch.Limits().silenceSeconds)
        m_idle->start();
    else
        m_idle->stop();
}

FlowUnit SessionAlarms::Unit() const
{
    return m_session.Record().Unit();
}

void SessionAlarms::SetLimits(const AlarmLimits& limits)
{
    // Equal limits return early: no events, no change to the timer and no limitsChanged.
    if (limits == m_watch.Limits())
        return;
    Tell(m_watch.SetLimits(limits, Now()));
    // Runs after the watch has the new limits, so the timer follows the new silence setting.
    FollowSilence();
    Q_EMIT limitsChanged();
}

void SessionAlarms::CheckIdle()
{
    Tell(m_watch.Idle(Now()));
}

void SessionAlarms::Acknowledge()
{
    m_watch.Acknowledge();
    Q_EMIT shownChanged();
}

AlarmMoment SessionAlarms::Now() const
{
    // The steady clock is turned into a duration since its epoch, and the wall clock into local
    // time.
    return { m_clocks.steady().time_since_epoch(), LocalTimeAt(m_clocks.wall()) };
}

void SessionAlarms::Tell(const std::vector<AlarmEvent>& events)
{
    for (const AlarmEvent& event : events)
        Q_EMIT alarmChanged(event);
    // shownChanged is emitted once per batch and only when some event came. Acknowledge emits it
    // every time.
    if (!events.empty())
        Q_EMIT shownChanged();
}

} // namespace hydravelon
