// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "alarm_messages.h"

#include "alarm_texts.h"
#include "csv_format.h"
#include "mqtt_messages.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace hydravelon
{

// The payload is put together by hand in a fixed field order: active, kind, since, value, limit,
// unit. The value goes through AlarmNumber()'s text for its kind and back to a double, so it
// carries only what that text keeps, while the limit is written as it is. The topic is always
// `<prefix>/alarm`, retained.
MqttMessage AlarmMessage(const QString& prefix, const AlarmEvent& event, FlowUnit unit)
{
    QByteArray json = QByteArrayLiteral("{\"active\":") + (event.active ? "true" : "false");
    json += ",\"kind\":\"" + AlarmKindName(event.kind).toLatin1() + '"';
    json += ",\"since\":\"" + IsoTimeWithOffset(event.since).toLatin1() + '"';
    json += ",\"value\":" + JsonNumber(AlarmNumber(event.kind, event.value).toDouble());
    json += ",\"limit\":" + JsonNumber(event.limit);
    json += ",\"unit\":\"" + AlarmUnit(event.kind, unit).toLatin1() + "\"}";
    return { prefix.toUtf8() + "/alarm", json, true };
}

// Any earlier event of the same kind is erased first, so each kind stands in m_active at most
// once. An active event then goes to the end, which keeps the start order; an ended one only
// removes. m_last records every event, active or ended.
void CombinedAlarm::Take(const AlarmEvent& event)
{
    std::erase_if(m_active, [&](const AlarmEvent& active) { return active.kind == event.kind; });
    if (event.active)
        m_active.push_back(event);
    m_last = event;
}

// An active alarm always wins over m_last. Example: flow-high starts, then another kind starts,
// then flow-high ends. m_last is flow-high's end, but the message tells the other kind, which is
// still active.
MqttMessage CombinedAlarm::Message(const QString& prefix, FlowUnit unit) const
{
    if (!m_active.empty())
        return AlarmMessage(prefix, m_active.back(), unit);
    // With m_active empty, m_last is an ended event here, because every active event stays in
    // m_active until a later event of its kind arrives.
    if (m_last)
        return AlarmMessage(prefix, *m_last, unit);
    // Before any event a bare inactive state is sent, still retained, so it replaces whatever an
    // earlier run left on the topic.
    return { prefix.toUtf8() + "/alarm", QByteArrayLiteral("{\"active\":false}"), true };
}

MqttMessage AlarmDiscoveryMessage(const QString& prefix)
{
    QJsonObject config = DiscoveryDeviceFields(prefix);
    config.insert(QStringLiteral("name"), QStringLiteral("Alarm"));
    config.insert(QStringLiteral("unique_id"), QString::fromLatin1(ClientIdOf(prefix) + "_alarm"));
    config.insert(QStringLiteral("device_class"), QStringLiteral("problem"));
    // The state and the attributes both read the same retained topic. The template turns "active"
    // into the ON or OFF that payload_on and payload_off name.
    config.insert(QStringLiteral("state_topic"), QString(prefix + u"/alarm"));
    config.insert(QStringLiteral("value_template"),
        QStringLiteral("{{ 'ON' if value_json.active else 'OFF' }}"));
    // The alarm's kind, value, limit and since when, for a notification's text.
    config.insert(QStringLiteral("json_attributes_topic"), QString(prefix + u"/alarm"));
    config.insert(QStringLiteral("payload_on"), QStringLiteral("ON"));
    config.insert(QStringLiteral("payload_off"), QStringLiteral("OFF"));
    return { DiscoveryTopic(prefix, "binary_sensor", "alarm"),
        QJsonDocument(config).toJson(QJsonDocument::Compact), true };
}

} // namespace hydravelon
