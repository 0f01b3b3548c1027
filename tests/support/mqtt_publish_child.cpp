// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A publisher in a process of its own, for the tests of the last will: connects to the broker at
// 127.0.0.1:<port> under <prefix>, prints "connected" once the broker took it, and runs until it
// is killed.
#include "mqtt_publisher.h"

#include <QCoreApplication>
#include <QTimer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc != 3)
        return 2;
    hydravelon::MqttSettings settings;
    settings.endpoint.host = QStringLiteral("127.0.0.1");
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
    return QCoreApplication::exec();
}
