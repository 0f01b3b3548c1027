// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What a session publishes, as topics and payloads, apart from any connection.

#include "flow_unit.h"
#include "mqtt_link_state.h"
#include "mqtt_publisher.h"
#include "stamped_reading.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace hydravelon
{

// A number as JSON: the digits the CSV holds for it (with a point), null when it is no finite
// number, which JSON cannot hold. A negative zero is "-0.0", which readers keep as a negative
// zero where many read "-0" as the integer 0.
QByteArray JsonNumber(double value);

// `<prefix>/reading`: {"time": …, "frequency_Hz": …, "flow": … or null, "flow_unit": "l/min",
// "constant": …, "volume_L": …, "seq": …}, the time and the numbers the same texts as in the CSV
// line. "seq" is the reading's number (MqttPublisher::PublishReading()), by which a consumer
// tells a reading sent twice or one that is missing.
MqttMessage ReadingMessage(const QString& prefix, const StampedReading& stamped,
    double volumeLitres, FlowUnit unit, std::uint64_t number);

// `<prefix>/port`, retained: the status text, and after a colon why ("COM CHYBA: …").
MqttMessage PortMessage(const QString& prefix, const QString& status, const QString& reason);

// The longest node id of the discovery topics.
inline constexpr qsizetype kLongestNodeId = 64;
// The longest prefix the discovery's device name shows whole.
inline constexpr qsizetype kLongestShownPrefix = 64;

// The node id of a prefix's discovery topics (see DiscoveryMessages()).
QString NodeIdOf(const QString& prefix);
// "homeassistant/<component>/<node id>/<object>/config", where a discovery config of the prefix's
// device is retained.
QByteArray DiscoveryTopic(const QString& prefix, const char* component, const char* object);
// What every discovery config of the prefix's device holds: the device itself and when it is
// available (the status topic's online and offline).
QJsonObject DiscoveryDeviceFields(const QString& prefix);

// Home Assistant's discovery configs, retained, under homeassistant/sensor/<node id>/<object>/
// config: the frequency, the flow in `unit` and the session's volume, as one device. The node id
// is the prefix with every character but [a-zA-Z0-9_-] made "_", cut to leave room for "_" and
// eight hex digits of the exact prefix's hash, so that distinct prefixes never share their
// configs' topics; the unique ids and the device's identifier come from ClientIdOf(). Nothing
// here ever clears a retained config: a topic that looks like an old one of this meter's may be
// another meter's.
QList<MqttMessage> DiscoveryMessages(const QString& prefix, FlowUnit unit);

// The default prefix: "hydravelon/<host name>/com<port>", or with a device given by its path
// "hydravelon/<host name>/<device>" (see DeviceLevel() in the source: "ttyUSB0", the by-id name,
// …) so that two programs on one host reading two devices never share a prefix and so a client
// id. Each level without the characters a topic level cannot hold.
QString DefaultTopicPrefix(const QString& hostName, int port, const QString& device = {});

// The client id of a prefix's persistent session: the same for the same prefix, at most 23
// characters of [0-9a-z-], as every broker takes.
QByteArray ClientIdOf(const QString& prefix);

// The record window's line about the link: "MQTT: připojeno k host:port" (the broker in use, or
// `firstHostPort` before any was tried),
// "MQTT: nepřipojeno – důvod", with "čeká N odečtů" and how many were let go when any.
QString MqttLinkText(const MqttLinkState& state, const QString& hostPort);

} // namespace hydravelon
