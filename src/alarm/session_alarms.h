// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "alarm_watch.h"
#include "meter_session.h"

#include <QObject>
#include <chrono>
#include <vector>

class QTimer;

namespace hydravelon
{

// The alarms of a measurement session: an AlarmWatch fed with each reading the record takes,
// with the session's starts and stops, and every kIdleInterval with the time while a silence
// limit is set.
// The window, the program without one and the publisher each show what it tells.
class SessionAlarms final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kIdleInterval { 250 };

    // The session must outlive the alarms. Only the steady and wall clocks of `clocks` are used.
    SessionAlarms(MeterSession& session, const AlarmLimits& limits, SessionClocks clocks = {},
        QObject* parent = nullptr);

    const AlarmLimits& Limits() const { return m_watch.Limits(); }
    void SetLimits(const AlarmLimits& limits);
    // What the timer calls: time passed without a reading.
    void CheckIdle();
    // "Potvrdit".
    void Acknowledge();

    std::vector<ShownAlarm> Shown() const { return m_watch.Shown(); }
    int Count() const { return m_watch.Count(); }
    MonotonicTime Longest() const { return m_watch.Longest(); }
    // The flow unit the limits are in: the record's.
    FlowUnit Unit() const;

Q_SIGNALS:
    // An alarm's cause began or ended.
    void alarmChanged(const hydravelon::AlarmEvent& event);
    // What is shown changed: an alarm began or ended, or was acknowledged.
    void shownChanged();
    void limitsChanged();

private:
    AlarmMoment Now() const;
    void FollowSilence();
    void Tell(const std::vector<AlarmEvent>& events);

    MeterSession& m_session;
    SessionClocks m_clocks;
    AlarmWatch m_watch;
    QTimer* m_idle = nullptr;
};

} // namespace hydravelon
