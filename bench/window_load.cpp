// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figures for the real window on the real serial library, fed by the meter simulator: what the
// window costs while a reading comes once a second, and how it holds up when the line floods.
// Nothing is checked here; the program prints what it measured.

#include "form1.h"
#include "percentile.h"
#include "port_control.h"
#include "pseudo_terminal.h"
#include "qt_rs232.h"
#include "reading_tick.h"
#include "window_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <vector>

namespace
{

using namespace hydravelon::bench;

// Filled by ParseOptions, which returns before main uses any field if a value is out of range. The
// four phase lengths end up in (0, 24 h], and the two counts end up above zero. An empty simulator
// is replaced with the one built beside this program.
struct Options {
    QString simulator;
    double idleSeconds = 30;
    double floodSeconds = 10;
    double goneSeconds = 20;
    double tenSeconds = 30;
    int latencyReadings = 100;
    int baud = 1200;
};

// Goes to stdout for -h or --help and to stderr after an unknown argument; the figures in
// parentheses repeat the initial values of Options.
void PrintUsage(std::FILE* out)
{
    std::fprintf(out,
        "Usage: hydravelon_window_load [options] [SIMULATOR]\n"
        "Runs the window on the meter simulator and prints what it costs.\n"
        "\n"
        "  SIMULATOR, --simulator PATH  the meter simulator (default: the\n"
        "                               hydravelon-meter-simulator next to this program)\n"
        "  --idle-seconds S             length of the phase with one reading a second (30)\n"
        "  --flood-seconds S            length of the phase with a flooding line (10)\n"
        "  --gone-seconds S             length of the phase with the device gone (20)\n"
        "  --ten-seconds S              length of the phase with ten readings a second (30)\n"
        "  --latency-readings N         readings in the latency phase (100)\n"
        "  --baud B                     the line's rate, picked in the second list (1200)\n"
        "  -h, --help                   show this help\n");
}

// Parses one phase length, or gives nothing when the whole argument is not a number greater than
// zero and at most a day.
std::optional<double> Seconds(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    // For example, "10" passes. "10s" fails because end stops at the 's'. "0", "-5" and "nan" all
    // fail on !(value > 0), which also holds for NaN. "90000" fails as longer than 86400 s.
    if (end == text || *end != '\0' || !(value > 0) || value > 24 * 3600)
        return std::nullopt;
    return value;
}

// Returns the exit code when the program should end here.
std::optional<int> ParseOptions(int argc, char** argv, Options& options)
{
    // Walks the arguments once. An option that takes a value consumes the next argument through
    // ++i, so "--baud 9600" moves i on by two.
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // Decided before the branches so that the missing-value check below covers all seven
        // options that take a value.
        const bool takesValue = std::strcmp(arg, "--simulator") == 0
            || std::strcmp(arg, "--idle-seconds") == 0 || std::strcmp(arg, "--flood-seconds") == 0
            || std::strcmp(arg, "--gone-seconds") == 0 || std::strcmp(arg, "--ten-seconds") == 0
            || std::strcmp(arg, "--latency-readings") == 0 || std::strcmp(arg, "--baud") == 0;
        // Help ends the program with 0 where it is reached, but an earlier bad argument has
        // already ended it with 2.
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        // Without this, argv[++i] would read argv[argc], the null pointer that ends the array.
        if (takesValue && i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", arg);
            return 2;
        }
        if (std::strcmp(arg, "--simulator") == 0) {
            options.simulator = QString::fromLocal8Bit(argv[++i]);
        } else if (std::strcmp(arg, "--latency-readings") == 0 || std::strcmp(arg, "--baud") == 0) {
            // atoi gives 0 for text that does not start with a number, so "abc" is refused by
            // value <= 0, just as "0" and negative numbers are.
            const int value = std::atoi(argv[++i]);
            if (value <= 0) {
                std::fprintf(stderr, "%s must be a positive number\n", arg);
                return 2;
            }
            (std::strcmp(arg, "--baud") == 0 ? options.baud : options.latencyReadings) = value;
        } else if (takesValue) {
            // Any other option that takes a value is one of the four phase lengths. The chained
            // conditional below picks the field, and --gone-seconds is the one left over at its
            // end.
            const auto seconds = Seconds(argv[++i]);
            if (!seconds) {
                std::fprintf(stderr, "%s must be a positive number of seconds\n", arg);
                return 2;
            }
            (std::strcmp(arg, "--idle-seconds") == 0           ? options.idleSeconds
                    : std::strcmp(arg, "--flood-seconds") == 0 ? options.floodSeconds
                    : std::strcmp(arg, "--ten-seconds") == 0   ? options.tenSeconds
                                                               : options.goneSeconds)
                = *seconds;
        } else if (arg[0] != '-' && options.simulator.isEmpty()) {
            // Only the first bare argument names the simulator. A second bare one, or one after
            // --simulator, falls to the unknown-argument branch.
            options.simulator = QString::fromLocal8Bit(arg);
        } else {
            std::fprintf(stderr, "unknown argument '%s'\n\n", arg);
            PrintUsage(stderr);
            return 2;
        }
    }
    // Filled only after every argument is read, so an explicit path always wins over the default.
    if (options.simulator.isEmpty())
        options.simulator = SimulatorBesideThisProgram();
    // Nothing means go on. A value is the exit code: 0 after help, 2 after a bad argument.
    return std::nullopt;
}

using Clock = std::chrono::steady_clock;

// When Text1 was first painted after it took a reading's text; the value is what it shows.
class PaintAfterText final : public QObject
{
public:
    // The connection keeps the leading integer of each new text as pending. toInt gives 0 when
    // there is none, and the filter treats 0 as nothing pending.
    explicit PaintAfterText(QLineEdit* text1)
        : m_text1(text1)
    {
        connect(text1, &QLineEdit::textChanged, this, [this](const QString& text) {
            // For a text such as " 123 x", trimming and taking the first space-separated section
            // leaves "123", so 123 is pending.
            m_pending = text.trimmed().section(u' ', 0, 0).toInt();
        });
        text1->installEventFilter(this);
    }
    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        // Only the first paint after a change is recorded, and pending is cleared. Further paints,
        // such as those of a blinking cursor, add nothing until the text changes again.
        if (event->type() == QEvent::Paint && m_pending > 0) {
            painted.push_back({ m_pending, Clock::now() });
            m_pending = 0;
        }
        return false;
    }
    // Shown value and paint time, in the order of the paints; MeasureLatency reads it after the
    // run.
    std::vector<std::pair<int, Clock::time_point>> painted;

private:
    QLineEdit* m_text1;
    int m_pending = 0;
};

// Each list holds at most one figure per sent reading, and fewer when some readings were never
// shown.
struct Latency {
    int sent = 0;
    std::vector<double> windowMs; // last byte on the line to Text1 repainted
    std::vector<double> pollerMs; // last byte on the line to the poller's tick that showed it
};

// The window on one pseudo-terminal and, on another, a poller that runs the reading tick every
// 100 ms as the window did before it took readings at once. A thread writes each reading ("123"
// and CR LF, a byte per character time, 150 to 450 ms apart at random) to both at once.
std::optional<Latency> MeasureLatency(const QString& configHome, QPushButton* command1,
    QLabel* label1, QLineEdit* text1, int readings, int baud)
{
    // Two separate terminals, so the window and the poller each get their own copy of every byte.
    hydravelon::testing::PseudoTerminal windowLine;
    hydravelon::testing::PseudoTerminal pollerLine;
    // COM1 leads to the window's terminal and COM2 to the poller's. Any earlier link is removed
    // first, because QFile::link does not replace an existing file.
    for (const auto& [port, device] :
        { std::pair { 1, &windowLine }, std::pair { 2, &pollerLine } }) {
        const QString link = configHome + u"/hydravelon/ports/com" + QString::number(port);
        QFile::remove(link);
        if (!QFile::link(device->SlavePath(), link)) {
            std::fprintf(stderr, "cannot link COM%d\n", port);
            return std::nullopt;
        }
    }
    // The start click makes the window open COM1 again, which now leads to the window's
    // pseudo-terminal.
    QTest::mouseClick(command1, Qt::LeftButton);
    if (!StatusIs(label1, hydravelon::kStatusOpen, "before the latency phase"))
        return std::nullopt;
    hydravelon::QtRS232 pollerLibrary;
    // The poller opens COM2 at the same rate as the window, so both lines see bytes at the same
    // pace.
    if (!pollerLibrary.Open({ 2, baud, 0, 8, 0, 1 }).opened) {
        std::fprintf(stderr, "the poller's line did not open\n");
        return std::nullopt;
    }
    std::vector<std::pair<int, Clock::time_point>> polled;
    QTimer poller;
    // Each timeout takes at most one frame, the oldest, and records the reading's frequency as its
    // number, with the time of the tick.
    QObject::connect(&poller, &QTimer::timeout, [&] {
        const auto frame = pollerLibrary.TakeFrame(2, hydravelon::FrameTake::Oldest);
        if (const auto reading
            = frame ? hydravelon::ReadingOfFrame(frame->bytes, 0, QLocale::c()) : std::nullopt)
            polled.push_back({ static_cast<int>(reading->frequency), Clock::now() });
    });
    poller.start(100);
    PaintAfterText painted(text1);

    // Ten bit times per byte: at 1200 baud, 10'000'000 / 1200 = 8333 µs between bytes, after
    // integer division.
    const auto characterTime = std::chrono::microseconds(10'000'000 / baud);
    // Indexed by reading number. The meter thread writes it, and main reads it only after join().
    std::vector<Clock::time_point> lastByte(static_cast<std::size_t>(readings));
    std::mutex sentLock;
    std::atomic<bool> done = false;
    std::thread meter([&] {
        // A fixed seed, so every run sends the same gaps between readings.
        std::mt19937 random(4242);
        std::uniform_int_distribution<int> gapMs(150, 450);
        for (int i = 0; i < readings; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(gapMs(random)));
            // The values wrap every 900 readings: reading 0 sends "100\r\n", reading 37 sends
            // "137\r\n", and reading 900 sends "100\r\n" again.
            const std::string bytes = std::to_string(100 + i % 900) + "\r\n";
            // next advances by one character time per byte from this start. sleep_until then paces
            // the bytes without adding the time each write took.
            auto next = Clock::now();
            Clock::time_point at;
            for (const char byte : bytes) {
                std::this_thread::sleep_until(next);
                windowLine.Write(std::string_view(&byte, 1));
                pollerLine.Write(std::string_view(&byte, 1));
                // After the loop, at holds the time of the last byte, the LF.
                at = Clock::now();
                next += characterTime;
            }
            const std::lock_guard lock(sentLock);
            lastByte[static_cast<std::size_t>(i)] = at;
        }
        done = true;
    });
    // The main thread runs the event loop in 100 ms slices, so the window and the poller take
    // bytes while the thread writes. One more second afterwards lets the last reading be painted
    // and polled.
    while (!done)
        RunEventLoopFor(0.1);
    RunEventLoopFor(1);
    meter.join();
    poller.stop();

    Latency latency;
    latency.sent = readings;
    // Matches each shown value to its reading through value - 100 and keeps only the first showing
    // of each. Latency is the show time minus the time of the reading's last byte: 137 shown 12 ms
    // after lastByte[37] gives 12.
    const auto collect = [&](const std::vector<std::pair<int, Clock::time_point>>& shown,
                             std::vector<double>& into) {
        std::vector<bool> seen(lastByte.size());
        for (const auto& [value, at] : shown) {
            const auto i = static_cast<std::size_t>(value - 100);
            // value < 100 is tested before seen[i] is touched, so a value below the range never
            // indexes the vectors.
            if (value < 100 || i >= lastByte.size() || seen[i])
                continue;
            seen[i] = true;
            into.push_back(std::chrono::duration<double, std::milli>(at - lastByte[i]).count());
        }
    };
    collect(painted.painted, latency.windowMs);
    collect(polled, latency.pollerMs);
    return latency;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    // A returned exit code ends the program before the simulator or the application exists.
    if (const auto exitCode = ParseOptions(argc, argv, options))
        return *exitCode;
    // Lines must come out as they are printed when a script reads them through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    // A config home of its own, so the simulator's link neither meets nor leaves any other.
    QTemporaryDir configHome;
    if (!configHome.isValid()) {
        std::fprintf(stderr, "cannot make a temporary config home\n");
        return 1;
    }
    // Set before the simulator starts and before QApplication, so the child, which inherits the
    // environment, and this process's port lookups both use the temporary home.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    Simulator simulator(options.simulator, configHome.path());
    // The simulator has already linked COM1 here, so the first start click below finds a device.
    if (!simulator.Start())
        return 1;

    QApplication app(argc, argv);
    hydravelon::QtRS232 line;
    hydravelon::Form1 window(line, [] {});
    ShowExposed(window);
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

    // Child prints which of these is missing; the run stops if any of the seven is absent.
    auto* text1 = Child<QLineEdit>(window, "Text1");
    auto* text3 = Child<QLineEdit>(window, "Text3");
    auto* label1 = Child<QLabel>(window, "Label1");
    auto* command1 = Child<QPushButton>(window, "Command1");
    auto* command2 = Child<QPushButton>(window, "Command2");
    auto* timer1 = Child<QTimer>(window, "Timer1");
    auto* combo2 = Child<QComboBox>(window, "Combo2");
    if (!text1 || !text3 || !label1 || !command1 || !command2 || !timer1 || !combo2)
        return 1;
    // The rate reaches the window only through Combo2's edit text, so it is set before any start
    // click.
    combo2->setEditText(QString::number(options.baud));
    std::printf("line: %d baud\n", options.baud);

    // Each phase resets ticks before it runs and reads Count, MaxMs and MeanMs after it.
    TickClock ticks;
    timer1->installEventFilter(&ticks);
    int readingsShown = 0;
    // Counts changes of Text1's text; each phase sets it back to zero before measuring.
    QObject::connect(text1, &QLineEdit::textChanged, [&readingsShown] { ++readingsShown; });

    // As a user would: click into the box, type the constant, then click the start button,
    // which takes the focus away from the box.
    QTest::mouseClick(text3, Qt::LeftButton);
    QTest::keyClicks(text3, QStringLiteral("7.5"));
    QTest::mouseClick(command1, Qt::LeftButton);
    if (!StatusIs(label1, hydravelon::kStatusOpen, "after the first start"))
        return 1;

    // One reading a second.
    std::printf("\nidle: one reading a second for %.1f s ...\n", options.idleSeconds);
    ticks.Reset();
    readingsShown = 0;
    CpuMeter idleCpu;
    idleCpu.Start();
    RunEventLoopFor(options.idleSeconds);
    idleCpu.Stop();
    // Kept now because the later phases reset ticks and readingsShown.
    const Memory idleMemory = ResidentMemory();
    const int idleReadings = readingsShown;
    const qint64 idleTicks = ticks.Count();
    const double idleLongestTick = ticks.MaxMs();
    const double idleMeanTick = ticks.MeanMs();
    std::printf("  CPU time          %.3f %% of one core (%.3f s over %.2f s)\n",
        idleCpu.PercentOfCore(), idleCpu.Cpu(), idleCpu.Wall());
    std::printf(
        "  resident memory   VmRSS %.1f MB, VmHWM %.1f MB\n", idleMemory.rssMb, idleMemory.hwmMb);
    // Two equal readings in a row leave the text as it was, so they count once.
    std::printf("  readings shown    %d (changes of Text1's text)\n", idleReadings);
    std::printf("  ticks             %lld, longest %.3f ms, mean %.3f ms\n",
        static_cast<long long>(idleTicks), idleLongestTick, idleMeanTick);

    // Ten readings a second.
    simulator.Stop();
    // Restarted with a 100 ms period, and the window needs a new start click to open the new link.
    if (!simulator.Start({ QStringLiteral("--period-ms"), QStringLiteral("100") }))
        return 1;
    QTest::mouseClick(command1, Qt::LeftButton);
    if (!StatusIs(label1, hydravelon::kStatusOpen, "with ten readings a second"))
        return 1;
    std::printf("\nten a second: ten readings a second for %.1f s ...\n", options.tenSeconds);
    ticks.Reset();
    readingsShown = 0;
    CpuMeter tenCpu;
    tenCpu.Start();
    RunEventLoopFor(options.tenSeconds);
    tenCpu.Stop();
    std::printf("  CPU time          %.3f %% of one core (%.3f s over %.2f s)\n",
        tenCpu.PercentOfCore(), tenCpu.Cpu(), tenCpu.Wall());
    std::printf("  readings shown    %d (changes of Text1's text)\n", readingsShown);
    // Stopped so that MeasureLatency can point COM1 at its own pseudo-terminal.
    simulator.Stop();

    std::printf("\nlatency: %d readings to the window and to a 100 ms poller at once ...\n",
        options.latencyReadings);
    const auto latency = MeasureLatency(
        configHome.path(), command1, label1, text1, options.latencyReadings, options.baud);
    if (!latency)
        return 1;
    // Percentile(..., 1) is printed as the longest figure.
    std::printf("  window            %zu of %d shown; last byte to Text1 repainted: median %.1f "
                "ms, 95th percentile %.1f ms, longest %.1f ms\n",
        latency->windowMs.size(), latency->sent, Percentile(latency->windowMs, 0.5),
        Percentile(latency->windowMs, 0.95), Percentile(latency->windowMs, 1));
    std::printf("  100 ms poller     %zu of %d shown; last byte to its tick: median %.1f ms, "
                "95th percentile %.1f ms, longest %.1f ms\n",
        latency->pollerMs.size(), latency->sent, Percentile(latency->pollerMs, 0.5),
        Percentile(latency->pollerMs, 0.95), Percentile(latency->pollerMs, 1));

    // A flooding line: the simulator writes readings back to back.
    simulator.Stop();
    if (!simulator.Start({ QStringLiteral("--flood") }))
        return 1;
    std::printf("\nflood: readings back to back for %.1f s ...\n", options.floodSeconds);
    ticks.Reset();
    readingsShown = 0;
    // A second start closes the port and opens the new link.
    QTest::mouseClick(command1, Qt::LeftButton);
    if (!StatusIs(label1, hydravelon::kStatusOpen, "after the second start"))
        return 1;
    // Taken after the port is open, so the growth below covers only the flood itself.
    const Memory floodStart = ResidentMemory();

    // The event loop's responsiveness: how late a 50 ms timer comes.
    constexpr qint64 kProbeMs = 50;
    QTimer probe;
    // A precise timer, so any lateness seen comes from the busy event loop rather than from coarse
    // timer slack.
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QElapsedTimer sinceProbe;
    qint64 longestProbeGapNs = 0;
    qint64 probes = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        // The gap counts from sinceProbe.start() for the first probe, and from the previous probe
        // after that.
        longestProbeGapNs = std::max(longestProbeGapNs, sinceProbe.nsecsElapsed());
        sinceProbe.restart();
        ++probes;
    });

    // Whether the window still repaints: a text that changes every 200 ms must be drawn anew.
    RepaintWatch repaints;
    // Watches Text3 only for the flood phase; the filter is removed once the phase ends.
    text3->installEventFilter(&repaints);
    QTimer typing;
    typing.setInterval(200);
    int typed = 0;
    QObject::connect(&typing, &QTimer::timeout, [&] {
        // Constants that differ each time, so every change is a change.
        text3->setText(QString::number(7.5 + 0.125 * (++typed % 8)));
        repaints.TextChanged();
    });

    // Resident memory each second, to tell steady growth from a step.
    std::vector<double> rssEachSecond;
    QTimer sampler;
    sampler.setInterval(1000);
    QObject::connect(
        &sampler, &QTimer::timeout, [&] { rssEachSecond.push_back(ResidentMemory().rssMb); });

    CpuMeter floodCpu;
    floodCpu.Start();
    sinceProbe.start();
    probe.start();
    typing.start();
    sampler.start();
    RunEventLoopFor(options.floodSeconds);
    floodCpu.Stop();
    probe.stop();
    typing.stop();
    sampler.stop();
    text3->removeEventFilter(&repaints);
    const Memory floodEnd = ResidentMemory();
    const double floodGrowth = floodEnd.rssMb - floodStart.rssMb;
    // A longest gap of 73.4 ms gives 23.4 ms late; a longest gap under 50 ms gives 0.
    const double probeLateMs
        = std::max(0.0, static_cast<double>(longestProbeGapNs) / 1e6 - kProbeMs);

    std::printf("  resident memory   %.1f MB at the start, %.1f MB at the end: growth %.2f MB"
                " (VmHWM %.1f MB)\n",
        floodStart.rssMb, floodEnd.rssMb, floodGrowth, floodEnd.hwmMb);
    std::printf("  VmRSS each second");
    for (const double mb : rssEachSecond)
        std::printf(" %.1f", mb);
    std::printf(" MB\n");
    std::printf("  ticks             %lld, longest %.3f ms, mean %.3f ms\n",
        static_cast<long long>(ticks.Count()), ticks.MaxMs(), ticks.MeanMs());
    std::printf("  CPU time          %.1f %% of one core (%.2f s over %.2f s)\n",
        floodCpu.PercentOfCore(), floodCpu.Cpu(), floodCpu.Wall());
    std::printf("  event loop        largest gap between 50 ms probes %.2f ms beyond 50 ms"
                " (%lld probes)\n",
        probeLateMs, static_cast<long long>(probes));
    std::printf("  repaints          %d of %d text changes (%d paint events of Text3)\n",
        repaints.Repainted(), repaints.Changes(), repaints.Paints());
    std::printf("  readings shown    %d (changes of Text1's text); Text1 shows \"%s\"\n",
        readingsShown, qPrintable(text1->text()));

    // The device goes away while the measurement runs, and comes back.
    std::printf("\ngone: the device pulled away for %.1f s, then back ...\n", options.goneSeconds);
    // The simulator is killed without a clean stop, so its COM1 link stays but leads nowhere.
    simulator.Pull();
    QElapsedTimer sincePull;
    sincePull.start();
    // Polls every 10 ms for up to 5 s, so noticedMs includes up to one slice of waiting.
    while (label1->text() != QString::fromUtf16(hydravelon::kStatusFailed)
        && sincePull.elapsed() < 5000)
        RunEventLoopFor(0.01);
    const double noticedMs = static_cast<double>(sincePull.nsecsElapsed()) / 1e6;
    if (!StatusIs(label1, hydravelon::kStatusFailed, "after the device went away"))
        return 1;
    // Reset here so that the longest tick printed for the gone phase covers only that phase.
    ticks.Reset();
    CpuMeter goneCpu;
    goneCpu.Start();
    RunEventLoopFor(options.goneSeconds);
    goneCpu.Stop();
    // Started again with the default options, which makes a new COM1 link for the window to find.
    if (!simulator.Start())
        return 1;
    QElapsedTimer sinceBack;
    sinceBack.start();
    readingsShown = 0;
    // Waits until the window has the port open and has shown at least one new reading, or until 10
    // s have passed.
    while ((label1->text() != QString::fromUtf16(hydravelon::kStatusOpen) || readingsShown == 0)
        && sinceBack.elapsed() < 10000)
        RunEventLoopFor(0.01);
    const double backMs = static_cast<double>(sinceBack.nsecsElapsed()) / 1e6;
    if (!StatusIs(label1, hydravelon::kStatusOpen, "after the device came back"))
        return 1;
    std::printf("  noticed after     %.0f ms (Label1 reads COM CHYBA)\n", noticedMs);
    std::printf(
        "  CPU while gone    %.3f %% of one core (%.3f s over %.2f s), longest tick %.3f ms\n",
        goneCpu.PercentOfCore(), goneCpu.Cpu(), goneCpu.Wall(), ticks.MaxMs());
    std::printf("  back after        %.0f ms to COM ZAPNUT and a new reading\n", backMs);

    // A wrong status after the stop is printed, but the exit code stays 0.
    QTest::mouseClick(command2, Qt::LeftButton);
    StatusIs(label1, hydravelon::kStatusStopped, "after the stop");
    simulator.Stop();

    // Repeats figures measured in the phases above, without measuring anything new.
    std::printf("\nsummary\n");
    std::printf("  idle CPU                      %.3f %% of one core\n", idleCpu.PercentOfCore());
    std::printf("  resident memory (VmRSS)       %.1f MB\n", idleMemory.rssMb);
    std::printf("  peak resident memory (VmHWM)  %.1f MB\n", floodEnd.hwmMb);
    std::printf("  readings shown while idle     %d in %.1f s\n", idleReadings, idleCpu.Wall());
    std::printf("  CPU at ten readings a second  %.3f %% of one core\n", tenCpu.PercentOfCore());
    std::printf("  latency, window               median %.1f ms, 95th percentile %.1f ms\n",
        Percentile(latency->windowMs, 0.5), Percentile(latency->windowMs, 0.95));
    std::printf("  latency, 100 ms poller        median %.1f ms, 95th percentile %.1f ms\n",
        Percentile(latency->pollerMs, 0.5), Percentile(latency->pollerMs, 0.95));
    std::printf("  CPU under flood               %.1f %% of one core\n", floodCpu.PercentOfCore());
    std::printf("  longest tick while idle       %.3f ms (mean %.3f ms, %lld ticks)\n",
        idleLongestTick, idleMeanTick, static_cast<long long>(idleTicks));
    std::printf("  growth of VmRSS under flood   %.2f MB\n", floodGrowth);
    std::printf("  longest tick under flood      %.3f ms\n", ticks.MaxMs());
    std::printf("  mean tick under flood         %.3f ms\n", ticks.MeanMs());
    std::printf("  ticks under flood             %lld in %.1f s\n",
        static_cast<long long>(ticks.Count()), floodCpu.Wall());
    std::printf("  probe gap beyond 50 ms        %.2f ms\n", probeLateMs);
    std::printf("  repaints under flood          %d of %d text changes\n", repaints.Repainted(),
        repaints.Changes());
    std::printf("  CPU while the device is gone  %.3f %% of one core\n", goneCpu.PercentOfCore());
    return 0;
}
