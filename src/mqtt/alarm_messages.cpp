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

MqttMessage AlarmDiscoveryMessage(const QString& prefix)
{
    // The sensors' config is the one place that says what the device is: the alarm copies its
    // device, origin and availability, so the binary sensor joins the same device whatever
    // those say.
    const MqttMessage sensor = DiscoveryMessages(prefix, FlowUnit::PerMinute).constFirst();
    const QJsonObject sensorConfig = QJsonDocument::fromJson(sensor.payload).object();
    QJsonObject config;
    for (auto field = sensorConfig.constBegin(); field != sensorConfig.constEnd(); ++field) {
        const QString key = field.key();
        if (key == u"device" || key == u"origin" || key.startsWith(u"availability")
            || key.startsWith(u"payload_"))
            config.insert(key, field.value());
    }
    // "…_frequency" names the sensor of the same device.
    QString uniqueId = sensorConfig.value(u"unique_id").toString();
    uniqueId.truncate(uniqueId.lastIndexOf(u'_'));
    config.insert(QStringLiteral("name"), QStringLiteral("Alarm"));
    config.insert(QStringLiteral("unique_id"), QString(uniqueId + u"_alarm"));
    config.insert(QStringLiteral("device_class"), QStringLiteral("problem"));
    config.insert(QStringLiteral("state_topic"), QString(prefix + u"/alarm"));
    config.insert(QStringLiteral("value_template"),
        QStringLiteral("{{ 'ON' if value_json.active else 'OFF' }}"));
    // The alarm's kind, value, limit and since when, for a notification's text.
    config.insert(QStringLiteral("json_attributes_topic"), QString(prefix + u"/alarm"));
    config.insert(QStringLiteral("payload_on"), QStringLiteral("ON"));
    config.insert(QStringLiteral("payload_off"), QStringLiteral("OFF"));
    // homeassistant/sensor/<node id>/frequency/config
    const QList<QByteArray> levels = sensor.topic.split('/');
    const QByteArray topic = "homeassistant/binary_sensor/" + levels.value(2) + "/alarm/config";
    return { topic, QJsonDocument(config).toJson(QJsonDocument::Compact), true };
}

} // namespace hydravelon
