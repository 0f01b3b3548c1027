// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <variant>

namespace hydravelon
{

// Where a broker listens, from a URL: mqtt://host[:port] (1883) or mqtts://host[:port] (8883).
struct MqttEndpoint {
    QString host;
    std::uint16_t port = 1883;
    bool tls = false;
    bool operator==(const MqttEndpoint&) const = default;

    // "host:port", "[::1]:1883" for an IPv6 address.
    QString HostPort() const;
};

// The URL as an endpoint, or why it is none, in Czech (one sentence): a scheme other than mqtt
// or mqtts, no host, a port that is no number from 1 to 65535, a path, a user or a query.
std::variant<MqttEndpoint, QString> ParseMqttUrl(const QString& url);

// Why `prefix` cannot begin the topics published under it, in Czech (one sentence); empty when it
// can. A prefix is a topic to publish to: not empty, without the wildcards "+" and "#", without
// control characters, not beginning with "$" (the broker's own topics) and neither beginning nor
// ending with "/", so that "<prefix>/reading" has no empty level at either end, and at most
// kLongestTopicPrefix bytes long.
QString TopicPrefixProblem(const QString& prefix);

// In UTF-8: a topic is at most 65535 bytes, and "/reading" goes after the prefix.
inline constexpr qsizetype kLongestTopicPrefix = 65535 - 8;

// Everything a publisher needs to reach its broker and what to publish under.
struct MqttSettings {
    MqttEndpoint endpoint; // the first broker
    // Brokers of one cluster, or a primary and its standby, in the order tried; empty: endpoint
    // alone.
    QList<MqttEndpoint> brokers;
    QString topicPrefix; // "hydravelon/<host>/com<N>" unless given
    QString user; // empty: no login
    QByteArray password; // read from the password file; empty: none
    QString caFile; // for mqtts; empty: the system's certificate authorities
    bool discovery = true; // Home Assistant's discovery configs
    QString spoolDirectory; // where the messages wait on disk; empty: in memory only
    std::int64_t spoolCap = 256LL << 20; // the spool's bytes at most
};

} // namespace hydravelon
