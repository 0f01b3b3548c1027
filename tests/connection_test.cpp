// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "connection_watch.h"
#include "failure_text.h"
#include "fake_rs232.h"
#include "meter_on_port.h"
#include "meter_session.h"
#include "port_location.h"
#include "pseudo_terminal.h"
#include "qt_rs232.h"
#include "wait_for.h"

#include <QElapsedTimer>
#include <QFile>
#include <gtest/gtest.h>

namespace hydravelon
{
namespace
{

using testing::FakeRS232;
using Kind = LineFailure::Kind;
using namespace std::chrono_literals;

TEST(FailureText, SaysWhyInCzechAndWhatToDo)
{
    testing::PortLinks links;
    links.Link(2, QStringLiteral("/dev/serial/by-id/usb-gone"));
    const struct {
        int port;
        LineFailure failure;
        QString text;
    } cases[] = {
        { 1, { Kind::None, u"/dev/ttyUSB0"_qs, {} }, {} },
        { 1, { Kind::NoDevice, u"/dev/ttyS0"_qs, {} },
            u"Zařízení /dev/ttyS0 neexistuje: není připojeno. Zařízení přiřadíte portu COM1 "
            u"příkazem „hydravelon --assign-port 1 ZAŘÍZENÍ“; sériová zařízení vypíše "
            u"„hydravelon --list-ports“."_qs },
        { 2, { Kind::NoDevice, {}, {} },
            u"Odkaz COM2 vede na /dev/serial/by-id/usb-gone, které neexistuje: zařízení není "
            u"připojeno. Zařízení přiřadíte portu COM2 příkazem „hydravelon --assign-port 2 "
            u"ZAŘÍZENÍ“; sériová zařízení vypíše „hydravelon --list-ports“."_qs },
        { 3, { Kind::NotADevice, u"/home/u/notes.txt"_qs, {} },
            u"/home/u/notes.txt není sériové zařízení. Zařízení přiřadíte portu COM3 příkazem "
            u"„hydravelon --assign-port 3 ZAŘÍZENÍ“; sériová zařízení vypíše „hydravelon "
            u"--list-ports“."_qs },
        { 1, { Kind::AccessDenied, u"/dev/ttyUSB0"_qs, {} },
            u"Přístup k /dev/ttyUSB0 byl odepřen. Přidejte se do skupiny dialout (sudo adduser "
            u"$USER dialout) a znovu se přihlaste."_qs },
        { 1, { Kind::InUse, u"/dev/ttyUSB0"_qs, u"Permission error while locking"_qs },
            u"/dev/ttyUSB0 používá jiný program."_qs },
        { 1,
            { Kind::UnsupportedSetting, u"/dev/ttyS0"_qs, {}, LineFailure::kStopBits,
                { 1, 1200, 0, 8, 1, 1 } },
            u"Linka nepřijme nastavení: 1,5 stop bitu."_qs },
        { 1,
            { Kind::UnsupportedSetting, u"/dev/ttyS0"_qs, {},
                LineFailure::kBaudRate | LineFailure::kParity | LineFailure::kDataBits
                    | LineFailure::kStopBits,
                { 1, 0, 7, 9, 3, 1 } },
            u"Linka nepřijme nastavení: rychlost 0 Bd, kód parity 7, 9 datových bitů, kód stop "
            u"bitů 3."_qs },
        { 1, { Kind::UnsupportedSetting, u"/dev/ttyS0"_qs, u"Unsupported operation"_qs },
            u"Linka nepřijme nastavení: Unsupported operation."_qs },
        { 4, { Kind::Disconnected, u"/dev/ttyUSB0"_qs, u"Input/output error"_qs },
            u"Zařízení /dev/ttyUSB0 bylo odpojeno. Program ho každou sekundu zkouší znovu "
            u"otevřít."_qs },
        { 1, { Kind::Other, u"/dev/ttyS0"_qs, u"Input/output error"_qs },
            u"COM1 nelze otevřít: Input/output error"_qs },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.failure.kind));
        EXPECT_EQ(FailureText(c.port, c.failure), c.text);
    }
}

TEST(FailureText, TheStatusTipNamesTheDeviceOfThePortSettingAndWhy)
{
    testing::PortLinks links;
    EXPECT_EQ(StatusToolTip(PortOfSetting(u"2 COM2"), {}), u"COM2 = /dev/ttyS1");
    EXPECT_EQ(StatusToolTip(PortOfSetting(u"9 COM9"), u"Proč."_qs), u"COM1 = /dev/ttyS0\nProč.");
    EXPECT_EQ(StatusToolTip(PortOfSetting(u"8"), {}), u"První seznam nenabízí port 1 až 7.");
    EXPECT_EQ(StatusToolTip(std::nullopt, {}), u"První seznam nenabízí port 1 až 7.");
}

// The watch on a running measurement, with time passed in.
class ConnectionWatchTest : public ::testing::Test
{
protected:
    using Change = ConnectionWatch::Change;

    ConnectionWatchTest() { watch.Started(settings, start); }
    Change TickAt(std::chrono::milliseconds sinceStart)
    {
        return watch.Tick(line, start + sinceStart);
    }
    bool LiveAt(std::chrono::milliseconds sinceStart) const
    {
        return watch.ReadOutsLive(start + sinceStart);
    }

    const LineSettings settings { 2, 9600, 0, 8, 0, 1 };
    // Well after the clock's epoch, where a watch's times start: a time a start forgot to set
    // then lies far back instead of happening to equal the start.
    const ConnectionWatch::Clock::time_point start = ConnectionWatch::Clock::time_point {} + 1000h;
    FakeRS232 line;
    ConnectionWatch watch;
};

TEST_F(ConnectionWatchTest, ALostDeviceIsToldAtOnceAndReopenedAboutOnceASecond)
{
    EXPECT_EQ(TickAt(100ms), Change::None);
    line.failure = { Kind::Disconnected, u"/dev/ttyUSB0"_qs, {} };
    EXPECT_EQ(TickAt(200ms), Change::Lost);
    EXPECT_FALSE(LiveAt(200ms));

    // Still gone: one attempt a second, no more.
    line.opens = false;
    for (auto at = 300ms; at <= 2300ms; at += 100ms)
        EXPECT_EQ(TickAt(at), Change::None);
    EXPECT_EQ(line.ControlCalls(),
        (std::vector<FakeRS232::Call> {
            { "Open", { 2, 9600, 0, 8, 0, 1 } }, { "Open", { 2, 9600, 0, 8, 0, 1 } } }));

    line.opens = true;
    line.device = u"/dev/ttyUSB1"_qs;
    EXPECT_EQ(TickAt(3200ms), Change::Restored);
    EXPECT_EQ(watch.ReopenedDevice(), u"/dev/ttyUSB1");
    EXPECT_FALSE(LiveAt(3200ms)); // the old reading is still not live
    watch.ReadingShown(start + 3300ms);
    EXPECT_TRUE(LiveAt(3300ms));
}

TEST_F(ConnectionWatchTest, AStopOrANewStartEndsTheRetries)
{
    line.failure = { Kind::Disconnected, {}, {} };
    ASSERT_EQ(TickAt(100ms), Change::Lost);
    watch.Stopped();
    EXPECT_EQ(TickAt(5000ms), Change::None);
    EXPECT_TRUE(line.calls.empty());
    EXPECT_TRUE(LiveAt(60s));

    watch.Started(settings, start + 6s);
    line.failure = {};
    EXPECT_EQ(TickAt(8000ms), Change::None);
    EXPECT_TRUE(line.calls.empty());
}

TEST_F(ConnectionWatchTest, ANewStartWithoutAStopForgetsTheLossAndTheLastReading)
{
    watch.ReadingShown(start + 1s);
    line.failure = { Kind::Disconnected, u"/dev/ttyUSB0"_qs, {} };
    ASSERT_EQ(TickAt(2s), Change::Lost);

    // The user starts again, which opened the port anew; no stop came between.
    line.failure = {};
    watch.Started(settings, start + 10s);
    for (auto at = 10100ms; at <= 14900ms; at += 100ms) {
        SCOPED_TRACE(at.count());
        EXPECT_EQ(TickAt(at), Change::None);
        EXPECT_TRUE(LiveAt(at));
    }
    EXPECT_TRUE(line.calls.empty()); // the port the start opened is not opened again
    // Five seconds without a reading count from the new start.
    EXPECT_FALSE(LiveAt(15100ms));
}

TEST_F(ConnectionWatchTest, ReadOutsAreNotLiveAfterFiveSecondsWithoutAReading)
{
    const struct {
        std::chrono::milliseconds lastReading; // since the start; 0 for none
        std::chrono::milliseconds now;
        bool live;
    } cases[] = {
        { 0ms, 4900ms, true },
        { 0ms, 5100ms, false },
        { 3000ms, 7900ms, true },
        { 3000ms, 8100ms, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.now.count());
        watch.Started(settings, start);
        if (c.lastReading > 0ms)
            watch.ReadingShown(start + c.lastReading);
        EXPECT_EQ(LiveAt(c.now), c.live);
    }
}

TEST(DeviceToReopen, IsWhatTheLinkNamesNowElseTheDeviceThatWasOpen)
{
    testing::MeterOnPort device;
    device.Links().Link(2, QStringLiteral("/nonexistent/usb-gone"));
    const QString opened = QStringLiteral("/dev/ttyUSB3");
    const struct {
        int port;
        QString device;
    } cases[] = {
        { 1, device.SlavePath() }, { 2, {} }, // an adapter's link while it is unplugged
        { 3, opened }, // no link: never /dev/ttyS2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        EXPECT_EQ(DeviceToReopen(c.port, opened), c.device);
    }
}

// Runs the event loop until the library has seen the device of `port` go away.
bool WaitUntilLost(RS232& line, std::int16_t port)
{
    QElapsedTimer timer;
    timer.start();
    while (line.LastFailure(port).kind != Kind::Disconnected && timer.elapsed() < 10000) {
        line.TakeFrame(port, FrameTake::Oldest);
        testing::RunEventsFor(10ms);
    }
    return line.LastFailure(port).kind == Kind::Disconnected;
}

TEST(
    ConnectionWatchOnAPseudoTerminal, AReconnectOpensTheStartsDeviceOrTheLinksNewOneNeverTheDefault)
{
    testing::MeterOnPort device;
    const QString started = device.SlavePath();
    QtRS232 line;
    std::int16_t port = 0;
    const StartOutcome outcome = StartMeasurement(port, line, LineChoice {});
    ASSERT_EQ(outcome.result, StartOutcome::Result::Opened);
    ConnectionWatch watch;
    const auto start = ConnectionWatch::Clock::time_point {} + 1000h;
    watch.Started(outcome.settings, start);

    // The adapter is pulled out and its link removed: COM1 now names the default device, which
    // the start did not open and which has no meter on it.
    device.Device().CloseMaster();
    ASSERT_TRUE(QFile::remove(device.Links().ConfigHome() + u"/hydravelon/ports/com1"));
    ASSERT_NE(DeviceForPort(1), started);
    ASSERT_TRUE(WaitUntilLost(line, 1));
    ASSERT_EQ(watch.Tick(line, start + 100ms), ConnectionWatch::Change::Lost);
    EXPECT_EQ(watch.Tick(line, start + 1200ms), ConnectionWatch::Change::None);
    // The retry went to the device that was open, and found it gone. (Linux gives a freed pty's
    // number to the next pty made: a test running beside this one may hold it by now, and then
    // the retry finds it in use, which is no reopen either.)
    EXPECT_EQ(line.LastFailure(1).device, started);
    EXPECT_TRUE(
        line.LastFailure(1).kind == Kind::NoDevice || line.LastFailure(1).kind == Kind::InUse)
        << static_cast<int>(line.LastFailure(1).kind);

    // The adapter is back under another name and the link is made again.
    device.Replug();
    EXPECT_EQ(watch.Tick(line, start + 2300ms), ConnectionWatch::Change::Restored);
    EXPECT_EQ(watch.ReopenedDevice(), device.SlavePath());
    EXPECT_TRUE(device.Device().SlaveOpen());
    EXPECT_EQ(line.LastFailure(1), (LineFailure { Kind::None, device.SlavePath(), {} }));
    device.Write("58");
    std::optional<Frame> frame;
    EXPECT_TRUE(testing::WaitFor([&] {
        if (!frame)
            frame = line.TakeFrame(1, FrameTake::Oldest);
        return frame.has_value();
    }));
    EXPECT_EQ(frame ? frame->bytes : QByteArray(), "58");
}

} // namespace
} // namespace hydravelon
