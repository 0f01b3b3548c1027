// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the figures programs of the real window share: memory and CPU of the process, the length
// of the ticks, the meter simulator as a child process, and waiting in the event loop.

#include "port_control.h"
#include "tick_clock.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>

namespace hydravelon::bench
{

struct Memory {
    double rssMb = 0;
    double hwmMb = 0;
    // The parts of VmRSS: anonymous memory (the heap among it), pages of mapped files (the
    // program's and the libraries' code and data, fonts) and shared memory.
    double anonMb = 0;
    double fileMb = 0;
    double shmemMb = 0;
};

inline Memory ResidentMemory()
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
        else if (line.startsWith("RssAnon:"))
            memory.anonMb = kilobytes(line) / 1024;
        else if (line.startsWith("RssFile:"))
            memory.fileMb = kilobytes(line) / 1024;
        else if (line.startsWith("RssShmem:"))
            memory.shmemMb = kilobytes(line) / 1024;
    }
    return memory;
}

// User and system time of every thread of the process, in seconds.
inline double CpuSeconds()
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

    // Starts it with its options and waits until it has announced the port and made the link.
    bool Start(const QStringList& options = {})
    {
        const QStringList arguments = QStringList { QStringLiteral("--config-home"), m_configHome,
            QStringLiteral("--port"), QStringLiteral("1") }
            + options;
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
        std::printf("simulator %s: %s\n", qPrintable(options.join(u' ')), qPrintable(line));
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

// The meter simulator built beside the running program. No QCoreApplication need exist yet.
inline QString SimulatorBesideThisProgram()
{
    const QFileInfo self(QStringLiteral("/proc/self/exe"));
    return QFileInfo(self.canonicalFilePath()).absolutePath()
        + QStringLiteral("/hydravelon-meter-simulator");
}

using hydravelon::testing::TickClock;

inline void RunEventLoopFor(double seconds)
{
    QEventLoop loop;
    // A coarse timer may be off by 5 %, which over 30 s is more than a second.
    QTimer::singleShot(
        static_cast<int>(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows the window and waits until it is on the screen, so the figures include its paints.
inline void ShowExposed(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "the window was not exposed; paints may be missing\n");
}

template <typename T> T* Child(QWidget& window, const char* name)
{
    T* child = window.findChild<T*>(QString::fromLatin1(name));
    if (!child)
        std::fprintf(stderr, "the window has no %s\n", name);
    return child;
}

inline bool StatusIs(QLabel* label1, const char16_t* status, const char* when)
{
    const QString expected = QString::fromUtf16(status);
    if (label1->text() == expected)
        return true;
    std::fprintf(stderr, "%s Label1 says \"%s\", not \"%s\"\n", when, qPrintable(label1->text()),
        qPrintable(expected));
    return false;
}

} // namespace hydravelon::bench
