// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "message_queue.h"

#include <algorithm>
#include <iterator>

namespace hydravelon
{

// Numbers come only from m_next, starting at 1, whatever `reading` and the time say; this queue
// ignores both. At most one message is let go per append. When all the others are handed, the one
// let go is the message just appended. Example: capacity 2 with two handed, one append leaves
// Count() at 2.
void MessageQueue::Append(MqttMessage message, std::uint64_t, Clock::time_point)
{
    m_waiting.push_back({ m_next++, std::move(message) });
    if (Count() > m_capacity && !m_waiting.empty()) {
        m_waiting.pop_front();
        ++m_dropped;
    }
}

// Each message is copied into m_handed before it is moved out, so the queue keeps it until it is
// acknowledged, returned or let go.
std::vector<QueuedMessage> MessageQueue::Hand(std::size_t most)
{
    const std::size_t count = std::min(most, m_waiting.size());
    std::vector<QueuedMessage> handed;
    handed.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        m_handed.push_back(m_waiting.front());
        handed.push_back(std::move(m_waiting.front()));
        m_waiting.pop_front();
    }
    return handed;
}

// m_handed is in rising number order, so the loop stops at the first number above `number`.
void MessageQueue::AcknowledgedUpTo(std::uint64_t number)
{
    while (!m_handed.empty() && m_handed.front().number <= number)
        m_handed.pop_front();
}

// The returned messages were handed before anything now waiting, so putting them at the front
// keeps the numbers in order. A count above the handed size returns all of them.
void MessageQueue::ReturnLast(std::size_t count)
{
    count = std::min(count, m_handed.size());
    const auto first = m_handed.end() - static_cast<std::ptrdiff_t>(count);
    m_waiting.insert(
        m_waiting.begin(), std::make_move_iterator(first), std::make_move_iterator(m_handed.end()));
    m_handed.erase(first, m_handed.end());
}

// An unknown number is ignored and is not counted as dropped.
void MessageQueue::LetGo(std::uint64_t number)
{
    const auto found = std::find_if(m_handed.begin(), m_handed.end(),
        [number](const QueuedMessage& each) { return each.number == number; });
    if (found == m_handed.end())
        return;
    m_handed.erase(found);
    ++m_dropped;
}

} // namespace hydravelon
