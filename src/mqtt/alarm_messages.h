// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the alarms publish, as topics and payloads, apart from any connection.

#include "alarm_watch.h"
#include "flow_unit.h"
#include "mqtt_publisher.h"

#include <QString>

namespace hydravelon
{

// `<prefix>/alarm`, retained: {"active": true|false, "kind": "flow-high", "since": the ISO time
// with its offset as a reading's "time", "value": 9.33, "limit": 8, "unit": "l/min"}.
MqttMessage AlarmMessage(const QString& prefix, const AlarmEvent& event, FlowUnit unit);

// Home Assistant's discovery config of a binary sensor (a problem) that is on while an alarm is
// active, with the alarm's JSON as its attributes, under homeassistant/binary_sensor/<node
// id>/alarm/config, retained: the same device, origin and availability as the sensors of
// DiscoveryMessages().
MqttMessage AlarmDiscoveryMessage(const QString& prefix);

} // namespace hydravelon
