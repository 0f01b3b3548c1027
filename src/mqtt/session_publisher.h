// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "alarm_messages.h"
#include "flow_unit.h"
#include "mqtt_link_state.h"
#include "mqtt_publisher.h"
#include "mqtt_settings.h"

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace hydravelon
{

class MeterSession;
class SessionAlarms;

// Publishes what a measurement session takes: each reading of the record to <prefix>/reading,
// each change of the status to <prefix>/port, and Home Assistant's discovery configs for the
// record's flow unit. The same for the window and the program without one.
class SessionPublisher final : public QObject
{
    Q_OBJECT
public:
    // The session must outlive the publisher.
    // Without a queue, what waits for the broker is kept in memory only.
    SessionPublisher(MeterSession& session, MqttSettings settings,
        std::unique_ptr<DeliveryQueue> queue = nullptr, QObject* parent = nullptr);

    // Publishes the alarms' combined state (CombinedAlarm) to <prefix>/alarm, retained and
    // queued as the readings are: at once, and at each start and end of an alarm; and their
    // binary sensor's discovery config while any limit is set. The alarms must outlive the
    // publisher.
    void FollowAlarms(const SessionAlarms& alarms);

    void Start() { m_publisher.Start(); }
    // The orderly end (MqttPublisher::Finish()): returns how many messages were not delivered.
    std::int64_t Finish(std::chrono::milliseconds drain) { return m_publisher.Finish(drain); }

    MqttLinkState State() const { return m_publisher.State(); }
    // The line for the record window's figures (MqttLinkText()).
    QString LinkText() const;
    QString HostPort() const { return m_publisher.Settings().endpoint.HostPort(); }

Q_SIGNALS:
    // Sent on the session's thread.
    void linkChanged(const hydravelon::MqttLinkState& state);

private:
    void Announce();

    MeterSession& m_session;
    MqttPublisher m_publisher;
    FlowUnit m_announcedUnit;
    std::optional<MqttMessage> m_port; // the latest status, sent again on every connection
    const SessionAlarms* m_alarms = nullptr; // made by FollowAlarms()
    CombinedAlarm m_alarm;
};

} // namespace hydravelon
