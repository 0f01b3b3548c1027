// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Figures for the real window on the real serial library, fed by the meter simulator: what the
// window costs while a reading comes once a second, and how it holds up when the line floods.
// Nothing is checked here; the program prints what it measured.

#include "form1.h"
#include "port_control.h"
#include "qt_rs232.h"

#include <QApplication>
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
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/resource.h>
#include <vector>

namespace
{

struct Options {
    QString simulator;
    double idleSeconds = 30;
    double floodSeconds = 10;
    double goneSeconds = 20;
};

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
        "  -h, --help                   show this help\n");
}

std::optional<double> Seconds(const char* text)
{
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (end == text || *end != '\0' || !(value > 0) || value > 24 * 3600)
        return std::nullopt;
    return value;
}

// Returns the exit code when the program should end here.
std::optional<int> ParseOptions(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool takesValue = std::strcmp(arg, "--simulator") == 0
            || std::strcmp(arg, "--idle-seconds") == 0 || std::strcmp(arg, "--flood-seconds") == 0
            || std::strcmp(arg, "--gone-seconds") == 0;
        if (std::strcmp(arg, "-h") == 0 || std::strcmp(arg, "--help") == 0) {
            PrintUsage(stdout);
            return 0;
        }
        if (takesValue && i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a value\n", arg);
            return 2;
        }
        if (std::strcmp(arg, "--simulator") == 0) {
            options.simulator = QString::fromLocal8Bit(argv[++i]);
        } else if (takesValue) {
            const auto seconds = Seconds(argv[++i]);
            if (!seconds) {
                std::fprintf(stderr, "%s must be a positive number of seconds\n", arg);
                return 2;
            }
            (std::strcmp(arg, "--idle-seconds") == 0           ? options.idleSeconds
                    : std::strcmp(arg, "--flood-seconds") == 0 ? options.floodSeconds
                                                               : options.goneSeconds)
                = *seconds;
        } else if (arg[0] != '-' && options.simulator.isEmpty()) {
            options.simulator = QString::fromLocal8Bit(arg);
        } else {
            std::fprintf(stderr, "unknown argument '%s'\n\n", arg);
            PrintUsage(stderr);
            return 2;
        }
    }
    if (options.simulator.isEmpty()) {
        // No QCoreApplication exists yet to ask for its folder.
        const QFileInfo self(QStringLiteral("/proc/self/exe"));
        options.simulator = QFileInfo(self.canonicalFilePath()).absolutePath()
            + QStringLiteral("/hydravelon-meter-simulator");
    }
    return std::nullopt;
}

struct Memory {
    double rssMb = 0;
    double hwmMb = 0;
};

Memory ResidentMemory()
{
    QFile status(QStringLiteral("/proc/self/status"));
    Memory memory;
    if (!status.open(QIODevice::ReadOnly))
        return memory;
    const auto kilobytes = [](const QByteArray& line) {
        return line.mid(line.indexOf(':') + 1).trimmed().split(' ').value(0).toDouble();
    };
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            memory.rssMb = kilobytes(line) / 1024;
        else if (line.startsWith("VmHWM:"))
            memory.hwmMb = kilobytes(line) / 1024;
    }
    return memory;
}

// User and system time of every thread of the process, in seconds.
double CpuSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds
        = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Measures the time from a start to an end in CPU and wall-clock seconds.
class CpuMeter
{
public:
    void Start()
    {
        m_cpuStart = CpuSeconds();
        m_wall.start();
    }
    void Stop()
    {
        m_cpu = CpuSeconds() - m_cpuStart;
        m_wallSeconds = static_cast<double>(m_wall.nsecsElapsed()) / 1e9;
    }
    double Cpu() const { return m_cpu; }
    double Wall() const { return m_wallSeconds; }
    double PercentOfCore() const { return m_wallSeconds > 0 ? 100 * m_cpu / m_wallSeconds : 0; }

private:
    double m_cpuStart = 0;
    QElapsedTimer m_wall;
    double m_cpu = 0;
    double m_wallSeconds = 0;
};

// Times each tick of Timer1 by handling its timer event itself; returning true keeps the timer
// from handling the event a second time.
class TickClock final : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        QElapsedTimer elapsed;
        elapsed.start();
        watched->event(event);
        const qint64 ns = elapsed.nsecsElapsed();
        ++m_count;
        m_totalNs += ns;
        m_maxNs = std::max(m_maxNs, ns);
        return true;
    }

    void Reset() { m_count = m_totalNs = m_maxNs = 0; }
    qint64 Count() const { return m_count; }
    double MaxMs() const { return static_cast<double>(m_maxNs) / 1e6; }
    double MeanMs() const
    {
        return m_count ? static_cast<double>(m_totalNs) / static_cast<double>(m_count) / 1e6 : 0;
    }

private:
    qint64 m_count = 0;
    qint64 m_totalNs = 0;
    qint64 m_maxNs = 0;
};

// Tells whether each change of a text box's text was followed by a paint of the box before the
// next change. Counting paints alone would also count a blinking cursor.
class RepaintWatch final : public QObject
{
public:
    void TextChanged()
    {
        ++m_changes;
        m_pending = true;
    }

    bool eventFilter(QObject* /*watched*/, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            ++m_paints;
            if (m_pending)
                ++m_repainted;
            m_pending = false;
        }
        return false;
    }

    int Changes() const { return m_changes; }
    int Repainted() const { return m_repainted; }
    int Paints() const { return m_paints; }

private:
    int m_changes = 0;
    int m_repainted = 0;
    int m_paints = 0;
    bool m_pending = false;
};

// The meter simulator as a child process, linked as COM1 in the throwaway config home.
class Simulator
{
public:
    Simulator(QString program, QString configHome)
        : m_program(std::move(program))
        , m_configHome(std::move(configHome))
    {
        // Its complaints go to our terminal; its one line of stdout is read below.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    }
    ~Simulator() { Stop(); }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    // Starts it and waits until it has announced the port and made the link.
    bool Start(bool flood)
    {
        QStringList arguments { QStringLiteral("--config-home"), m_configHome,
            QStringLiteral("--port"), QStringLiteral("1") };
        if (flood)
            arguments << QStringLiteral("--flood");
        m_process.start(m_program, arguments);
        if (!m_process.waitForStarted(5000)) {
            std::fprintf(stderr, "cannot start %s: %s\n", qPrintable(m_program),
                qPrintable(m_process.errorString()));
            return false;
        }
        QElapsedTimer waited;
        waited.start();
        while (!m_process.canReadLine() && waited.elapsed() < 5000)
            m_process.waitForReadyRead(100);
        const QString line = QString::fromLocal8Bit(m_process.readLine()).trimmed();
        const QFileInfo link(m_configHome + QStringLiteral("/hydravelon/ports/com1"));
        if (!line.startsWith(QStringLiteral("COM1 -> ")) || !link.isSymLink()) {
            std::fprintf(
                stderr, "the simulator did not link COM1 (it said: \"%s\")\n", qPrintable(line));
            return false;
        }
        std::printf("simulator%s: %s\n", flood ? " (flood)" : "", qPrintable(line));
        return true;
    }

    // As an adapter pulled out: the device goes at once and its link stays, leading nowhere.
    void Pull()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

    void Stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

private:
    QString m_program;
    QString m_configHome;
    QProcess m_process;
};

void RunEventLoopFor(double seconds)
{
    QEventLoop loop;
    // A coarse timer may be off by 5 %, which over 30 s is more than a second.
    QTimer::singleShot(
        static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

template <typename T> T* Child(QWidget& window, const char* name)
{
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        std::fprintf(stderr, "the window has no %s\n", name);
    return child;
}

bool StatusIs(QLabel* label1, const char16_t* status, const char* when)
{
    const QString expected = QString::fromUtf16(status);
    if (label1->text() == expected)
        return true;
    std::fprintf(stderr, "%s Label1 says \"%s\", not \"%s\"\n", when, qPrintable(label1->text()),
        qPrintable(expected));
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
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
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    Simulator simulator(options.simulator, configHome.path());
    if (!simulator.Start(false))
        return 1;

    QApplication app(argc, argv);
    hydravelon::QtRS232 line;
    hydravelon::Form1 window(line, [] {});
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed; paints may be missing\n");
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

    auto* text1 = Child<QLineEdit>(window, "Text1");
    auto* text3 = Child<QLineEdit>(window, "Text3");
    auto* label1 = Child<QLabel>(window, "Label1");
    auto* command1 = Child<QPushButton>(window, "Command1");
    auto* command2 = Child<QPushButton>(window, "Command2");
    auto* timer1 = Child<QTimer>(window, "Timer1");
    if (!text1 || !text3 || !label1 || !command1 || !command2 || !timer1)
        return 1;

    TickClock ticks;
    timer1->installEventFilter(&ticks);
    int readingsShown = 0;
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

    // A flooding line: the simulator writes readings back to back.
    simulator.Stop();
    if (!simulator.Start(true))
        return 1;
    std::printf("\nflood: readings back to back for %.1f s ...\n", options.floodSeconds);
    ticks.Reset();
    readingsShown = 0;
    // A second start closes the port and opens the new link.
    QTest::mouseClick(command1, Qt::LeftButton);
    if (!StatusIs(label1, hydravelon::kStatusOpen, "after the second start"))
        return 1;
    const Memory floodStart = ResidentMemory();

    // The event loop's responsiveness: how late a 50 ms timer comes.
    constexpr qint64 kProbeMs = 50;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeMs);
    QElapsedTimer sinceProbe;
    qint64 longestProbeGapNs = 0;
    qint64 probes = 0;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        longestProbeGapNs = std::max(longestProbeGapNs, sinceProbe.nsecsElapsed());
        sinceProbe.restart();
        ++probes;
    });

    // Whether the window still repaints: a text that changes every 200 ms must be drawn anew.
    RepaintWatch repaints;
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
    simulator.Pull();
    QElapsedTimer sincePull;
    sincePull.start();
    while (label1->text() != QString::fromUtf16(hydravelon::kStatusFailed)
        && sincePull.elapsed() < 5000)
        RunEventLoopFor(0.01);
    const double noticedMs = static_cast<double>(sincePull.nsecsElapsed()) / 1e6;
    if (!StatusIs(label1, hydravelon::kStatusFailed, "after the device went away"))
        return 1;
    ticks.Reset();
    CpuMeter goneCpu;
    goneCpu.Start();
    RunEventLoopFor(options.goneSeconds);
    goneCpu.Stop();
    if (!simulator.Start(false))
        return 1;
    QElapsedTimer sinceBack;
    sinceBack.start();
    readingsShown = 0;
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

    QTest::mouseClick(command2, Qt::LeftButton);
    StatusIs(label1, hydravelon::kStatusStopped, "after the stop");
    simulator.Stop();

    std::printf("\nsummary\n");
    std::printf("  idle CPU                      %.3f %% of one core\n", idleCpu.PercentOfCore());
    std::printf("  resident memory (VmRSS)       %.1f MB\n", idleMemory.rssMb);
    std::printf("  peak resident memory (VmHWM)  %.1f MB\n", floodEnd.hwmMb);
    std::printf("  readings shown while idle     %d in %.1f s\n", idleReadings, idleCpu.Wall());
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
