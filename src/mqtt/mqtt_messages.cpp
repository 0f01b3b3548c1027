// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqtt_messages.h"

#include "csv_format.h"
#include "figure_texts.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

namespace hydravelon
{

namespace
{

// A text as a JSON string, quotes included.
QByteArray JsonString(const QString& text)
{
    QByteArray json("\"");
    for (const char c : text.toUtf8()) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            json += '\\';
            json += c;
        } else if (byte < 0x20) {
            json += "\\u00";
            json += QByteArray::number(byte, 16).rightJustified(2, '0');
        } else {
            json += c;
        }
    }
    json += '"';
    return json;
}

QByteArray Topic(const QString& prefix, const char* level)
{
    return prefix.toUtf8() + '/' + level;
}

// The first hex digits of a text's SHA-1: short, and the same for the same text on every run.
QString ShortHash(const QString& text, qsizetype digits)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(digits));
}

// A text as one topic level: without "/", the wildcards, blanks and control characters.
QString TopicLevel(const QString& text)
{
    QString level = text;
    for (QChar& c : level) {
        if (c == u'/' || c == u'+' || c == u'#' || c.isNull() || c.isSpace()
            || c.category() == QChar::Other_Control)
            c = u'_';
    }
    return level;
}

// The last level of the default prefix for a device given by its path: its stable name under
// /dev/serial/ (by-id or by-path), its name under /dev/ ("ttyUSB0", "pts_3"), or elsewhere (a
// link of the user's) its file name with a hash of the whole path, which tells apart two links
// of one name in two folders.
QString DeviceLevel(const QString& device)
{
    const QString path = QDir::cleanPath(QFileInfo(device).absoluteFilePath());
    QString level;
    if (path.startsWith(u"/dev/serial/"))
        level = QFileInfo(path).fileName();
    else if (path.startsWith(u"/dev/"))
        level = path.mid(5);
    else
        level = QFileInfo(path).fileName() + u'-' + ShortHash(path, 6);
    level = TopicLevel(level);
    return level.isEmpty() ? TopicLevel(path) : level;
}

// Home Assistant's units of a volume flow rate.
QString HomeAssistantFlowUnit(FlowUnit unit)
{
    switch (unit) {
    case FlowUnit::PerSecond:
        return QStringLiteral("L/s");
    case FlowUnit::PerMinute:
        return QStringLiteral("L/min");
    case FlowUnit::PerHour:
        return QStringLiteral("L/h");
    }
    return QStringLiteral("L/min");
}

// A count in Czech, the words agreeing with it: for 1, for 2 to 4, and for 0 and 5 and more
// ("čeká 1 odečet", "čekají 3 odečty", "čeká 5 odečtů").
QString Counted(std::int64_t count, const char16_t* one, const char16_t* few, const char16_t* many)
{
    const char16_t* words = count == 1 ? one : (count >= 2 && count <= 4 ? few : many);
    return QString::fromUtf16(words).arg(count);
}

} // namespace

// Home Assistant's node ids take only [a-zA-Z0-9_-]; the prefix with every other character made
// "_" would make "hala/m.1" and "hala/m_1" one node, and one's discovery configs would replace
// the other's. The hash of the exact prefix keeps them apart, and a long prefix is cut before it.
QString NodeIdOf(const QString& prefix)
{
    QString id = prefix.left(kLongestNodeId - 9);
    for (QChar& c : id) {
        const bool allowed = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')
            || (c >= u'0' && c <= u'9') || c == u'_' || c == u'-';
        if (!allowed)
            c = u'_';
    }
    return id + u'_' + ShortHash(prefix, 8);
}

QByteArray JsonNumber(double value)
{
    if (!std::isfinite(value))
        return QByteArrayLiteral("null");
    // "-0" would be read as the integer 0 by many readers, losing its sign.
    if (value == 0 && std::signbit(value))
        return QByteArrayLiteral("-0.0");
    return CsvNumber(value, '.');
}

MqttMessage ReadingMessage(const QString& prefix, const StampedReading& stamped,
    double volumeLitres, FlowUnit unit, std::uint64_t number)
{
    const Reading& reading = stamped.reading;
    QByteArray json = "{\"time\":" + JsonString(IsoTimeWithOffset(stamped.wallTime));
    json += ",\"frequency_Hz\":" + JsonNumber(reading.frequency);
    json += ",\"flow\":" + (reading.flow ? JsonNumber(*reading.flow) : QByteArrayLiteral("null"));
    json += ",\"flow_unit\":" + JsonString(FlowUnitText(unit));
    json += ",\"constant\":" + JsonNumber(reading.constant);
    json += ",\"volume_L\":" + JsonNumber(volumeLitres);
    // Last: the fields before it read as the CSV line.
    json += ",\"seq\":" + QByteArray::number(static_cast<qulonglong>(number));
    json += '}';
    return { Topic(prefix, "reading"), json, false };
}

MqttMessage PortMessage(const QString& prefix, const QString& status, const QString& reason)
{
    QString text = status.trimmed();
    if (!reason.isEmpty())
        text += u": " + reason;
    return { Topic(prefix, "port"), text.toUtf8(), true };
}

QByteArray DiscoveryTopic(const QString& prefix, const char* component, const char* object)
{
    return QByteArray("homeassistant/") + component + '/' + NodeIdOf(prefix).toLatin1() + '/'
        + object + "/config";
}

QJsonObject DiscoveryDeviceFields(const QString& prefix)
{
    // The client id tells apart prefixes that become the same node id ("a/b" and "a_b").
    const QString deviceId = QString::fromLatin1(ClientIdOf(prefix));
    // Home Assistant makes the entities' ids from the device's name: a long prefix is cut there.
    const QString shownPrefix = prefix.size() > kLongestShownPrefix
        ? prefix.left(kLongestShownPrefix - 1) + u'…'
        : prefix;
    const QJsonObject device {
        { QStringLiteral("identifiers"), QJsonArray { deviceId } },
        { QStringLiteral("name"), QString(u"Průtokoměr " + shownPrefix) },
        { QStringLiteral("model"), QStringLiteral("hydravelon") },
        { QStringLiteral("sw_version"), QStringLiteral(HYDRAVELON_VERSION) },
    };
    // What sent the configs, as Home Assistant shows it in its log and the device's page.
    QJsonObject origin {
        { QStringLiteral("name"), QStringLiteral("hydravelon") },
        { QStringLiteral("sw_version"), QStringLiteral(HYDRAVELON_VERSION) },
    };
    if constexpr (sizeof(HYDRAVELON_SUPPORT_URL) > 1)
        origin.insert(QStringLiteral("support_url"), QStringLiteral(HYDRAVELON_SUPPORT_URL));
    return {
        { QStringLiteral("availability_topic"), QString::fromUtf8(Topic(prefix, "status")) },
        { QStringLiteral("payload_available"), QStringLiteral("online") },
        { QStringLiteral("payload_not_available"), QStringLiteral("offline") },
        { QStringLiteral("device"), device },
        { QStringLiteral("origin"), origin },
    };
}

QList<MqttMessage> DiscoveryMessages(const QString& prefix, FlowUnit unit)
{
    const QString deviceId = QString::fromLatin1(ClientIdOf(prefix));
    struct Sensor {
        const char* object;
        const char16_t* name;
        const char* field; // in the reading's JSON
        QString unit;
        const char* deviceClass;
        const char* stateClass;
    };
    const Sensor sensors[] {
        { "frequency", u"Frekvence", "frequency_Hz", QStringLiteral("Hz"), "frequency",
            "measurement" },
        { "flow", u"Průtok", "flow", HomeAssistantFlowUnit(unit), "volume_flow_rate",
            "measurement" },
        { "volume", u"Objem", "volume_L", QStringLiteral("L"), "water", "total_increasing" },
    };
    QList<MqttMessage> messages;
    for (const Sensor& sensor : sensors) {
        const QString object = QString::fromLatin1(sensor.object);
        QJsonObject config = DiscoveryDeviceFields(prefix);
        config.insert(QStringLiteral("name"), QString::fromUtf16(sensor.name));
        config.insert(QStringLiteral("unique_id"), QString(deviceId + u'_' + object));
        config.insert(QStringLiteral("state_topic"), QString::fromUtf8(Topic(prefix, "reading")));
        config.insert(QStringLiteral("value_template"),
            QString(u"{{ value_json." + QString::fromLatin1(sensor.field) + u" }}"));
        config.insert(QStringLiteral("unit_of_measurement"), sensor.unit);
        config.insert(QStringLiteral("device_class"), QString::fromLatin1(sensor.deviceClass));
        config.insert(QStringLiteral("state_class"), QString::fromLatin1(sensor.stateClass));
        const QByteArray topic = DiscoveryTopic(prefix, "sensor", sensor.object);
        messages.append({ topic, QJsonDocument(config).toJson(QJsonDocument::Compact), true });
    }
    return messages;
}

QString DefaultTopicPrefix(const QString& hostName, int port, const QString& device)
{
    QString host = TopicLevel(hostName);
    if (host.isEmpty())
        host = QStringLiteral("localhost");
    const QString line = device.isEmpty() ? u"com" + QString::number(port) : DeviceLevel(device);
    return u"hydravelon/" + host + u'/' + line;
}

QByteArray ClientIdOf(const QString& prefix)
{
    const QByteArray digest = QCryptographicHash::hash(prefix.toUtf8(), QCryptographicHash::Sha1);
    return "hydravelon-" + digest.toHex().left(12);
}

QString MqttLinkText(const MqttLinkState& state, const QString& firstHostPort)
{
    const QString& hostPort = state.broker.isEmpty() ? firstHostPort : state.broker;
    QString text;
    if (state.connected) {
        text = u"MQTT: připojeno k " + hostPort;
    } else if (state.reason.isEmpty()) {
        text = u"MQTT: připojuje se k " + hostPort;
    } else {
        // The reason is a sentence; its full stop would stand before the counts.
        QString reason = state.reason.trimmed();
        if (reason.endsWith(u'.'))
            reason.chop(1);
        text = u"MQTT: nepřipojeno – " + reason;
    }
    if (state.waiting > 0)
        text += u"; "
            + Counted(state.waiting, u"čeká %1 odečet", u"čekají %1 odečty", u"čeká %1 odečtů");
    if (state.dropped > 0)
        text += u"; "
            + Counted(state.dropped, u"zahozen %1 nejstarší", u"zahozeny %1 nejstarší",
                u"zahozeno %1 nejstarších");
    if (state.diskFailing)
        text += u"; na disk fronty nelze zapisovat (plný nebo jen pro čtení), odečty čekají jen v "
                u"paměti";
    return text;
}

} // namespace hydravelon
