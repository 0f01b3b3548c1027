// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How long the session's tick takes with each reading published to a broker: while the broker
// cannot be reached (100,000 readings queued), while those 100,000 drain into a broker just
// started (a reading a millisecond meanwhile), and, beside them, without publishing at all. The
// tick is the whole of it: the reading taken from the line, shown, put into the record, made into
// JSON and handed to the publisher. Starts its own mosquitto on 127.0.0.1; prints figures,
// asserts nothing.
#include "fake_rs232.h"
#include "meter_session.h"
#include "mosquitto_broker.h"
#include "percentile.h"
#include "session_publisher.h"

#include <QCoreApplication>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace hydravelon;

constexpr std::int64_t kReadings = MqttPublisher::kQueueCapacity;

// A session measuring on the double of the line, a reading waiting before each tick.
struct Meter {
    testing::FakeRS232 line;
    MeterSession session { line, QLocale::c() };
    std::int64_t number = 0;

    Meter()
    {
        session.SetConstant(7.5);
        session.Start();
    }

    // One tick with a new reading, in microseconds.
    double Tick()
    {
        // The double logs every call; a log of millions would time its own growth.
        line.calls.clear();
        line.Send(std::to_string(40 + number++ % 40) + ".25");
        const auto start = Clock::now();
        session.Tick();
        return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    }
};

void Print(const char* what, const std::vector<double>& times)
{
    using bench::Percentile;
    std::printf("%s: %zu ticks, median %.1f us, 99.9th percentile %.1f us, longest %.1f us\n", what,
        times.size(), Percentile(times, 0.5), Percentile(times, 0.999), Percentile(times, 1.0));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (!testing::MosquittoAvailable()) {
        std::puts("mosquitto is not installed");
        return 1;
    }

    {
        Meter alone;
        std::vector<double> ticks;
        for (std::int64_t i = 0; i < kReadings; ++i)
            ticks.push_back(alone.Tick());
        Print("tick without MQTT", ticks);
    }

    testing::MosquittoBroker broker;
    MqttSettings settings;
    settings.endpoint = { QStringLiteral("127.0.0.1"), broker.Port(), false };
    settings.topicPrefix = QStringLiteral("bench/com1");
    Meter meter;
    SessionPublisher publisher(meter.session, settings);
    publisher.Start();

    // (a) Nothing listens: the publisher's thread keeps trying while the ticks queue.
    std::vector<double> away;
    for (std::int64_t i = 0; i < kReadings; ++i) {
        away.push_back(meter.Tick());
        if (i % 1000 == 0)
            QCoreApplication::processEvents();
    }
    Print("tick while the broker is away", away);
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
    while (publisher.State().waiting > 1 && Clock::now() - started < std::chrono::minutes(5)) {
        if (connected == Clock::time_point {} && publisher.State().connected)
            connected = Clock::now();
        draining.push_back(meter.Tick());
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    const auto drained = Clock::now();
    Print("tick while 100,000 readings drain", draining);
    std::printf("drained %lld readings in %.2f s after the broker started (%.2f s after the "
                "connection)\n",
        static_cast<long long>(meter.number),
        std::chrono::duration<double>(drained - started).count(),
        connected == Clock::time_point {}
            ? 0.0
            : std::chrono::duration<double>(drained - connected).count());
    std::printf("not delivered at the end: %lld\n",
        static_cast<long long>(publisher.Finish(std::chrono::seconds(10))));
    return 0;
}
