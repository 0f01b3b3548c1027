// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

namespace hydravelon
{

struct MqttMessage {
    QByteArray topic;
    QByteArray payload;
    bool retained = false;
    bool operator==(const MqttMessage&) const = default;
};

// A sync of a queue on disk that its owner runs without holding its lock.
struct SyncJob {
    std::vector<int> files; // of the queue's own, to make durable; closed by RunSync()
    std::uint64_t through = 0; // the last record written when it was begun
    std::uint64_t segment = 0; // the segment written to, with its size then
    std::int64_t size = 0;
    bool records = false;
    std::uint64_t reserved = 0; // reading numbers reserved by the marker synced, 0 for none
    QByteArray marker; // the marker's bytes synced
};

// A message with its place in the queue: numbers rise by one per message appended.
struct QueuedMessage {
    std::uint64_t number = 0;
    MqttMessage message;
};

// The messages a publisher keeps for the broker, oldest first: those waiting and those handed
// to the library and not yet acknowledged. In memory (MessageQueue) or on disk (MessageSpool).
// Not thread-safe: its owner locks.
class DeliveryQueue
{
public:
    using Clock = std::chrono::steady_clock;

    virtual ~DeliveryQueue() = default;

    // The number the next reading carries in its "seq": rises by one per call.
    virtual std::uint64_t TakeReadingNumber() = 0;
    // The number the last reading took, as TakeReadingNumber() counts.
    virtual std::uint64_t LastReadingNumber() const = 0;
    // `reading` is the number TakeReadingNumber() gave it, 0 for a message that is no reading.
    virtual void Append(MqttMessage message, std::uint64_t reading, Clock::time_point now) = 0;
    // Takes up to `most` of the oldest waiting; they count as handed until acknowledged,
    // returned or let go.
    virtual std::vector<QueuedMessage> Hand(std::size_t most) = 0;
    // Every handed message up to `number` arrived (or was let go).
    virtual void AcknowledgedUpTo(std::uint64_t number) = 0;
    // The last `count` handed did not reach the library: they wait again, in order.
    virtual void ReturnLast(std::size_t count) = 0;
    // The connection is lost: every handed message waits again, before everything else.
    virtual void ReturnAll() = 0;
    // A handed message no broker will ever take.
    virtual void LetGo(std::uint64_t number) = 0;
    // Makes what was appended durable when it is due; returns when it is due next (max() for
    // never).
    virtual Clock::time_point Sync(Clock::time_point now) = 0;
    // Sync() in three steps for an owner that does not hold its lock while the disk works:
    // BeginSync() says what is due (with the lock), RunSync() syncs it (without: it touches
    // nothing but the job's own files), EndSync() takes it as durable (with the lock). Sync() then
    // finds nothing due that BeginSync() took.
    virtual std::optional<SyncJob> BeginSync(Clock::time_point) { return std::nullopt; }
    virtual void RunSync(SyncJob&) const { }
    virtual void EndSync(const SyncJob&) { }
    // The orderly end: what was appended is made durable.
    virtual void Close() { }

    virtual bool Empty() const { return Count() == 0; }
    // Waiting and handed.
    virtual std::int64_t Count() const = 0;
    // Let go: the oldest beyond the capacity and those no broker took.
    virtual std::int64_t Dropped() const = 0;
    // A queue on disk whose disk takes nothing now (full, read-only).
    virtual bool DiskFailing() const { return false; }
};

// In memory only: beyond the capacity the oldest waiting are let go and counted; the handed
// count towards the capacity too.
class MessageQueue final : public DeliveryQueue
{
public:
    explicit MessageQueue(std::int64_t capacity)
        : m_capacity(capacity)
    {
    }

    std::uint64_t TakeReadingNumber() override { return ++m_readings; }
    std::uint64_t LastReadingNumber() const override { return m_readings; }
    void Append(MqttMessage message, std::uint64_t reading = 0, Clock::time_point = {}) override;
    std::vector<QueuedMessage> Hand(std::size_t most) override;
    void AcknowledgedUpTo(std::uint64_t number) override;
    void ReturnLast(std::size_t count) override;
    void ReturnAll() override { ReturnLast(m_handed.size()); }
    void LetGo(std::uint64_t number) override;
    Clock::time_point Sync(Clock::time_point) override { return Clock::time_point::max(); }

    std::int64_t Count() const override
    {
        return static_cast<std::int64_t>(m_waiting.size() + m_handed.size());
    }
    std::int64_t Dropped() const override { return m_dropped; }

private:
    const std::int64_t m_capacity;
    std::deque<QueuedMessage> m_waiting;
    std::deque<QueuedMessage> m_handed;
    std::uint64_t m_next = 1;
    std::uint64_t m_readings = 0;
    std::int64_t m_dropped = 0;
};

} // namespace hydravelon
