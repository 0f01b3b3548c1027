// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How long one reading tick takes to drain what a line delivered, through the Qt Serial Port
// library on a pseudo-terminal and through the test double.
#include "fake_form.h"
#include "fake_rs232.h"
#include "meter_state.h"
#include "pseudo_terminal.h"
#include "qt_rs232.h"
#include "reading_tick.h"

#include <QCoreApplication>
#include <QThread>
#include <array>
#include <benchmark/benchmark.h>

namespace hydravelon
{
namespace
{

std::string Digits(std::size_t count)
{
    std::string digits;
    while (digits.size() < count)
        digits += "0123456789";
    digits.resize(count);
    return digits;
}

void ReportPerByte(benchmark::State& state, std::size_t bytes)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.counters["ns_per_byte"]
        = benchmark::Counter(static_cast<double>(state.iterations() * bytes),
            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void TickThroughTheDouble(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::string reading = Digits(bytes);
    MeterState meter { 1, 0 };
    testing::FakeRS232 line;
    testing::FakeForm form;
    form.text3 = QStringLiteral("7.5");
    for (auto _ : state) {
        state.PauseTiming();
        line.calls.clear();
        line.Send(reading);
        state.ResumeTiming();
        ReadingTick(meter, line, form, QLocale::c());
    }
    ReportPerByte(state, bytes);
}

void TickThroughQtSerialPort(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0));
    const std::string reading = Digits(bytes);
    testing::PortLinks links;
    testing::PseudoTerminal device;
    links.Link(1, device.SlavePath());
    QtRS232 line;
    if (line.OPENCOM(1, 115200, 0, 8, 0, 100, 1) == 0) {
        state.SkipWithError("the pseudo-terminal did not open");
        return;
    }
    MeterState meter { 1, 0 };
    testing::FakeForm form;
    form.text3 = QStringLiteral("7.5");
    for (auto _ : state) {
        state.PauseTiming();
        device.Write(reading);
        // The pseudo-terminal hands written bytes to the reader a moment later; between ticks
        // the event loop takes them into the port's buffer, as in the window, and the line
        // falls quiet.
        testing::RunEventsFor(std::chrono::milliseconds(3));
        QThread::msleep(3);
        state.ResumeTiming();
        ReadingTick(meter, line, form, QLocale::c());
    }
    ReportPerByte(state, bytes);
}

// The boxes have no length limit, so a constant can be a pasted megabyte: each tick reads it.
void TickWithAMillionCharacterConstant(benchmark::State& state)
{
    const QString constants[] = { QString(1'000'000, u'7'), QString(1'000'000, u' '),
        u"7.5"_qs + QString(999'997, u'x') };
    MeterState meter { 1, 0 };
    testing::FakeRS232 line;
    testing::FakeForm form;
    form.text3 = constants[state.range(0)];
    for (auto _ : state) {
        state.PauseTiming();
        line.calls.clear();
        line.Send("57");
        state.ResumeTiming();
        ReadingTick(meter, line, form, QLocale::c());
    }
    state.SetLabel(std::array { "digits", "blanks", "7.5 and letters" }[state.range(0)]);
}

BENCHMARK(TickWithAMillionCharacterConstant)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(TickThroughTheDouble)->Arg(16)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);
BENCHMARK(TickThroughQtSerialPort)->Arg(16)->Arg(1024)->Arg(4096)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace hydravelon

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
