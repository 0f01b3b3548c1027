// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the disk spool costs: readings published at 10 and at 1000 a second to a mosquitto of its
// own on 127.0.0.1, for a while each, with the messages waiting in memory only and in a spool on
// disk. For each: the process's CPU time per second of run, the write calls and the bytes
// written per second (/proc/self/io), the spool's fdatasync calls per second and its bytes per
// reading; fdatasync counts the spool's syncs of records and of its marker. Prints figures,
// asserts nothing. bench/mqtt_spool_figures.sh runs it beside an earlier revision's.
//   hydravelon_mqtt_spool_bench [SECONDS]   (10 unless given)
#include "message_spool.h"
#include "mosquitto_broker.h"
#include "mqtt_publisher.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace
{

using Clock = std::chrono::steady_clock;
using namespace hydravelon;
using namespace std::chrono_literals;

double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
        + static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Io {
    double writeCalls = 0;
    double writtenBytes = 0;
};

Io ReadIo()
{
    QFile file(QStringLiteral("/proc/self/io"));
    Io io;
    if (!file.open(QIODevice::ReadOnly))
        return io;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("syscw: "))
            io.writeCalls = line.mid(7).toDouble();
        else if (line.startsWith("write_bytes: "))
            io.writtenBytes = line.mid(13).toDouble();
    }
    return io;
}

// A reading's JSON as the session makes it, with its number.
MqttMessage Reading(std::uint64_t number)
{
    return { "bench/m1/reading",
        "{\"time\":\"2026-12-13T10:15:02.481+01:00\",\"frequency_Hz\":57.25,\"flow\":7.63333,"
        "\"flow_unit\":\"l/min\",\"constant\":7.5,\"volume_L\":1234.56789,\"seq\":"
            + QByteArray::number(static_cast<qulonglong>(number)) + '}',
        false };
}

void Run(const testing::MosquittoBroker& broker, int rate, int seconds, bool spooled)
{
    QTemporaryDir folder;
    MqttSettings settings;
    settings.endpoint = { QStringLiteral("127.0.0.1"), broker.Port(), false };
    settings.topicPrefix = QStringLiteral("bench/m1");
    settings.discovery = false;
    std::unique_ptr<DeliveryQueue> queue;
    MessageSpool* spool = nullptr;
    if (spooled) {
        auto opened = MessageSpool::Open(folder.filePath(QStringLiteral("spool")), 256LL << 20);
        spool = std::get<std::unique_ptr<MessageSpool>>(opened).get();
        queue = std::move(std::get<std::unique_ptr<MessageSpool>>(opened));
    }
    // The spool's syncs are counted on the publisher's thread: read at the end, after Finish().
    MqttPublisher publisher(settings, std::move(queue));
    publisher.Start();
    while (!publisher.State().connected)
        QThread::msleep(10);

    const double cpu = CpuSeconds();
    const Io io = ReadIo();
    const auto start = Clock::now();
    const auto interval = std::chrono::nanoseconds(1'000'000'000 / rate);
    const std::int64_t count = static_cast<std::int64_t>(rate) * seconds;
    std::int64_t bytesPerReading = 0;
    for (std::int64_t i = 0; i < count; ++i) {
        std::this_thread::sleep_until(start + interval * i);
        publisher.PublishReading([](std::uint64_t number) { return Reading(number); });
        if (i == 0 && spool)
            bytesPerReading = spool->Bytes();
    }
    while (publisher.State().waiting > 0)
        QThread::msleep(5);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    const double usedCpu = CpuSeconds() - cpu;
    const Io after = ReadIo();
    publisher.Finish(2s);
    std::printf("%5d/s  %-7s  CPU %6.2f %%  write calls %8.1f/s  bytes written %10.0f/s  "
                "fdatasync %6.1f/s  spool bytes/reading %lld\n",
        rate, spooled ? "spool" : "memory", 100 * usedCpu / elapsed,
        (after.writeCalls - io.writeCalls) / elapsed,
        (after.writtenBytes - io.writtenBytes) / elapsed,
        spool ? static_cast<double>(spool->Syncs() + spool->MarkerSyncs()) / elapsed : 0.0,
        static_cast<long long>(bytesPerReading));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 10;
    testing::MosquittoBroker broker;
    if (!broker.Start()) {
        std::fprintf(stderr, "mosquitto: %s\n", qUtf8Printable(broker.Log()));
        return 1;
    }
    for (const int rate : { 10, 1000 })
        for (const bool spooled : { false, true, false, true })
            Run(broker, rate, seconds, spooled);
    return 0;
}
