// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How often a reading is cut in two or glued to another on its way from the line to the read-out,
// and how long it takes. A thread plays the meter: each reading ("123" and CR LF) goes out a byte
// per character time, at a random moment; the main thread takes readings through the real serial
// library as the window does: every 100 ms on its tick, and at once when the library says a
// whole reading waits. Prints the figures; checks none of them.

#include "percentile.h"
#include "pseudo_terminal.h"
#include "qt_rs232.h"
#include "reading_tick.h"

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

using hydravelon::bench::Percentile;

using Clock = std::chrono::steady_clock;

struct Sent {
    std::size_t firstDigit = 0; // where in the stream of all digits sent
    std::size_t digits = 0;
    Clock::time_point lastDigit;
    Clock::time_point lineEnd; // when the CR that ends it went out
    Clock::duration longestGap {}; // between two of its digits as they really went out
};

// The bytes one drain of the line took, up to the -1 that ends it, and when.
struct Drain {
    std::size_t from = 0;
    std::size_t size = 0;
    Clock::time_point at;
};

void PrintUsage(std::FILE* out)
{
    std::fprintf(out,
        "Usage: hydravelon_reading_cut [READINGS] [--baud B] [--ticks-only]\n"
        "  READINGS      how many readings the meter sends (1000)\n"
        "  --baud B      the line's rate, 8 data bits, no parity, one stop bit (1200)\n"
        "  --ticks-only  take readings on the 100 ms tick alone, as a poller does\n");
}

} // namespace

int main(int argc, char** argv)
{
    int readings = 1000;
    int baud = 1200;
    bool ticksOnly = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--baud") == 0 && i + 1 < argc) {
            baud = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--ticks-only") == 0) {
            ticksOnly = true;
        } else if (argv[i][0] != '-') {
            readings = std::atoi(argv[i]);
        } else {
            PrintUsage(stderr);
            return 2;
        }
    }
    if (readings <= 0 || baud <= 0) {
        PrintUsage(stderr);
        return 2;
    }
    QCoreApplication app(argc, argv);
    hydravelon::testing::PortLinks links;
    hydravelon::testing::PseudoTerminal device;
    links.Link(1, device.SlavePath());
    hydravelon::QtRS232 line;
    if (!line.Open({ 1, baud, 0, 8, 0, 1 }).opened) {
        std::fprintf(stderr, "the pseudo-terminal did not open\n");
        return 1;
    }
    // Start, 8 data and 1 stop bit.
    const auto characterTime = std::chrono::microseconds(10'000'000 / baud);

    std::mutex sentLock;
    std::vector<Sent> sent;
    std::atomic<bool> done = false;
    std::thread meter([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> gapMs(150, 450);
        std::size_t stream = 0;
        for (int i = 0; i < readings; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
            const std::string bytes = std::to_string(100 + i % 900) + "\r\n";
            auto next = Clock::now();
            Sent reading { stream, bytes.size() - 2, {}, {}, {} };
            for (std::size_t b = 0; b < bytes.size(); ++b) {
                std::this_thread::sleep_until(next);
                const auto at = Clock::now();
                device.Write(std::string_view(&bytes[b], 1));
                // The reading is whole once its digits are; CR LF only trail it.
                if (b > 0 && b < reading.digits)
                    reading.longestGap = std::max(reading.longestGap, at - reading.lastDigit);
                if (b < reading.digits)
                    reading.lastDigit = at;
                if (b == reading.digits)
                    reading.lineEnd = at;
                next += characterTime;
            }
            // The library hands out a line without its line end.
            stream += reading.digits;
            const std::lock_guard lock(sentLock);
            sent.push_back(reading);
        }
        done = true;
    });

    // One frame as the session takes it.
    std::vector<Drain> drains;
    std::size_t taken = 0;
    const auto drain = [&](hydravelon::FrameTake take) {
        const auto frame = line.TakeFrame(1, take);
        if (!frame)
            return false;
        const Drain d { taken, static_cast<std::size_t>(frame->bytes.size()), Clock::now() };
        taken += d.size;
        drains.push_back(d);
        return true;
    };
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        drain(hydravelon::FrameTake::Oldest);
        const std::lock_guard lock(sentLock);
        if (done && Clock::now() - sent.back().lastDigit > std::chrono::seconds(1))
            QCoreApplication::quit();
    });
    tick.start(100);
    if (!ticksOnly) {
        line.WhenReadingWaits([&] {
            while (drain(hydravelon::FrameTake::UpToReading)) { }
        });
    }
    QCoreApplication::exec();
    meter.join();

    // Each reading sent should be taken by one drain, whole, alone.
    const auto quiet = std::max(2 * characterTime, std::chrono::microseconds(2000));
    int whole = 0;
    int cut = 0;
    int cutSentOnTime = 0; // cut though no gap of the quiet time went out within it
    int glued = 0; // drains that held digits of two readings or more
    int gluedReadings = 0;
    std::vector<double> latencyMs;
    std::vector<double> fromDigitMs;
    std::size_t next = 0;
    for (const Drain& d : drains) {
        std::vector<std::size_t> in; // the readings with digits in this drain
        const std::size_t end = d.from + d.size;
        for (std::size_t i = next; i < sent.size() && sent[i].firstDigit < end; ++i) {
            if (sent[i].firstDigit + sent[i].digits > d.from)
                in.push_back(i);
            if (sent[i].firstDigit + sent[i].digits > end)
                break; // goes on in the next drain
            next = i + 1;
        }
        if (in.size() > 1) {
            ++glued;
            gluedReadings += static_cast<int>(in.size());
        }
        for (const std::size_t i : in) {
            const Sent& s = sent[i];
            const bool starts = s.firstDigit >= d.from;
            const bool ends = s.firstDigit + s.digits <= d.from + d.size;
            if (starts && !ends) {
                ++cut; // counted once, at the drain that has its start
                cutSentOnTime += s.longestGap < quiet ? 1 : 0;
            }
            if (starts && ends && in.size() == 1) {
                ++whole;
                latencyMs.push_back(
                    std::chrono::duration<double, std::milli>(d.at - s.lineEnd).count());
                fromDigitMs.push_back(
                    std::chrono::duration<double, std::milli>(d.at - s.lastDigit).count());
            }
        }
    }
    std::printf(
        "readings sent              %zu at %d baud, 150 to 450 ms apart\n", sent.size(), baud);
    std::printf("taken                      %s\n",
        ticksOnly ? "on the 100 ms tick alone" : "on the 100 ms tick, and at once when whole");
    std::printf("readings taken whole       %d\n", whole);
    std::printf("readings cut in two        %d, %d of them sent without a gap of the quiet time\n",
        cut, cutSentOnTime);
    std::printf("drains that glued readings %d (holding %d readings)\n", glued, gluedReadings);
    // A thread of a busy machine does not always send on time; such a reading is really
    // spread out and may be cut as it would on the line.
    const auto late = std::count_if(
        sent.begin(), sent.end(), [&](const Sent& s) { return s.longestGap >= quiet; });
    std::printf("readings sent with a gap of the quiet time (%.1f ms) or more: %td\n",
        std::chrono::duration<double, std::milli>(quiet).count(), late);
    std::printf("latency, line end to read-out:   median %.1f ms, 95th percentile %.1f ms, "
                "longest %.1f ms\n",
        Percentile(latencyMs, 0.5), Percentile(latencyMs, 0.95), Percentile(latencyMs, 1.0));
    // The CR after the digits takes a character time more.
    std::printf("latency, last digit to read-out: median %.1f ms, 95th percentile %.1f ms, "
                "longest %.1f ms\n",
        Percentile(fromDigitMs, 0.5), Percentile(fromDigitMs, 0.95), Percentile(fromDigitMs, 1.0));
    line.WhenReadingWaits({});
    return 0;
}
