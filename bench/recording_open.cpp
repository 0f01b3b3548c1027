// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figures for opening a CSV recording again, without a display: a day at ten readings a second
// (a million readings by default, or the count given as the first argument) written as the
// program records it, in each convention; then the time and memory the reader alone takes, the
// time until the recording's window shows its figures and its plot, the window's peak memory,
// and how long the plot takes to redraw after a turn of the mouse wheel.
#include "csv_format.h"
#include "recording_file.h"
#include "recording_window.h"

#include <QApplication>
#include <QChartView>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace
{

using namespace hydravelon;

double StatusMb(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qsizetype(std::strlen(field))).trimmed().split(' ').value(0).toDouble()
                / 1024;
    }
    return 0;
}

// The peak resident memory starts again from what is resident now.
void ResetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

// Readings 100 ms apart around 57 Hz, with a minute's gap every hour, written a piece at a time.
bool WriteDay(const QString& path, int count, CsvConvention convention)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QDateTime start(QDate(2026, 12, 12), QTime(0, 0), Qt::OffsetFromUTC, 3600);
    QByteArray piece = CsvHeader(convention);
    double volume = 0;
    for (int i = 0; i < count; ++i) {
        const double frequency = 57 + 1.8 * std::sin(i / 400.0) + 0.6 * std::sin(i * 0.9);
        const double flow = std::round(frequency / 7.5 * 1e5) / 1e5;
        volume += flow * 0.1 / 60;
        const qint64 at = 100LL * i + 60000LL * (i / 36000);
        piece += CsvLine({ { frequency, flow, 7.5 }, start.addMSecs(at), {} }, volume, convention);
        if (piece.size() > (1 << 20)) {
            file.write(piece);
            piece.clear();
        }
    }
    return file.write(piece) == piece.size();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    std::printf("%d readings, 100 ms apart\n", count);
    const struct {
        const char* name;
        CsvConvention convention;
    } conventions[]
        = { { "time;…, decimal comma", { ';', ',' } }, { "time,…, decimal point", {} } };
    for (const auto& tried : conventions) {
        const QString path = folder.filePath(QStringLiteral("day.csv"));
        if (!WriteDay(path, count, tried.convention))
            return 1;
        std::printf("\n%s: %.1f MB file\n", tried.name, double(QFile(path).size()) / 1e6);

        // The reader alone, as the window's thread runs it.
        ResetPeak();
        const double residentBefore = StatusMb("VmRSS:");
        const std::size_t heapBefore = mallinfo2().uordblks;
        QElapsedTimer timer;
        timer.start();
        {
            const RecordingRead read = ReadRecordingFile(path);
            const double seconds = double(timer.nsecsElapsed()) / 1e9;
            if (!std::holds_alternative<Recording>(read))
                return 1;
            std::printf("  reader: %.3f s, heap held %.1f MB, peak resident %.1f MB (%.1f MB "
                        "before)\n",
                seconds, double(mallinfo2().uordblks - heapBefore) / 1e6, StatusMb("VmHWM:"),
                residentBefore);
        }
        malloc_trim(0);

        // The window: from Open() to its figures and plot painted.
        ResetPeak();
        {
            RecordingWindow window;
            window.show();
            auto* plot = window.findChild<QChartView*>(QStringLiteral("Plot"));
            (void)plot->grab();
            timer.start();
            window.Open(path);
            while (window.IsReading())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            (void)plot->grab();
            std::printf("  window: shown in %.3f s, peak resident %.1f MB\n",
                double(timer.nsecsElapsed()) / 1e9, StatusMb("VmHWM:"));

            // A turn of the wheel zooms in, and the plot is redrawn and painted.
            std::vector<double> turns;
            const QPoint middle = plot->viewport()->rect().center();
            for (int turn = 0; turn < 20; ++turn) {
                timer.start();
                QWheelEvent wheel(middle, plot->viewport()->mapToGlobal(middle), QPoint(),
                    QPoint(0, turn < 10 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
                QApplication::sendEvent(plot->viewport(), &wheel);
                (void)plot->grab();
                turns.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            std::printf("  wheel turn to painted plot: median %.1f ms, longest %.1f ms\n",
                Median(turns), *std::max_element(turns.begin(), turns.end()));
        }
        malloc_trim(0);
    }
    return 0;
}
