// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The publisher over a spool on disk, against a real mosquitto on 127.0.0.1: readings at a
// meter's pace across segment rollovers, with the broker there and going away.
#include "message_spool.h"
#include "mosquitto_broker.h"
#include "mqtt_publisher.h"
#include "wait_for.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace hydravelon
{
namespace
{

using testing::MosquittoAvailable;
using testing::MosquittoBroker;
using testing::MqttSubscriber;

constexpr int kArrival = 60000;

// At ten readings a second each PUBACK is read at the wake-up the next reading brings, so the
// one that empties a segment comes after the next segment was started.
TEST(MqttSpoolBroker, ReadingsAtTenASecondGoOnAcrossSegmentRolloversWithTheBrokerComingAndGoing)
{
    if (!MosquittoAvailable())
        GTEST_SKIP() << "mosquitto is not installed";
    MosquittoBroker broker;
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    MqttSubscriber subscriber(broker, QStringLiteral("watcher"), QStringLiteral("plant/#"));
    ASSERT_TRUE(subscriber.Start());
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Segments of 64 KiB; readings of 3 KB: a rollover every 21 readings.
    auto opened = MessageSpool::Open(folder.path(), 1 << 20);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MessageSpool>>(opened));
    MqttSettings settings;
    settings.endpoint.host = QStringLiteral("127.0.0.1");
    settings.endpoint.port = broker.Port();
    settings.topicPrefix = QStringLiteral("plant/spool");
    MqttPublisher publisher(settings, std::move(std::get<std::unique_ptr<MessageSpool>>(opened)));
    publisher.Start();
    ASSERT_TRUE(testing::WaitFor([&] { return publisher.State().connected; }, kArrival));

    int sent = 0;
    const auto publish = [&](int count) {
        for (int i = 0; i < count; ++i) {
            publisher.Publish({ "plant/spool/reading",
                QByteArray::number(sent++) + ' ' + QByteArray(3000, 'x'), false });
            QThread::msleep(100);
        }
    };
    const auto arrivedInOrder = [&] {
        // Each at least once, first arrivals in order.
        int expected = 0;
        for (const QByteArray& payload : subscriber.PayloadsOn("plant/spool/reading")) {
            const int number = payload.left(payload.indexOf(' ')).toInt();
            if (number == expected)
                ++expected;
            else if (number > expected)
                return -1;
        }
        return expected;
    };
    // Broker up all along: five rollovers.
    publish(110);
    EXPECT_TRUE(testing::WaitFor([&] { return arrivedInOrder() == sent; }, kArrival))
        << arrivedInOrder() << " of " << sent;
    // Broker away for two rollovers, and back for two more.
    broker.Stop();
    publish(45);
    ASSERT_TRUE(broker.Start()) << broker.Log().toStdString();
    ASSERT_TRUE(subscriber.WaitUntilReceiving());
    publish(45);
    EXPECT_TRUE(testing::WaitFor([&] { return arrivedInOrder() == sent; }, kArrival))
        << arrivedInOrder() << " of " << sent;
    EXPECT_TRUE(testing::WaitFor(
        [&] {
            const MqttLinkState state = publisher.State();
            return state.connected && state.waiting == 0 && state.dropped == 0;
        },
        kArrival));
}

} // namespace
} // namespace hydravelon
