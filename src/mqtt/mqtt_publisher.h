// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "message_queue.h"
#include "mqtt_link_state.h"
#include "mqtt_settings.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace hydravelon
{

// Publishes to one broker with QoS 1 in a persistent session, on a thread of its own, so that
// nothing the caller does waits on the network. Messages are kept in order until the broker
// acknowledges them, across lost connections and a broker that restarts; when more than
// the queue's capacity wait, the oldest are let go and counted. The queue is in memory or on disk,
// where it outlives the program (MessageSpool). `<prefix>/status` is "online"
// (retained) while connected and "offline" (retained) as the last will and after Finish().
//
// Threads: every libmosquitto call runs on the publisher's own worker thread, which sleeps in
// poll() on the broker's socket and an eventfd. Publish() only appends to the queue under a mutex
// (a spool writes the record to its file, without syncing it) and wakes that thread, so a name
// lookup, a TCP connect, a TLS handshake, a full socket or a spool's syncs never hold up the
// caller or the Qt event loop: the worker syncs without holding that mutex. stateChanged is posted
// from the worker to the thread the publisher lives on.
//
// Delivery: the publisher's own queue is what counts. At most kWindow messages are handed to
// libmosquitto at a time, and a message leaves the queue only when the broker's PUBACK for it
// arrives. A lost connection throws away the libmosquitto client with whatever it held, and the
// next connection (a new client with the same id and a persistent session) hands every
// unacknowledged message again, oldest first: each message arrives at least once and in order;
// one whose PUBACK was lost arrives twice.
class MqttPublisher final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::int64_t kQueueCapacity = 100'000;
    // Messages handed to libmosquitto and not yet acknowledged, at most.
    static constexpr std::int64_t kWindow = 1000;

    // Without a queue, the messages wait in memory (a MessageQueue of kQueueCapacity).
    explicit MqttPublisher(MqttSettings settings, std::unique_ptr<DeliveryQueue> queue = nullptr,
        QObject* parent = nullptr);
    // Finish() with no time to wait, when it was not called.
    ~MqttPublisher() override;

    // Starts connecting; until then messages only wait.
    void Start();
    // Queues a message; returns at once, whatever the network does.
    void Publish(MqttMessage message);
    // Queues the reading `make` makes with its number: one more than the last reading's, also
    // across restarts when the queue is a spool.
    void PublishReading(const std::function<MqttMessage(std::uint64_t)>& make);
    // Retained states sent on every connection, right after "online" and before what waits, and
    // at once when they change while connected (Home Assistant's discovery configs, the port's
    // status). They stand outside the queue and its count: each connection sends them anew.
    void SetAnnouncements(QList<MqttMessage> announcements);
    // The orderly end, within `drain` however the broker or the network behave: keeps connecting
    // and sending until what waits is acknowledged or the wait is nearly up, publishes "offline",
    // disconnects and ends the thread. A thread held up past the end (a name lookup that hangs)
    // is left to end by itself. Returns how many messages were not delivered: those still
    // waiting (the ones let go before are counted in State().dropped). Publish() after it is
    // ignored.
    std::int64_t Finish(std::chrono::milliseconds drain);

    MqttLinkState State() const;
    const MqttSettings& Settings() const;

Q_SIGNALS:
    // The state changed: connected or not, why, how many wait or were let go. Sent on the
    // thread the publisher lives on, at most once a second for the count alone.
    void stateChanged(const hydravelon::MqttLinkState& state);

private:
    class Worker;
    // Shared with the worker's thread, which may outlive the publisher after Finish().
    std::shared_ptr<Worker> m_worker;
};

} // namespace hydravelon
