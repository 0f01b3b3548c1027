// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How often a tick cuts a reading in two, and how long a reading takes from the line to the
// read-out. A thread plays the meter at 1200 baud: each reading ("123" and CR LF) goes out a
// byte per character time, at a random moment; the main thread ticks every 100 ms through the
// real serial library, as the window does. Prints the figures; checks none of them.

#include "fake_form.h"
#include "meter_state.h"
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
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

struct Sent {
    int value = 0;
    Clock::time_point lastByte;
    Clock::duration longestGap {}; // between two of its digits as they really went out
};

struct Shown {
    double value = 0;
    Clock::time_point at;
};

double Percentile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1));
    return values[index];
}

} // namespace

int main(int argc, char** argv)
{
    const int readings = argc > 1 ? std::atoi(argv[1]) : 1000;
    if (readings <= 0) {
        std::fprintf(stderr, "Usage: hydravelon_reading_cut [READINGS]  (default 1000)\n");
        return 2;
    }
    QCoreApplication app(argc, argv);
    hydravelon::testing::PortLinks links;
    hydravelon::testing::PseudoTerminal device;
    links.Link(1, device.SlavePath());
    hydravelon::QtRS232 line;
    constexpr int kBaud = 1200;
    if (line.OPENCOM(1, kBaud, 0, 8, 0, 100, 1) == 0) {
        std::fprintf(stderr, "the pseudo-terminal did not open\n");
        return 1;
    }
    // Start, 8 data and 1 stop bit.
    const auto characterTime = std::chrono::microseconds(10'000'000 / kBaud);

    std::mutex sentLock;
    std::vector<Sent> sent;
    std::atomic<bool> done = false;
    std::thread meter([&] {
        std::mt19937 random(12345);
        std::uniform_int_distribution<int> gapMs(150, 450);
        for (int i = 0; i < readings; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
            const int value = 100 + i % 900;
            const std::string bytes = std::to_string(value) + "\r\n";
            auto next = Clock::now();
            Sent reading { value, {}, {} };
            for (std::size_t b = 0; b < bytes.size(); ++b) {
                std::this_thread::sleep_until(next);
                const auto at = Clock::now();
                device.Write(std::string_view(&bytes[b], 1));
                // The reading is whole once its digits are; CR LF only trail it.
                if (b > 0 && b + 2 <= bytes.size())
                    reading.longestGap = std::max(reading.longestGap, at - reading.lastByte);
                if (b + 2 <= bytes.size())
                    reading.lastByte = at;
                next += characterTime;
            }
            const std::lock_guard lock(sentLock);
            sent.push_back(reading);
        }
        done = true;
    });

    hydravelon::MeterState state { 1, 0 };
    hydravelon::testing::FakeForm form;
    std::vector<Shown> shown;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (const auto reading = hydravelon::ReadingTick(state, line, form, QLocale::c()))
            shown.push_back({ reading->frequency, Clock::now() });
        if (done && Clock::now() - sent.back().lastByte > std::chrono::seconds(1))
            QCoreApplication::quit();
    });
    tick.start(100);
    QCoreApplication::exec();
    meter.join();

    // Each reading sent should be shown once, whole, in order.
    int cut = 0;
    std::vector<double> latencyMs;
    std::size_t next = 0;
    for (const Shown& reading : shown) {
        const auto match = std::find_if(sent.begin() + static_cast<std::ptrdiff_t>(next),
            sent.end(), [&](const Sent& s) { return s.value == reading.value; });
        if (match == sent.end()) {
            ++cut;
            continue;
        }
        latencyMs.push_back(
            std::chrono::duration<double, std::milli>(reading.at - match->lastByte).count());
        next = static_cast<std::size_t>(match - sent.begin()) + 1;
    }
    const auto whole = static_cast<int>(latencyMs.size());
    std::printf(
        "readings sent              %zu at %d baud, 150 to 450 ms apart\n", sent.size(), kBaud);
    std::printf("readings shown whole       %d\n", whole);
    std::printf("read-outs that were a cut  %d (a part of a reading, or two joined)\n", cut);
    std::printf("readings never shown whole %zu\n", sent.size() - static_cast<std::size_t>(whole));
    // A thread of a busy machine does not always send on time; such a reading is really
    // spread out and may be cut as it would on the line.
    const auto quiet = 2 * characterTime;
    const auto late = std::count_if(
        sent.begin(), sent.end(), [&](const Sent& s) { return s.longestGap > quiet; });
    std::printf("readings sent with a gap over two character times (%.1f ms): %td\n",
        std::chrono::duration<double, std::milli>(quiet).count(), late);
    std::printf("latency, last digit to read-out: median %.1f ms, 95th percentile %.1f ms, "
                "longest %.1f ms\n",
        Percentile(latencyMs, 0.5), Percentile(latencyMs, 0.95), Percentile(latencyMs, 1.0));
    return 0;
}
