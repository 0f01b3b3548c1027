// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "meter_on_port.h"
#include "qt_rs232.h"
#include "reader_thread_system.h"
#include "wait_for.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSerialPort>
#include <QTemporaryDir>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace hydravelon
{
namespace
{

using testing::ReadBytes;
using testing::RunEventsFor;
using testing::WaitFor;

// The bytes of the oldest frame that waits; empty when none does.
std::string Drain(RS232& line, std::int16_t port, FrameTake take = FrameTake::Oldest)
{
    const std::optional<Frame> frame = line.TakeFrame(port, take);
    return frame ? frame->bytes.toStdString() : std::string();
}

bool Opens(RS232& line, std::int16_t port, std::int32_t baud, std::int16_t parity,
    std::int16_t dataBits, std::int16_t stopBits, std::int16_t buffer = 1)
{
    return line.Open({ port, baud, parity, dataBits, stopBits, buffer }).opened;
}

bool OpenWithInitialSettings(RS232& line, std::int16_t port)
{
    return Opens(line, port, 1200, 0, 8, 0);
}

class QtRS232Test : public ::testing::Test
{
protected:
    testing::MeterOnPort device;
    QtRS232 line;
};

// The line ends end readings and are not handed out; every other byte is, whatever it is.
TEST_F(QtRS232Test, HandsOutEveryByteButTheLineEndsInOrderOnceThenMinusOne)
{
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    std::string all;
    std::string handedOut;
    for (int code = 0; code < 256; ++code) {
        all += static_cast<char>(code);
        if (code != '\r' && code != '\n')
            handedOut += static_cast<char>(code);
    }
    device.Write(all);
    EXPECT_EQ(ReadBytes(line, 1, handedOut.size()), handedOut);
    EXPECT_FALSE(line.TakeFrame(1, FrameTake::Oldest));
    EXPECT_FALSE(line.TakeFrame(2, FrameTake::Oldest)); // another port, never opened
}

TEST_F(QtRS232Test, ClosedPortReadsNothingAndCallsForUnopenedPortsDoNothing)
{
    for (std::int16_t port : { 0, 1, 8, -1 }) {
        EXPECT_FALSE(line.TakeFrame(port, FrameTake::Oldest));
        line.CLOSECOM(port);
        line.DTR(port, 0);
        line.RTS(port, 0);
    }
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    EXPECT_TRUE(device.Device().SlaveOpen());
    device.Write("57");
    line.DTR(1, 0); // a pseudo-terminal has no modem lines: no harm done
    line.RTS(1, 0);
    line.CLOSECOM(1);
    EXPECT_TRUE(WaitFor([&] { return !device.Device().SlaveOpen(); }));
    RunEventsFor(std::chrono::milliseconds(50)); // what the reader had is gone all the same
    EXPECT_FALSE(line.TakeFrame(1, FrameTake::Oldest));
}

TEST_F(QtRS232Test, RefusesSettingsItCannotHonour)
{
    const struct {
        const char* what;
        std::int16_t port;
        std::int32_t baud;
        std::int16_t parity, dataBits, stopBits;
    } cases[] = {
        { "port 0", 0, 1200, 0, 8, 0 },
        { "port 8", 8, 1200, 0, 8, 0 },
        { "baud rate 0", 1, 0, 0, 8, 0 },
        { "parity code 5", 1, 1200, 5, 8, 0 },
        { "4 data bits", 1, 1200, 0, 4, 0 },
        { "9 data bits", 1, 1200, 0, 9, 0 },
        { "one and a half stop bits", 1, 1200, 0, 8, 1 },
        { "stop-bit code 3", 1, 1200, 0, 8, 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Opens(line, c.port, c.baud, c.parity, c.dataBits, c.stopBits, 1));
        EXPECT_FALSE(device.Device().SlaveOpen());
    }
    EXPECT_TRUE(Opens(line, 1, 115200, 2, 7, 2, 10000));
}

TEST_F(QtRS232Test, APortWithoutADeviceDoesNotOpen)
{
    device.Links().Link(2, QStringLiteral("/nonexistent/device"));
    EXPECT_FALSE(OpenWithInitialSettings(line, 2));
    EXPECT_FALSE(line.TakeFrame(2, FrameTake::Oldest));
}

TEST_F(QtRS232Test, ASecondOpenOfAnOpenPortSucceedsAndDropsWhatWasWaiting)
{
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    device.Write("12");
    QThread::msleep(100);
    ASSERT_TRUE(Opens(line, 1, 9600, 0, 8, 0, 100));
    device.Write("57");
    EXPECT_EQ(ReadBytes(line, 1, 2), "57");
}

TEST_F(QtRS232Test, ADeviceThatGoesAwayClosesThePortWithoutSpinningAndCanBeReopened)
{
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    device.Write("57");
    EXPECT_EQ(ReadBytes(line, 1, 2), "57");
    device.Device().CloseMaster();
    ASSERT_TRUE(WaitFor([&] {
        line.TakeFrame(1, FrameTake::Oldest);
        return line.LastFailure(1).kind == LineFailure::Kind::Disconnected;
    }));

    // A second of ticks, as the window would run them. A port left open on a vanished device
    // makes the event loop spin at full speed.
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        EXPECT_FALSE(line.TakeFrame(1, FrameTake::Oldest));
        QThread::msleep(10);
    }
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    const auto cpuMicroseconds = [](const rusage& usage) {
        return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000000LL + usage.ru_utime.tv_usec
            + usage.ru_stime.tv_usec;
    };
    EXPECT_LT(cpuMicroseconds(after) - cpuMicroseconds(before), 500000);

    device.Replug();
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    device.Write("58");
    EXPECT_EQ(ReadBytes(line, 1, 2), "58");
}

TEST_F(QtRS232Test, AFloodIsHeldBackByTheLineButNothingIsLost)
{
    // At 150 baud the line falls quiet only after 133 ms, so a writer held up for a moment on a
    // busy machine cuts no line in two: every line ends at its line end.
    ASSERT_TRUE(Opens(line, 1, 150, 0, 8, 0));
    std::string sent;
    std::vector<std::string> lines;
    while (sent.size() < 4 * QtRS232::kReadBufferBytes) {
        lines.push_back(std::to_string(lines.size()));
        sent += lines.back() + "\r\n";
    }

    // Write as the line takes it and take in bounded runs, as ticks do: a line each, and as
    // many as wait.
    std::vector<std::string> received;
    std::size_t offset = 0;
    QElapsedTimer timer;
    timer.start();
    while (received.size() < lines.size() && timer.elapsed() < 20000) {
        offset += device.Device().WriteSome(std::string_view(sent).substr(offset));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        for (std::string frame = Drain(line, 1); !frame.empty(); frame = Drain(line, 1))
            received.push_back(frame);
    }
    EXPECT_EQ(received.size(), lines.size());
    EXPECT_TRUE(received == lines);
}

TEST_F(QtRS232Test, TellsWhyAPortIsNotOpen)
{
    using Kind = LineFailure::Kind;
    QTemporaryDir folder;
    QFile plain(folder.filePath(QStringLiteral("plain")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    device.Links().Link(2, QStringLiteral("/nonexistent/ttyUSB9"));
    device.Links().Link(3, plain.fileName());
    QtRS232 otherProgram;
    ASSERT_TRUE(OpenWithInitialSettings(otherProgram, 1));

    const struct {
        const char* what;
        std::int16_t port;
        std::int16_t stopBits;
        Kind kind;
        QString device;
    } cases[] = {
        { "a link that leads nowhere", 2, 0, Kind::NoDevice, u""_qs },
        { "a link to a plain file", 3, 0, Kind::NotADevice, plain.fileName() },
        { "a device held by another handle", 1, 0, Kind::InUse, device.SlavePath() },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Opens(line, c.port, 1200, 0, 8, c.stopBits, 1));
        const LineFailure failure = line.LastFailure(c.port);
        EXPECT_EQ(failure.kind, c.kind);
        EXPECT_EQ(failure.device, c.device);
        if (c.kind == Kind::InUse) {
            EXPECT_FALSE(failure.detail.isEmpty());
        }
    }

    otherProgram.CLOSECOM(1);
    EXPECT_FALSE(Opens(line, 1, 1200, 0, 8, 1, 1));
    EXPECT_EQ(line.LastFailure(1),
        (LineFailure { Kind::UnsupportedSetting, device.SlavePath(), {}, LineFailure::kStopBits,
            { 1, 1200, 0, 8, 1, 1 } }));
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    EXPECT_EQ(line.LastFailure(1).kind, Kind::None);
    EXPECT_EQ(line.LastFailure(2).kind, Kind::NoDevice);
    line.CLOSECOM(2);
    EXPECT_EQ(line.LastFailure(2).kind, Kind::None);
}

// A device given to two programs under two names, as a link (by-id, say) and as itself: the
// second one is refused as for the same name, and each program names the device as it was given.
TEST_F(QtRS232Test, TwoNamesOfOneDeviceMeetOneLock)
{
    QTemporaryDir folder;
    const QString link = folder.filePath(QStringLiteral("meter"));
    ASSERT_TRUE(QFile::link(device.SlavePath(), link));
    const struct {
        const char* what;
        QString first;
        QString second;
    } cases[] = {
        { "the link first", link, device.SlavePath() },
        { "the device first", device.SlavePath(), link },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QtRS232 firstProgram;
        QtRS232 secondProgram;
        firstProgram.BindPort(1, c.first);
        secondProgram.BindPort(1, c.second);
        ASSERT_TRUE(OpenWithInitialSettings(firstProgram, 1));
        EXPECT_EQ(firstProgram.LastFailure(1).device, c.first);
        EXPECT_TRUE(QFile::exists(testing::LockFileOf(device.SlavePath())));

        EXPECT_FALSE(OpenWithInitialSettings(secondProgram, 1));
        EXPECT_EQ(secondProgram.LastFailure(1).kind, LineFailure::Kind::InUse);
        EXPECT_EQ(secondProgram.LastFailure(1).device, c.second);

        // Every reading goes to the one program that has the device.
        device.Write("57");
        EXPECT_EQ(ReadBytes(firstProgram, 1, 2), "57");
        firstProgram.CLOSECOM(1);
        ASSERT_TRUE(OpenWithInitialSettings(secondProgram, 1));
        secondProgram.CLOSECOM(1);
    }
}

TEST_F(QtRS232Test, ADeviceThatGoesAwayIsReportedDisconnectedUntilTheNextOpen)
{
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    device.Device().CloseMaster();
    EXPECT_TRUE(WaitFor([&] {
        line.TakeFrame(1, FrameTake::Oldest);
        return line.LastFailure(1).kind == LineFailure::Kind::Disconnected;
    }));
    EXPECT_EQ(line.LastFailure(1).device, device.SlavePath());
    EXPECT_FALSE(Opens(line, 1, 1200, 0, 8, 0, 1)); // the same device, gone
    EXPECT_NE(line.LastFailure(1).kind, LineFailure::Kind::None);

    device.Replug();
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    EXPECT_EQ(line.LastFailure(1).kind, LineFailure::Kind::None);
}

TEST_F(QtRS232Test, BytesWithoutALineEndAreHandedOutOnlyOnceTheLineFallsQuiet)
{
    // At 150 baud two characters take 133 ms; bytes 10 ms apart keep the line busy.
    ASSERT_TRUE(Opens(line, 1, 150, 0, 8, 0, 1));
    device.Write("57.25\r\n");
    std::string reading;
    ASSERT_TRUE(WaitFor([&] {
        if (reading.empty())
            reading = Drain(line, 1, FrameTake::UpToReading);
        return !reading.empty();
    }));
    EXPECT_EQ(reading, "57.25");

    const std::string sent = "1234567890";
    std::thread meter([&] {
        for (const char byte : sent) {
            device.Write(std::string_view(&byte, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::string early;
    for (int i = 0; i < 4; ++i) {
        RunEventsFor(std::chrono::milliseconds(20));
        early += Drain(line, 1);
    }
    meter.join();
    EXPECT_EQ(early, "");
    EXPECT_EQ(ReadBytes(line, 1, sent.size()), sent);
}

TEST_F(QtRS232Test, AFloodFlowsThoughTheLineIsNeverQuiet)
{
    ASSERT_TRUE(Opens(line, 1, 150, 0, 8, 0, 1));
    const std::string flood(3 * QtRS232::kSettleBytes, '7');
    device.Write(flood);
    // The bytes are taken on the library's own thread, which a busy machine may hold up for a
    // moment: the first frame is waited for.
    std::string received;
    QElapsedTimer waited;
    waited.start();
    while (received.empty() && waited.elapsed() < 5000) {
        RunEventsFor(std::chrono::milliseconds(20));
        received += Drain(line, 1);
    }
    EXPECT_GT(received.size(), static_cast<std::size_t>(QtRS232::kSettleBytes));
}

// A piece of a flood let go before the line fell quiet is no whole reading, but the readings
// behind it are: they are told of, and taken with the pieces before them up to the last.
TEST_F(QtRS232Test, AWholeReadingBehindAPieceOfAFloodIsToldOf)
{
    int told = 0;
    line.WhenReadingWaits([&] { ++told; });
    // At 150 baud the line falls quiet only after 133 ms: the flood goes as a piece.
    ASSERT_TRUE(Opens(line, 1, 150, 0, 8, 0, 1));
    const std::string flood(QtRS232::kSettleBytes + 100, '7');
    device.Write(flood + "\r\n58\r\n");
    // Told while the readings wait: taking them first would leave nothing to tell of.
    ASSERT_TRUE(WaitFor([&] { return told > 0; }));
    std::vector<std::string> frames;
    ASSERT_TRUE(WaitFor([&] {
        for (std::string frame = Drain(line, 1, FrameTake::UpToReading); !frame.empty();
             frame = Drain(line, 1, FrameTake::UpToReading))
            frames.push_back(frame);
        return !frames.empty() && frames.back() == "58";
    }));
    ASSERT_GE(frames.size(), 2u);
    frames.pop_back();
    std::string received;
    for (const std::string& frame : frames)
        received += frame;
    EXPECT_EQ(received, flood);
    EXPECT_FALSE(line.TakeFrame(1, FrameTake::Oldest));
    line.WhenReadingWaits({});
}

TEST_F(QtRS232Test, HandsOutOneReadingAFrameEachWithWhenItsLastByteArrived)
{
    using Clock = std::chrono::steady_clock;
    int told = 0;
    line.WhenReadingWaits([&] {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        ++told;
    });
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    EXPECT_FALSE(line.TakeFrame(1, FrameTake::UpToReading));

    // A quarter of a second apart at 1200 baud, whose quiet time is 16.7 ms: two readings. Two
    // written together: one.
    const auto first = Clock::now();
    device.Write("57");
    ASSERT_TRUE(WaitFor([&] { return told > 0; }));
    QThread::msleep(250);
    const auto second = Clock::now();
    device.Write("58");
    device.Write("59");
    EXPECT_TRUE(WaitFor([&] { return told > 1; }));

    const auto reading = line.TakeFrame(1, FrameTake::UpToReading);
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->bytes, "57");
    EXPECT_TRUE(reading->whole);
    EXPECT_GE(reading->arrival, first);
    EXPECT_LT(reading->arrival, second);
    const auto next = line.TakeFrame(1, FrameTake::UpToReading);
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->bytes, "5859");
    EXPECT_GE(next->arrival, second);
    EXPECT_FALSE(line.TakeFrame(1, FrameTake::Oldest));

    // A closed port has nothing waiting and tells nothing.
    device.Write("60");
    line.CLOSECOM(1);
    const int toldBefore = told;
    RunEventsFor(std::chrono::milliseconds(100));
    EXPECT_FALSE(line.TakeFrame(1, FrameTake::Oldest));
    EXPECT_EQ(told, toldBefore);
    line.WhenReadingWaits({});
}

// A meter that formats its readings digit by digit, 45 ms a character, at 1200 Bd, whose quiet
// time is 16.7 ms: once its first reading ended with CR LF, each comes whole.
TEST_F(QtRS232Test, ALineThatEndsItsReadingsIsNotCutByPausesInsideThem)
{
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    device.Write("50\r\n");
    ASSERT_EQ(ReadBytes(line, 1, 2), "50");
    const std::vector<std::string> readings { "997", "123", "4567", "808", "61" };
    std::thread meter([&] {
        for (const std::string& reading : readings) {
            for (const char byte : reading + "\r\n") {
                QThread::msleep(45);
                device.Write(std::string(1, byte));
            }
        }
    });
    std::vector<std::string> taken;
    WaitFor([&] {
        while (const auto frame = line.TakeFrame(1, FrameTake::Oldest)) {
            taken.push_back(frame->bytes.toStdString());
            EXPECT_TRUE(frame->whole);
        }
        return taken.size() >= readings.size();
    });
    meter.join();
    EXPECT_EQ(taken, readings);
}

// Six characters handed over at once at 1200 Bd, where they take 42 ms on the line: they were held
// back on their way, and nobody can tell whether they were one reading or two.
TEST_F(QtRS232Test, MoreBytesAtOnceThanTheLineCarriesAreMarked)
{
    ASSERT_TRUE(OpenWithInitialSettings(line, 1));
    device.Write("192193");
    std::optional<Frame> frame;
    ASSERT_TRUE(WaitFor([&] {
        if (!frame)
            frame = line.TakeFrame(1, FrameTake::Oldest);
        return frame.has_value();
    }));
    EXPECT_EQ(frame->bytes, "192193");
    EXPECT_TRUE(frame->gapUnknown);
}

// Whether the reader's thread got a raised priority depends on what the system allows; it got
// what any thread of the test would get.
TEST_F(QtRS232Test, TheReadersThreadGetsThePriorityTheSystemAllows)
{
    system::ThreadPriority plain = system::ThreadPriority::Unchanged;
    std::thread([&] { plain = system::RaiseThreadPriority(); }).join();
    EXPECT_EQ(line.ReaderPriority(), plain);
}

// Where the system allows it, a thread runs ahead of the machine's other work; where it does not
// (a user without the right, no limit granted), the thread stays as it was and nothing fails.
TEST(ReaderThread, RaisesItsPriorityWhereAllowedAndStaysAsItWasWhereNot)
{
    // What the calling thread is scheduled with: the policy and its nice value.
    const auto scheduling = [] {
        int policy = -1;
        sched_param parameter {};
        pthread_getschedparam(pthread_self(), &policy, &parameter);
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
        return std::make_pair(policy, nice);
    };
    std::thread([&] {
        const auto before = scheduling();
        const system::ThreadPriority got = system::RaiseThreadPriority();
        const auto after = scheduling();
        switch (got) {
        case system::ThreadPriority::Realtime:
            EXPECT_EQ(after.first, SCHED_FIFO);
            break;
        case system::ThreadPriority::Raised:
            EXPECT_EQ(after.first, before.first);
            EXPECT_LT(after.second, before.second);
            break;
        case system::ThreadPriority::Unchanged:
            EXPECT_EQ(after, before);
            break;
        }
        // Root may raise it.
        if (geteuid() == 0) {
            EXPECT_NE(got, system::ThreadPriority::Unchanged);
        }
    }).join();

    // A process of its own, as a user that may not: every limit that would allow it at 0.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit none { 0, 0 };
        if (setrlimit(RLIMIT_RTPRIO, &none) != 0 || setrlimit(RLIMIT_NICE, &none) != 0)
            _exit(10);
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(11);
        const auto before = scheduling();
        const system::ThreadPriority got = system::RaiseThreadPriority();
        if (got != system::ThreadPriority::Unchanged)
            _exit(12);
        _exit(scheduling() == before ? 0 : 13);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10, 11: limits not set; 12: raised; 13: changed";
}

// A thread that shares its CPU with two other busy ones waits for them about two thirds of the
// time, and runs one third: the system tells that wait, from which the reader knows how late it
// may have been.
TEST(ReaderThread, TellsHowLongItWaitedToRun)
{
    if (!system::TimeWaitedToRun())
        GTEST_SKIP() << "the system does not tell a thread's waits";
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    int cpu = 0;
    while (!CPU_ISSET(cpu, &allowed))
        ++cpu;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    const auto cpuTime = [] {
        timespec time {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &time);
        return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
    };
    std::atomic<bool> spinning = true;
    std::vector<std::thread> others;
    for (int i = 0; i < 2; ++i) {
        others.emplace_back([&] {
            pthread_setaffinity_np(pthread_self(), sizeof one, &one);
            while (spinning) { }
        });
    }
    std::optional<std::chrono::nanoseconds> waited;
    std::chrono::nanoseconds ran {};
    std::thread measured([&] {
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof one, &one), 0);
        const auto waitedBefore = system::TimeWaitedToRun();
        const auto ranBefore = cpuTime();
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
        while (std::chrono::steady_clock::now() < end) { }
        const auto waitedAfter = system::TimeWaitedToRun();
        ran = cpuTime() - ranBefore;
        if (waitedBefore && waitedAfter)
            waited = *waitedAfter - *waitedBefore;
    });
    measured.join();
    spinning = false;
    for (std::thread& other : others)
        other.join();
    ASSERT_TRUE(waited);
    EXPECT_GE(*waited, std::chrono::milliseconds(100));
    EXPECT_GT(*waited, ran);
}

TEST(QtRS232Errors, AFailedReadMeansTheDeviceWentAwayWhicheverWayQtReportsIt)
{
    const struct {
        QSerialPort::SerialPortError error;
        bool lost;
    } cases[] = {
        { QSerialPort::NoError, false },
        { QSerialPort::DeviceNotFoundError, false },
        { QSerialPort::PermissionError, false },
        { QSerialPort::OpenError, false },
        { QSerialPort::NotOpenError, false },
        { QSerialPort::WriteError, false },
        { QSerialPort::ReadError, true },
        { QSerialPort::ResourceError, true },
        { QSerialPort::UnsupportedOperationError, false },
        { QSerialPort::TimeoutError, false },
        { QSerialPort::UnknownError, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        EXPECT_EQ(QtRS232::MeansDeviceLost(c.error), c.lost);
    }
}

} // namespace
} // namespace hydravelon
