// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "message_queue.h"

#include <algorithm>
#include <iterator>

namespace hydravelon
{

void MessageQueue::Append(MqttMessage message)
{
    m_waiting.push_back(std::move(message));
    if (Count() > m_capacity && !m_waiting.empty()) {
        m_waiting.pop_front();
        ++m_dropped;
    }
}

std::vector<MqttMessage> MessageQueue::Hand(std::size_t most)
{
    const std::size_t count = std::min(most, m_waiting.size());
    std::vector<MqttMessage> handed;
    handed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        handed.push_back(std::move(m_waiting.front()));
        m_waiting.pop_front();
    }
    m_handed += static_cast<std::int64_t>(count);
    return handed;
}

void MessageQueue::ReturnToFront(std::vector<MqttMessage> messages)
{
    m_handed -= static_cast<std::int64_t>(messages.size());
    m_waiting.insert(m_waiting.begin(), std::make_move_iterator(messages.begin()),
        std::make_move_iterator(messages.end()));
}

} // namespace hydravelon
