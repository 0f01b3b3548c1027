// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// A long run of the real window as a bench would have it: the meter simulator sending ten
// readings a second, the record window open, every reading recorded to CSV. Prints the resident
// memory after the warm-up and at the end, and its growth per reading; the open descriptors at
// the start and the end; the longest tick; the CSV's rows that hold no single reading of the
// simulator (two or more glued together) and rows with the time of the row before. With
// --stall the event loop is blocked for 5 s every minute, as a busy desktop may block it. Then
// pulls the device away and brings it back, again and again, and prints descriptors and memory
// as it goes. Nothing is checked here.

#include "form1.h"
#include "qt_rs232.h"
#include "record_window.h"
#include "window_bench.h"
#include "window_lookup.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <thread>

namespace
{

using namespace hydravelon::bench;

struct Heap {
    double inUseMb = 0; // what the program's allocations hold now
    double heldMb = 0; // what the allocator has from the system, free pieces among it
};

Heap HeapNow()
{
    const struct mallinfo2 heap = mallinfo2();
    constexpr double kMb = 1024 * 1024;
    return { static_cast<double>(heap.uordblks + heap.hblkhd) / kMb,
        static_cast<double>(heap.arena + heap.hblkhd) / kMb };
}

void PrintMemory(const char* when, const Memory& memory, const Heap& heap)
{
    std::printf("  %-15s VmRSS %.2f MB (anonymous %.2f, files %.2f, shared %.2f), heap %.2f MB in "
                "use of %.2f MB held\n",
        when, memory.rssMb, memory.anonMb, memory.fileMb, memory.shmemMb, heap.inUseMb,
        heap.heldMb);
}

int OpenDescriptors()
{
    return static_cast<int>(QDir(QStringLiteral("/proc/self/fd"))
                                .entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)
                                .size());
}

qint64 LinesIn(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    qint64 lines = 0;
    while (!file.atEnd())
        lines += file.read(1 << 20).count('\n');
    return lines;
}

struct CsvRows {
    qint64 rows = 0;
    qint64 glued = 0; // no whole number from 40 to 75 Hz: not one reading of the simulator
    qint64 sameTime = 0; // the time of the row before
};

CsvRows CheckCsv(const QString& path)
{
    QFile file(path);
    CsvRows counted;
    if (!file.open(QIODevice::ReadOnly))
        return counted;
    const QList<QByteArray> lines = file.readAll().split('\n');
    if (lines.isEmpty())
        return counted;
    const char separator = lines.front().contains(';') ? ';' : ',';
    QByteArray previousTime;
    for (const QByteArray& line : lines.mid(1)) {
        const QList<QByteArray> fields = line.trimmed().split(separator);
        if (fields.size() < 2)
            continue;
        ++counted.rows;
        bool number = false;
        const double hertz = QByteArray(fields[1]).replace(',', '.').toDouble(&number);
        if (!number || hertz < 40 || hertz > 75 || hertz != static_cast<int>(hertz)) {
            if (++counted.glued <= 5)
                std::printf("  no single reading: %s (the row before at %s)\n",
                    line.trimmed().constData(), previousTime.constData());
        }
        if (fields[0] == previousTime)
            ++counted.sameTime;
        previousTime = fields[0];
    }
    return counted;
}

// Waits in the event loop until `done` holds or the time is up; false when it is up.
template <typename Condition> bool WaitUntil(Condition done, double seconds)
{
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < seconds * 1000)
        RunEventLoopFor(0.01);
    return done();
}

} // namespace

int main(int argc, char** argv)
{
    double seconds = 3600;
    // The plot's points, and the paint buffers Qt keeps for them, grow until the session has
    // more readings than the plot has pixel columns; after that the record alone grows.
    double warmUp = 300;
    int cycles = 200;
    bool recordWindow = true;
    bool stall = false;
    bool crlf = true;
    QString simulatorProgram;
    bool usage = false;
    for (int i = 1; i < argc && !usage; ++i) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--without-record-window") == 0)
            recordWindow = false;
        else if (std::strcmp(argv[i], "--stall") == 0)
            stall = true;
        else if (std::strcmp(argv[i], "--without-crlf") == 0)
            crlf = false;
        else if (std::strcmp(argv[i], "--seconds") == 0 && hasValue)
            seconds = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--warm-up") == 0 && hasValue)
            warmUp = std::atof(argv[++i]);
        else if (std::strcmp(argv[i], "--cycles") == 0 && hasValue)
            cycles = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--simulator") == 0 && hasValue)
            simulatorProgram = QString::fromLocal8Bit(argv[++i]);
        else
            usage = true;
    }
    if (usage || !(warmUp >= 0) || !(seconds > warmUp) || cycles < 0) {
        std::fprintf(stderr,
            "Usage: hydravelon_long_run [--without-record-window] [--seconds S (3600)] "
            "[--warm-up S (300, less than the seconds)] [--stall] [--without-crlf] [--cycles N "
            "(200)] "
            "[--simulator PATH]\n");
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (simulatorProgram.isEmpty())
        simulatorProgram = SimulatorBesideThisProgram();
    QTemporaryDir work;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(work.path()));
    // Readings glued together read as no number with CR LF between them, and as a wrong one
    // without.
    QStringList tenASecond { QStringLiteral("--period-ms"), QStringLiteral("100") };
    if (crlf)
        tenASecond << QStringLiteral("--crlf");
    Simulator simulator(simulatorProgram, work.path());
    if (!simulator.Start(tenASecond))
        return 1;

    QApplication app(argc, argv);
    hydravelon::QtRS232 line;
    hydravelon::Form1 window(line, [] {});
    ShowExposed(window);
    auto* text1 = Child<QLineEdit>(window, "Text1");
    auto* label1 = Child<QLabel>(window, "Label1");
    auto* timer1 = Child<QTimer>(window, "Timer1");
    if (!text1 || !label1 || !timer1)
        return 1;
    TickClock ticks;
    timer1->installEventFilter(&ticks);
    Child<QLineEdit>(window, "Text3")->setText(QStringLiteral("7.5"));
    Child<QPushButton>(window, "Command1")->click();
    if (!StatusIs(label1, hydravelon::kStatusOpen, "after the start"))
        return 1;
    if (recordWindow)
        window.OpenRecordWindow();
    auto* record = qobject_cast<hydravelon::RecordWindow*>(hydravelon::testing::RecordWindowOf());
    const QString csv = work.filePath(QStringLiteral("record.csv"));
    if (recordWindow && (!record || !record->RecordTo(csv))) {
        std::fprintf(stderr, "the recording did not start\n");
        return 1;
    }

    // A bench-only stall: the window's thread does nothing for 5 s every minute.
    QTimer stalls;
    QObject::connect(
        &stalls, &QTimer::timeout, [] { std::this_thread::sleep_for(std::chrono::seconds(5)); });
    if (stall) {
        stalls.start(60000);
        std::printf("the event loop is blocked for 5 s every minute\n");
    }
    std::printf("warm-up %.0f s, then %.0f s more ...\n", warmUp, seconds - warmUp);
    RunEventLoopFor(warmUp);
    const Memory warm = ResidentMemory();
    const Heap heapWarm = HeapNow();
    const int descriptorsWarm = OpenDescriptors();
    const qint64 readingsWarm = LinesIn(csv) - 1;
    ticks.Reset();
    CpuMeter cpu;
    cpu.Start();
    std::printf("  after warm-up: %d descriptors, %lld readings\n", descriptorsWarm,
        static_cast<long long>(readingsWarm));
    PrintMemory("", warm, heapWarm);
    for (double left = seconds - warmUp; left > 0; left -= 600) {
        RunEventLoopFor(std::min(left, 600.0));
        std::printf("  %.0f s left: %d descriptors, %lld readings\n", std::max(0.0, left - 600),
            OpenDescriptors(), static_cast<long long>(LinesIn(csv) - 1));
        PrintMemory("", ResidentMemory(), HeapNow());
    }
    cpu.Stop();
    stalls.stop();
    const CsvRows csvRows = CheckCsv(csv);
    const Memory end = ResidentMemory();
    const Heap heapEnd = HeapNow();
    const int descriptorsEnd = OpenDescriptors();
    const qint64 readingsEnd = LinesIn(csv) - 1;
    const double readings = double(std::max<qint64>(1, readingsEnd - readingsWarm));
    const auto perReading = [&](double grownMb) { return grownMb * 1024 * 1024 / readings; };
    std::printf("long run\n");
    PrintMemory("after warm-up", warm, heapWarm);
    PrintMemory("at the end", end, heapEnd);
    std::printf("  VmHWM            %.2f MB\n", end.hwmMb);
    std::printf("  readings         %lld recorded, %lld since the warm-up\n",
        static_cast<long long>(readingsEnd), static_cast<long long>(readingsEnd - readingsWarm));
    std::printf("  growth a reading VmRSS %.1f B: anonymous %.1f B, files %.1f B, shared %.1f B; "
                "heap in use %.1f B, heap held %.1f B\n",
        perReading(end.rssMb - warm.rssMb), perReading(end.anonMb - warm.anonMb),
        perReading(end.fileMb - warm.fileMb), perReading(end.shmemMb - warm.shmemMb),
        perReading(heapEnd.inUseMb - heapWarm.inUseMb),
        perReading(heapEnd.heldMb - heapWarm.heldMb));
    std::printf(
        "  descriptors      %d after warm-up, %d at the end\n", descriptorsWarm, descriptorsEnd);
    std::printf("  CPU              %.2f %% of one core after the warm-up\n", cpu.PercentOfCore());
    std::printf("  ticks            %lld, longest %.3f ms, mean %.3f ms\n",
        static_cast<long long>(ticks.Count()), ticks.MaxMs(), ticks.MeanMs());
    std::printf("  Label1           %s\n", qPrintable(label1->text()));
    std::printf("  CSV              %lld rows of about %.0f readings sent, %lld glued (no single "
                "reading), %lld with the time of the row before\n",
        static_cast<long long>(csvRows.rows), seconds * 10, static_cast<long long>(csvRows.glued),
        static_cast<long long>(csvRows.sameTime));

    std::printf("\n%d cycles of pulling the device away and bringing it back ...\n", cycles);
    int reconnected = 0;
    QElapsedTimer cyclesTime;
    cyclesTime.start();
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        simulator.Pull();
        const bool lost = WaitUntil(
            [&] { return label1->text() == QString::fromUtf16(hydravelon::kStatusFailed); }, 5);
        if (!simulator.Start(tenASecond))
            return 1;
        const QString before = text1->text();
        const bool back = WaitUntil(
            [&] {
                return label1->text() == QString::fromUtf16(hydravelon::kStatusOpen)
                    && text1->text() != before;
            },
            10);
        reconnected += lost && back ? 1 : 0;
        if (cycle % 50 == 0 || cycle == cycles) {
            std::printf("  after %3d cycles  VmRSS %.2f MB, %d descriptors, %d reconnected\n",
                cycle, ResidentMemory().rssMb, OpenDescriptors(), reconnected);
        }
    }
    std::printf("  %d of %d cycles reconnected without a click, %.1f s a cycle\n", reconnected,
        cycles, cycles > 0 ? double(cyclesTime.elapsed()) / 1000 / cycles : 0.0);
    simulator.Stop();
    return 0;
}
