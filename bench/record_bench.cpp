// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figures for the measurement record and its window: the memory a day of readings takes, how
// long the min/max view of a day takes, how long the record window needs to redraw and
// repaint its plot with a day of readings, what a second of live readings costs it, and what a
// storm of wheel turns does to its time axis, without a display.
#include "decimation.h"
#include "measurement_record.h"
#include "record_window.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <array>
#include <benchmark/benchmark.h>
#include <cmath>
#include <malloc.h>
#include <vector>

namespace hydravelon
{
namespace
{

using std::chrono::milliseconds;

const QDateTime kStart(QDate(2026, 12, 12), QTime(0, 0));

// Reading `index` of a session with readings `step` apart around 57 Hz, constant 7.5.
StampedReading Synthetic(int index, milliseconds step)
{
    const double frequency = 57 + 1.8 * std::sin(index / 400.0) + 0.6 * std::sin(index * 0.9);
    const double flow = std::round(frequency / 7.5 * 1e5) / 1e5;
    return { { frequency, flow, 7.5 }, kStart.addMSecs(step.count() * index), step * index };
}

void Fill(MeasurementRecord& record, int count, milliseconds step)
{
    record.BeginSession();
    for (int i = 0; i < count; ++i)
        record.AddReading(Synthetic(i, step));
}

// What the heap holds after a day at ten readings a second, and after five million readings (the
// plot's history at its ceiling), against before.
void SessionMemory(benchmark::State& state)
{
    const auto count = int(state.range(0));
    std::size_t grown = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        MeasurementRecord record;
        Fill(record, count, milliseconds(100));
        grown = mallinfo2().uordblks - before;
        benchmark::DoNotOptimize(record.Figures());
    }
    state.counters["bytes_per_reading"] = double(grown) / count;
    state.counters["total_MB"] = double(grown) / 1e6;
}

// What taking one reading costs, without and with a recording to a file.
void AddReading(benchmark::State& state)
{
    const bool recording = state.range(0) == 1;
    std::vector<StampedReading> readings;
    readings.reserve(10'000);
    for (int i = 0; i < 10'000; ++i)
        readings.push_back(Synthetic(i, milliseconds(100)));
    QTemporaryDir folder;
    MeasurementRecord record;
    if (recording && !record.StartRecording(folder.filePath(u"bench.csv"_qs), QLocale::c())) {
        state.SkipWithError("the recording did not start");
        return;
    }
    for (auto _ : state) {
        record.BeginSession();
        for (const StampedReading& reading : readings)
            record.AddReading(reading);
    }
    state.counters["ns_per_reading"] = benchmark::Counter(double(state.iterations()) * 10'000,
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(recording ? "recording to a file" : "not recording");
}

// The min/max view over `columns` pixel columns of the last `span` of a day.
void DecimateADay(benchmark::State& state)
{
    const auto count = int(state.range(0));
    const auto columns = int(state.range(1));
    const milliseconds step(86'400'000 / count);
    MeasurementRecord record;
    Fill(record, count, step);
    const ReadingHistory& readings = record.Readings();
    const MonotonicTime to = readings.TimeAt(readings.Size() - 1);
    const MonotonicTime from
        = state.range(2) == 0 ? readings.TimeAt(0) : to - std::chrono::hours(1);
    std::size_t points = 0;
    for (auto _ : state) {
        const DecimatedView view = Decimate(readings, from, to, columns);
        points = view.frequency.size() + view.flow.size();
        benchmark::DoNotOptimize(view);
    }
    state.counters["points"] = double(points);
    state.SetLabel(state.range(2) == 0 ? "whole day" : "last hour");
}

// Shows the window and draws it once, as a user first sees it; returns its plot.
QChartView* ShowDrawn(RecordWindow& window)
{
    window.show();
    QCoreApplication::processEvents();
    window.Redraw();
    return window.findChild<QChartView*>(QStringLiteral("Plot"));
}

// The record window with a day at one reading a second: the redraw (view, series, axes and
// figures) and the paint of the plot into an image, as one repaint and each on its own.
void RecordWindowRepaint(benchmark::State& state)
{
    const auto part = state.range(0);
    MeasurementRecord record;
    Fill(record, 86'400, milliseconds(1000));
    RecordWindow window(record, QLocale(QLocale::Czech, QLocale::Czechia));
    QChartView* plot = ShowDrawn(window);
    QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        if (part != 2)
            window.Redraw();
        if (part != 1) {
            QPainter painter(&image);
            plot->render(&painter);
        }
    }
    state.SetLabel(std::array { "redraw and paint", "redraw only", "paint only" }[part]);
    state.counters["plot_px"] = double(plot->width()) * plot->height();
}

// A session of `count` readings a second apart in the record window, zoomed out with
// `notches` notches of the wheel (stopping at the session and a half): the time the storm took
// and the labels and span of the time axis after it as counters, and a redraw at that span as
// the time of an iteration.
void RecordWindowWheelZoomOut(benchmark::State& state)
{
    const auto count = int(state.range(0));
    const auto notches = int(state.range(1));
    MeasurementRecord record;
    Fill(record, count, milliseconds(1000));
    RecordWindow window(record, QLocale(QLocale::Czech, QLocale::Czechia));
    QChartView* plot = ShowDrawn(window);
    auto* time = qobject_cast<QCategoryAxis*>(plot->chart()->axes(Qt::Horizontal).first());
    const QPointF middle = plot->chart()->plotArea().center();
    QElapsedTimer storm;
    storm.start();
    for (int notch = 0; notch < notches; ++notch) {
        QWheelEvent wheel(middle, plot->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, -120),
            Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(plot->viewport(), &wheel);
    }
    const double stormMilliseconds = double(storm.nsecsElapsed()) / 1e6;
    for (auto _ : state)
        window.Redraw();
    state.counters["storm_ms"] = stormMilliseconds;
    state.counters["labels"] = double(time->categoriesLabels().size());
    state.counters["span_h"] = (time->max() - time->min()) / 3'600'000;
    state.SetLabel(count >= 86'400 ? "a day's session" : "a minute's session");
}

// The record window with a day at one reading a second that falls silent for 6 to 60 s after
// every `every` readings: the redraw of the whole day, whose line breaks into as many
// stretches as it may have (series of their own), and of its last hour.
void RecordWindowBrokenLine(benchmark::State& state)
{
    const auto every = int(state.range(0));
    MeasurementRecord record;
    record.BeginSession();
    milliseconds at(0);
    for (int i = 0; at < std::chrono::hours(24); ++i) {
        StampedReading reading = Synthetic(i, milliseconds(1000));
        at += i % every == 0 ? milliseconds(6000 + 1000 * (i / every % 55)) : milliseconds(1000);
        reading.wallTime = kStart.addMSecs(at.count());
        reading.monotonic = at;
        record.AddReading(reading);
    }
    RecordWindow window(record, QLocale(QLocale::Czech, QLocale::Czechia));
    QChartView* plot = ShowDrawn(window);
    QImage image(plot->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window.Redraw();
        QPainter painter(&image);
        plot->render(&painter);
    }
    state.counters["series"] = double(plot->chart()->series().size());
    state.counters["readings"] = double(record.Readings().Size());
}

// The record window following a session at ten readings a second, as it runs beside the main
// window: an iteration is a second of readings, the redraw they cost (once a second) and the
// window's repaint through the event loop, into the backing store. The session starts afresh
// each minute, so the time axis relabels as often as in a session's first minute.
void RecordWindowLiveSecond(benchmark::State& state)
{
    MeasurementRecord record;
    RecordWindow window(record, QLocale(QLocale::Czech, QLocale::Czechia));
    window.show();
    QCoreApplication::processEvents();
    int second = 0;
    for (auto _ : state) {
        if (second % 60 == 0)
            record.BeginSession();
        for (int i = 10 * (second % 60); i < 10 * (second % 60 + 1); ++i)
            record.AddReading(Synthetic(i, milliseconds(100)));
        window.Redraw();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        ++second;
    }
    state.counters["us_per_reading"] = benchmark::Counter(
        double(state.iterations()) * 10, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(SessionMemory)
    ->Arg(864'000)
    ->Arg(5'000'000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AddReading)->DenseRange(0, 1)->Unit(benchmark::kMillisecond);
BENCHMARK(DecimateADay)
    ->Args({ 86'400, 800, 0 })
    ->Args({ 864'000, 800, 0 })
    ->Args({ 864'000, 800, 1 })
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(RecordWindowRepaint)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordWindowWheelZoomOut)
    ->Args({ 61, 130 })
    ->Args({ 86'400, 130 })
    ->Unit(benchmark::kMillisecond);
BENCHMARK(RecordWindowBrokenLine)->Arg(10)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordWindowLiveSecond)->MinTime(3)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hydravelon

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
