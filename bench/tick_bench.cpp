// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// How long one reading tick takes to drain what a line delivered, through the Qt Serial Port
// library on a pseudo-terminal and through the test double.
#include "fake_rs232.h"
#include "meter_session.h"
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
    testing::FakeRS232 line;
    MeterSession meter(line, QLocale::c());
    meter.SetConstant(7.5);
    meter.Start();
    for (auto _ : state) {
        state.PauseTiming();
        line.calls.clear();
        line.Send(reading);
        state.ResumeTiming();
        meter.Tick();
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
    MeterSession meter(line, QLocale::c());
    meter.SetConstant(7.5);
    meter.SetLineChoice(LineChoiceOf({ QStringLiteral("1"), QStringLiteral("115200"),
        QStringLiteral("0"), QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("1") }));
    meter.Start();
    if (!meter.Running()) {
        state.SkipWithError("the pseudo-terminal did not open");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        device.Write(reading);
        // The pseudo-terminal hands written bytes to the reader a moment later; between ticks
        // the event loop takes them into the port's buffer, as in the window, and the line
        // falls quiet.
        testing::RunEventsFor(std::chrono::milliseconds(3));
        QThread::msleep(3);
        state.ResumeTiming();
        meter.Tick();
    }
    ReportPerByte(state, bytes);
}

// The boxes have no length limit, so a constant can be a pasted megabyte: each edit reads it.
void TickWithAMillionCharacterConstant(benchmark::State& state)
{
    const QString constants[] = { QString(1'000'000, u'7'), QString(1'000'000, u' '),
        u"7.5"_qs + QString(999'997, u'x') };
    testing::FakeRS232 line;
    MeterSession meter(line, QLocale::c());
    meter.Start();
    for (auto _ : state) {
        state.PauseTiming();
        line.calls.clear();
        line.Send("57");
        state.ResumeTiming();
        meter.SetConstant(ConstantOf(constants[state.range(0)]));
        meter.Tick();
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
