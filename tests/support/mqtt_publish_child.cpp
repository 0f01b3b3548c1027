// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A publisher in a process of its own, for the tests of the last will: connects to the broker at
// 127.0.0.1:<port> under <prefix>, prints "connected" once the broker took it, and runs until it
// is killed. With a host given (<port> <prefix> <host>) it publishes one message to it, ends
// after half a second with Finish(2 s), and prints how many milliseconds the end took and how
// many messages it did not deliver ("ended 2003 1").
#include "mqtt_publisher.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3 && argc != 4)
        return 2;
    hydravelon::MqttSettings settings;
    settings.endpoint.host
        = argc == 4 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("127.0.0.1");
    settings.endpoint.port = static_cast<std::uint16_t>(QByteArray(argv[1]).toUInt());
    settings.topicPrefix = QString::fromLocal8Bit(argv[2]);
    hydravelon::MqttPublisher publisher(settings);
    QObject::connect(&publisher, &hydravelon::MqttPublisher::stateChanged, &publisher,
        [](const hydravelon::MqttLinkState& state) {
            if (state.connected) {
                std::puts("connected");
                std::fflush(stdout);
            }
        });
    publisher.Start();
    if (argc == 4) {
        publisher.Publish({ settings.topicPrefix.toUtf8() + "/reading", "1", false });
        QTimer::singleShot(500, [&publisher] {
            QElapsedTimer timer;
            timer.start();
            const std::int64_t lost = publisher.Finish(std::chrono::seconds(2));
            std::printf("ended %lld %lld\n", static_cast<long long>(timer.elapsed()),
                static_cast<long long>(lost));
            std::fflush(stdout);
            QCoreApplication::exit(0);
        });
    }
    return QCoreApplication::exec();
}
