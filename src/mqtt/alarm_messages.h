// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the alarms publish, as topics and payloads, apart from any connection.

#include "alarm_watch.h"
#include "flow_unit.h"
#include "mqtt_publisher.h"

#include <QString>
#include <optional>
#include <vector>

namespace hydravelon
{

// `<prefix>/alarm`, retained: {"active": true|false, "kind": "flow-high", "since": the ISO time
// with its offset as a reading's "time", "value": 9.33, "limit": 8, "unit": "l/min"}.
MqttMessage AlarmMessage(const QString& prefix, const AlarmEvent& event, FlowUnit unit);

// What `<prefix>/alarm` holds: one state for all the kinds, active while any alarm is. While
// several are active it tells the one that started last; when none is, the one that ended last;
// before any, {"active":false}. It is a state, not a log of events: a program that starts clears
// what an earlier one (killed during an alarm) left retained.
class CombinedAlarm
{
public:
    void Take(const AlarmEvent& event);
    MqttMessage Message(const QString& prefix, FlowUnit unit) const;

private:
    std::vector<AlarmEvent> m_active; // in the order they started
    std::optional<AlarmEvent> m_last;
};

// Home Assistant's discovery config of a binary sensor (a problem) that is on while an alarm is
// active, with the alarm's JSON as its attributes, under homeassistant/binary_sensor/<node
// id>/alarm/config, retained: the same device, origin and availability as the sensors of
// DiscoveryMessages().
MqttMessage AlarmDiscoveryMessage(const QString& prefix);

} // namespace hydravelon
