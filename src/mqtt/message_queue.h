// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <cstdint>
#include <deque>
#include <vector>

namespace hydravelon
{

struct MqttMessage {
    QByteArray topic;
    QByteArray payload;
    bool retained = false;
    bool operator==(const MqttMessage&) const = default;
};

// The messages a publisher keeps for the broker, oldest first: those waiting and those handed
// to the library and not yet acknowledged, which count towards the capacity too. Beyond the
// capacity the oldest waiting are let go and counted. Not thread-safe: its owner locks.
class MessageQueue
{
public:
    explicit MessageQueue(std::int64_t capacity)
        : m_capacity(capacity)
    {
    }

    void Append(MqttMessage message);
    // Takes up to `most` of the oldest waiting; they count as handed until acknowledged,
    // returned or let go.
    std::vector<MqttMessage> Hand(std::size_t most);
    // Handed messages the broker acknowledged.
    void Acknowledged(std::int64_t count) { m_handed -= count; }
    // Handed messages that did not reach the broker go back before everything waiting, in the
    // order given, so that the order of delivery stays the order of Append().
    void ReturnToFront(std::vector<MqttMessage> messages);
    // A handed message no broker will ever take.
    void LetGo()
    {
        --m_handed;
        ++m_dropped;
    }

    bool Empty() const { return m_waiting.empty() && m_handed == 0; }
    // Waiting and handed.
    std::int64_t Count() const { return static_cast<std::int64_t>(m_waiting.size()) + m_handed; }
    std::int64_t Dropped() const { return m_dropped; }

private:
    const std::int64_t m_capacity;
    std::deque<MqttMessage> m_waiting;
    std::int64_t m_handed = 0;
    std::int64_t m_dropped = 0;
};

} // namespace hydravelon
