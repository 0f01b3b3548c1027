// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "session_publisher.h"

#include "meter_session.h"
#include "mqtt_messages.h"
#include "session_alarms.h"

namespace hydravelon
{

SessionPublisher::SessionPublisher(MeterSession& session, MqttSettings settings,
    std::unique_ptr<DeliveryQueue> queue, QObject* parent)
    : QObject(parent)
    , m_session(session)
    , m_publisher(std::move(settings), std::move(queue))
    , m_announcedUnit(session.Record().Unit())
{
    const QString& prefix = m_publisher.Settings().topicPrefix;
    Announce();
    connect(&session, &MeterSession::readingTaken, this, [this, prefix](const StampedReading& s) {
        const MeasurementRecord& record = m_session.Record();
        // Only what the record took, as the CSV recording has it.
        if (!record.SessionRuns())
            return;
        // The flow unit names the discovery's unit; the window may change it between sessions.
        if (record.Unit() != m_announcedUnit) {
            m_announcedUnit = record.Unit();
            Announce();
        }
        m_publisher.PublishReading([&](std::uint64_t number) {
            return ReadingMessage(prefix, s, record.VolumeLitres(), record.Unit(), number);
        });
    });
    connect(&session, &MeterSession::statusChanged, this,
        [this, prefix](const QString& status, const QString& reason) {
            MqttMessage port = PortMessage(prefix, status, reason);
            // Every start tells its status, even one that changes nothing.
            if (port == m_port)
                return;
            m_port = std::move(port);
            Announce();
        });
    // The publisher tells from its own thread; the view hears it on the session's.
    connect(&m_publisher, &MqttPublisher::stateChanged, this, &SessionPublisher::linkChanged,
        Qt::QueuedConnection);
}

void SessionPublisher::FollowAlarms(const SessionAlarms& alarms)
{
    m_alarms = &alarms;
    Announce();
    connect(&alarms, &SessionAlarms::limitsChanged, this, &SessionPublisher::Announce);
    // Retained, so the broker tells the latest to whoever asks; queued, so none is lost while
    // the broker is away. Each tells all the kinds at once: the end of one while another lasts
    // leaves the alarm on. The first, with none active yet, clears what a program killed during
    // an alarm left retained.
    const auto publish = [this, &alarms] {
        m_publisher.Publish(m_alarm.Message(m_publisher.Settings().topicPrefix, alarms.Unit()));
    };
    publish();
    connect(&alarms, &SessionAlarms::alarmChanged, this, [this, publish](const AlarmEvent& event) {
        m_alarm.Take(event);
        publish();
    });
}

QString SessionPublisher::LinkText() const
{
    return MqttLinkText(m_publisher.State(), HostPort());
}

void SessionPublisher::Announce()
{
    // The discovery configs and the port's status are retained states, not events: the publisher
    // sends them at once while connected and again on every connection, outside its queue, so
    // what waits for the broker is the readings alone.
    QList<MqttMessage> announcements;
    if (m_publisher.Settings().discovery)
        announcements = DiscoveryMessages(m_publisher.Settings().topicPrefix, m_announcedUnit);
    if (m_publisher.Settings().discovery && m_alarms && m_alarms->Limits().Any())
        announcements.append(AlarmDiscoveryMessage(m_publisher.Settings().topicPrefix));
    // An empty retained message would delete the broker's: none before the first status.
    if (m_port)
        announcements.append(*m_port);
    m_publisher.SetAnnouncements(std::move(announcements));
}

} // namespace hydravelon
