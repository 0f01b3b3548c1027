// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How long one MqttPublisher::Publish() takes on the caller's thread (the tick's) while the broker
// cannot be reached and while 100,000 waiting readings drain into a broker just started, and how
// long that drain takes. Starts its own mosquitto on 127.0.0.1; prints figures, asserts nothing.
#include "mosquitto_broker.h"
#include "mqtt_publisher.h"
#include "percentile.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using hydravelon::MqttMessage;
using hydravelon::MqttPublisher;

double Microseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::micro>(duration).count();
}

MqttMessage Reading(std::int64_t number)
{
    return { "bench/com1/reading",
        "{\"time\": \"12:00:00.000\", \"frequency_Hz\": " + QByteArray::number(number)
            + ", \"flow\": 7.6, \"flow_unit\": \"l/min\", \"constant\": 7.5, \"volume_L\": 1.0}",
        false };
}

void Print(const char* what, const std::vector<double>& times)
{
    using hydravelon::bench::Percentile;
    std::printf("%s: %zu calls, median %.1f us, 99.9th percentile %.1f us, longest %.1f us\n", what,
        times.size(), Percentile(times, 0.5), Percentile(times, 0.999), Percentile(times, 1.0));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (!hydravelon::testing::MosquittoAvailable()) {
        std::puts("mosquitto is not installed");
        return 1;
    }
    hydravelon::testing::MosquittoBroker broker;
    hydravelon::MqttSettings settings;
    settings.endpoint.host = QStringLiteral("127.0.0.1");
    settings.endpoint.port = broker.Port();
    settings.topicPrefix = QStringLiteral("bench/com1");
    MqttPublisher publisher(settings);
    publisher.Start();

    // (a) Nothing listens: the publisher's thread keeps trying while the caller queues.
    constexpr std::int64_t kReadings = MqttPublisher::kQueueCapacity;
    std::vector<double> away;
    away.reserve(kReadings);
    for (std::int64_t number = 0; number < kReadings; ++number) {
        MqttMessage message = Reading(number);
        const auto start = Clock::now();
        publisher.Publish(std::move(message));
        away.push_back(Microseconds(Clock::now() - start));
    }
    Print("Publish() while the broker is away", away);
    std::printf("waiting %lld, reason: %s\n", static_cast<long long>(publisher.State().waiting),
        qPrintable(publisher.State().reason));

    // (b) The broker starts; the queue drains while a reading comes every millisecond.
    if (!broker.Start()) {
        std::puts("the broker did not start");
        return 1;
    }
    const auto started = Clock::now();
    Clock::time_point connected {};
    std::vector<double> draining;
    std::int64_t number = kReadings;
    while (publisher.State().waiting > 1 && Clock::now() - started < std::chrono::minutes(5)) {
        if (connected == Clock::time_point {} && publisher.State().connected)
            connected = Clock::now();
        MqttMessage message = Reading(number++);
        const auto start = Clock::now();
        publisher.Publish(std::move(message));
        draining.push_back(Microseconds(Clock::now() - start));
        QThread::msleep(1);
    }
    const auto drained = Clock::now();
    Print("Publish() while 100,000 readings drain", draining);
    std::printf("drained %lld readings in %.2f s after the broker started (%.2f s after the "
                "connection)\n",
        static_cast<long long>(number), std::chrono::duration<double>(drained - started).count(),
        connected == Clock::time_point {}
            ? 0.0
            : std::chrono::duration<double>(drained - connected).count());
    std::printf("not delivered at the end: %lld\n",
        static_cast<long long>(publisher.Finish(std::chrono::seconds(10))));
    return 0;
}
