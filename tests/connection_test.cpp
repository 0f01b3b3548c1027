// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "connection_watch.h"
#include "failure_text.h"
#include "fake_form.h"
#include "fake_rs232.h"
#include "pseudo_terminal.h"

#include <gtest/gtest.h>

namespace hydravelon
{
namespace
{

using testing::FakeForm;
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
        { 1, { Kind::UnsupportedSetting, u"/dev/ttyS0"_qs, u"1,5 stop bitu"_qs },
            u"Linka nepřijme nastavení: 1,5 stop bitu."_qs },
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

TEST(FailureText, TheStatusTipNamesTheDeviceOfTheFirstListAndWhy)
{
    testing::PortLinks links;
    EXPECT_EQ(StatusToolTip(u"2 COM2", {}), u"COM2 = /dev/ttyS1");
    EXPECT_EQ(StatusToolTip(u"9 COM9", u"Proč."_qs), u"COM1 = /dev/ttyS0\nProč.");
    EXPECT_EQ(StatusToolTip(u"8", {}), u"První seznam nenabízí port 1 až 7.");
}

// The watch on a running measurement, with time passed in.
class ConnectionWatchTest : public ::testing::Test
{
protected:
    using Change = ConnectionWatch::Change;

    ConnectionWatchTest() { watch.Started(settings, start); }
    Change TickAt(std::chrono::milliseconds sinceStart)
    {
        return watch.Tick(line, form, start + sinceStart);
    }
    bool LiveAt(std::chrono::milliseconds sinceStart) const
    {
        return watch.ReadOutsLive(start + sinceStart);
    }

    const LineSettings settings { 2, 9600, 0, 8, 0, 1 };
    const ConnectionWatch::Clock::time_point start {};
    FakeRS232 line;
    FakeForm form;
    ConnectionWatch watch;
};

TEST_F(ConnectionWatchTest, ALostDeviceIsToldAtOnceAndReopenedAboutOnceASecond)
{
    EXPECT_EQ(TickAt(100ms), Change::None);
    line.failure = { Kind::Disconnected, u"/dev/ttyUSB0"_qs, {} };
    EXPECT_EQ(TickAt(200ms), Change::Lost);
    EXPECT_EQ(form.label1, u"COM CHYBA");
    EXPECT_FALSE(LiveAt(200ms));

    // Still gone: one attempt a second, no more.
    line.openResult = 0;
    for (auto at = 300ms; at <= 2300ms; at += 100ms)
        EXPECT_EQ(TickAt(at), Change::None);
    EXPECT_EQ(line.ControlCalls(),
        (std::vector<FakeRS232::Call> { { "OPENCOM", { 2, 9600, 0, 8, 0, 100, 1 } },
            { "OPENCOM", { 2, 9600, 0, 8, 0, 100, 1 } } }));

    line.openResult = 1;
    EXPECT_EQ(TickAt(3200ms), Change::Restored);
    EXPECT_EQ(form.label1, u"COM ZAPNUT");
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

} // namespace
} // namespace hydravelon
