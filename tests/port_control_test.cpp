// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_rs232.h"
#include "meter_on_port.h"
#include "meter_session.h"
#include "port_control.h"
#include "qt_rs232.h"
#include "wait_for.h"

#include <array>
#include <gtest/gtest.h>

namespace hydravelon
{
namespace
{

using testing::FakeRS232;
using Call = FakeRS232::Call;
using Calls = std::vector<Call>;

// The six line settings as the window starts with them.
const std::array<QString, 6> kInitialSettings { QStringLiteral("1 COM1"), QStringLiteral("1200"),
    QStringLiteral("0 no parity"), QStringLiteral("8 bits "), QStringLiteral("0 stop1"),
    QStringLiteral("1 buffer") };

// Holds the state a start works on: the port number the last start left, a FakeRS232 that records
// each call, the six list texts and the status text. Because port is passed by reference, each
// start in a test sees the port an earlier start opened.
class PortControlTest : public ::testing::Test
{
protected:
    // A start with the settings as they stand, as the session makes it.
    void Start()
    {
        // StartMeasurement writes the port it opened, or 0 on failure, back into port.
        // StatusAfterStart turns the outcome into the status text.
        status = StatusAfterStart(StartMeasurement(port, line, LineChoiceOf(settings)));
    }

    // 0 stands for no open port. A start with port 0 closes nothing before it opens.
    std::int16_t port = 0;
    FakeRS232 line;
    std::array<QString, 6> settings = kInitialSettings;
    QString status = QStringLiteral("COM VYPNUT");
};

// LineChoiceOf reads the initial list texts into a default-constructed LineChoice.
TEST(LineChoice, TheInitialSettingsAreTheSessionsDefault)
{
    EXPECT_EQ(LineChoiceOf(kInitialSettings), LineChoice {});
}

TEST_F(PortControlTest, AStartWithTheInitialListsOpensCom1At1200Baud)
{
    Start();
    // Open takes the port, baud rate, parity, data bits, stop bits and buffer, in the order of the
    // six lists.
    EXPECT_EQ(line.calls, (Calls { { "Open", { 1, 1200, 0, 8, 0, 1 } } }));
    EXPECT_EQ(status, u"COM ZAPNUT");
    EXPECT_EQ(port, 1);
}

TEST_F(PortControlTest, TakesEachSettingFromTheLeadingNumberOfItsList)
{
    // Only the leading number of each text counts: "600.9" gives 600, and "1 stop1.5" gives 1.
    settings = { QStringLiteral("3 COM3"), QStringLiteral("600.9"), QStringLiteral("2 even"),
        QStringLiteral("7 bits"), QStringLiteral("1 stop1.5"), QStringLiteral("100 bufer") };
    Start();
    EXPECT_EQ(line.calls, (Calls { { "Open", { 3, 600, 2, 7, 1, 100 } } }));

    settings[1] = QStringLiteral("115200");
    settings[5] = QStringLiteral("10000 buf");
    Start();
    // Only the last call is compared, because this second start first closes port 3.
    EXPECT_EQ(line.calls.back(), (Call { "Open", { 3, 115200, 2, 7, 1, 10000 } }));
}

TEST_F(PortControlTest, MasksThePortNumberToZeroToSeven)
{
    const struct {
        const char16_t* combo1;
        int port;
    } cases[] = {
        { u"9 COM9", 1 },
        { u"-1", 7 },
        { u"2.9", 2 },
        { u"-0.5", 7 },
        { u"4 COM4", 4 },
        { u"15", 7 },
    };
    // The port number is rounded down and masked with 7: 9 gives 1, -0.5 becomes -1 and gives 7,
    // and 2.9 gives 2.
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.combo1).toStdString());
        line.calls.clear();
        // With port reset to 0, the start has no earlier port to close, so the Open is its only
        // call.
        port = 0;
        settings[0] = QString::fromUtf16(c.combo1);
        Start();
        ASSERT_EQ(line.calls.size(), 1U);
        EXPECT_EQ(line.calls[0].arguments.at(0), c.port);
        EXPECT_EQ(port, c.port);
        EXPECT_EQ(status, u"COM ZAPNUT");
    }
}

TEST_F(PortControlTest, APortNumberOfZeroFailsWithoutCallingTheLibrary)
{
    // Each of these texts masks to 0 or has no leading number, so Open is never called. The port
    // left by the earlier start is still closed, and port drops to 0.
    for (const char16_t* combo1 : { u"8 COM8", u"COM1", u"0", u"-8", u"" }) {
        SCOPED_TRACE(QString::fromUtf16(combo1).toStdString());
        line.calls.clear();
        port = 3;
        status = QStringLiteral("COM ZAPNUT");
        settings[0] = QString::fromUtf16(combo1);
        Start();
        EXPECT_EQ(line.calls, (Calls { { "CLOSECOM", { 3 } } })); // what the last start opened
        EXPECT_EQ(status, u"COM CHYBA");
        EXPECT_EQ(port, 0);
    }
}

TEST_F(PortControlTest, AnOpenThatFailsLeavesNoPortAndTellsTheLinesReason)
{
    for (const bool opens : { true, false }) {
        SCOPED_TRACE(opens);
        port = 0;
        // The fake's opens flag decides whether Open succeeds, and failure gives the reason it
        // reports. StartFailureText builds its message from that reason's kind and device path,
        // and gives an empty text when the open succeeds.
        line.opens = opens;
        line.failure = { LineFailure::Kind::InUse, QStringLiteral("/dev/ttyS0") };
        const StartOutcome outcome = StartMeasurement(port, line, LineChoiceOf(settings));
        EXPECT_EQ(StatusAfterStart(outcome), opens ? u"COM ZAPNUT" : u"COM CHYBA");
        EXPECT_EQ(port, opens ? 1 : 0);
        EXPECT_EQ(
            StartFailureText(outcome), opens ? QString() : u"/dev/ttyS0 používá jiný program."_qs);
    }
}

TEST_F(PortControlTest, AStartClosesThePortAnEarlierStartOpened)
{
    Start();
    Start();
    settings[0] = QStringLiteral("2 COM2");
    line.opens = false;
    Start();
    StopMeasurement(port, line);
    ReleasePort(port, line);
    // Trace: the first start opens 1. The second closes 1 and opens 1 again. The third closes 1,
    // and its Open of 2 fails, leaving port 0. The stop and the release then work on port 0.
    EXPECT_EQ(line.calls,
        (Calls { { "Open", { 1, 1200, 0, 8, 0, 1 } }, { "CLOSECOM", { 1 } },
            { "Open", { 1, 1200, 0, 8, 0, 1 } }, { "CLOSECOM", { 1 } },
            { "Open", { 2, 1200, 0, 8, 0, 1 } }, { "CLOSECOM", { 0 } }, { "DTR", { 0, 0 } },
            { "RTS", { 0, 0 } }, { "CLOSECOM", { 0 } } }));
}

TEST_F(PortControlTest, ASettingNoConversionCanHoldFailsTheStartAfterClosingTheOpenPort)
{
    // Each text overflows the type it is read into: 400 nines are beyond a double, 2147483648 is
    // one past the largest 32-bit int, and 32768 is one past the largest 16-bit value.
    const QString tooLong(400, u'9');
    const struct {
        const char* what;
        int list;
        QString text;
    } cases[] = {
        { "a port number beyond a double", 1, tooLong },
        { "a port number beyond 32 bits", 1, QStringLiteral("99999999999") },
        { "a baud rate beyond a double", 2, tooLong },
        { "a baud rate beyond 32 bits", 2, QStringLiteral("2147483648") },
        { "a buffer setting beyond 16 bits", 6, QStringLiteral("100000") },
        { "data bits beyond 16 bits", 4, QStringLiteral("32768 bits") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        settings = kInitialSettings;
        // This first start leaves port 1 open, so each failing start has a port to close. Open is
        // never called for the bad settings.
        Start();
        ASSERT_EQ(port, 1);
        line.calls.clear();
        settings[c.list - 1] = c.text;
        const StartOutcome outcome = StartMeasurement(port, line, LineChoiceOf(settings));
        EXPECT_EQ(line.calls, (Calls { { "CLOSECOM", { 1 } } }));
        EXPECT_EQ(StatusAfterStart(outcome), u"COM CHYBA");
        EXPECT_EQ(StartFailureText(outcome), u"Číslo v některém seznamu je mimo rozsah.");
        EXPECT_EQ(port, 0);
    }
}

TEST(PortControlInASession, AStopClosesBlanksTheReadOutsAndKeepsThePortNumber)
{
    FakeRS232 line;
    MeterSession session(line, QLocale::c());
    std::vector<std::optional<Reading>> readOuts;
    QObject::connect(&session, &MeterSession::readOutsChanged,
        [&readOuts](const std::optional<Reading>& shown) { readOuts.push_back(shown); });
    // A stop on a fresh session closes port 0 and sends a single nullopt, which blanks the
    // read-outs. The status text keeps its trailing space.
    session.Stop();
    EXPECT_EQ(line.calls, (Calls { { "CLOSECOM", { 0 } } }));
    EXPECT_EQ(session.Status(), u"COM VYPNUT ");
    EXPECT_EQ(readOuts, (std::vector<std::optional<Reading>> { std::nullopt }));

    line.calls.clear();
    session.SetLineChoice(LineChoiceOf({ QStringLiteral("2 COM2"), QStringLiteral("1200"),
        QStringLiteral("0"), QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("1") }));
    session.Start();
    session.Stop();
    EXPECT_EQ(line.ControlCalls().back(), (Call { "CLOSECOM", { 2 } }));

    // Later ticks poll the closed port and keep the blanks.
    line.calls.clear();
    // After a stop, the session still reads port 2, the number the stop kept, but it sends no
    // further read-outs.
    session.Tick();
    EXPECT_EQ(line.ReadPorts(), std::vector<int> { 2 });
    EXPECT_EQ(readOuts.size(), 2U);
    session.Unload();
    EXPECT_EQ(line.ControlCalls().back(), (Call { "CLOSECOM", { 2 } }));
}

TEST_F(PortControlTest, ReleasingDropsTheLinesAndClosesThePort)
{
    // The release lowers DTR and RTS and then closes the port, even when the port is 0.
    ReleasePort(port, line);
    EXPECT_EQ(
        line.calls, (Calls { { "DTR", { 0, 0 } }, { "RTS", { 0, 0 } }, { "CLOSECOM", { 0 } } }));

    line.calls.clear();
    settings[0] = QStringLiteral("3");
    Start();
    StopMeasurement(port, line);
    line.calls.clear();
    // The stop kept port 3, so the release still works on port 3.
    ReleasePort(port, line);
    EXPECT_EQ(
        line.calls, (Calls { { "DTR", { 3, 0 } }, { "RTS", { 3, 0 } }, { "CLOSECOM", { 3 } } }));
}

TEST(PortControlOnAPseudoTerminal, StartReadStopAndAStartWithoutADevice)
{
    // This test uses a real QtRS232 on the pseudo-terminal that MeterOnPort provides.
    testing::MeterOnPort device;
    QtRS232 line;
    MeterSession session(line, QLocale::c());
    session.SetConstant(7.5);
    std::optional<Reading> shown;
    QObject::connect(&session, &MeterSession::readOutsChanged,
        [&shown](const std::optional<Reading>& reading) { shown = reading; });

    session.Start();
    EXPECT_EQ(session.Status(), u"COM ZAPNUT");
    EXPECT_TRUE(device.Device().SlaveOpen());
    device.Write("57");
    // The reader's thread cuts the reading once the line falls quiet; the ticks take it.
    EXPECT_TRUE(testing::WaitFor([&] {
        session.Tick();
        return shown.has_value();
    }));
    EXPECT_EQ(FrequencyReadOut(shown->frequency), u" 57 Hz");
    // The flow is the frequency divided by the constant: 57 / 7.5 = 7.6.
    EXPECT_EQ(FlowReadOut(shown->flow, QLocale::c()), u"7.6");

    session.Stop();
    // The device closes on the reader's side after a delay, so the test waits for the slave to see
    // it.
    EXPECT_TRUE(testing::WaitFor([&] { return !device.Device().SlaveOpen(); }));

    // COM3 has no link here and, in a test machine, no /dev/ttyS2 that opens.
    device.Links().Link(3, QStringLiteral("/nonexistent/ttyUSB9"));
    session.SetLineChoice(LineChoiceOf({ QStringLiteral("3 COM3"), QStringLiteral("1200"),
        QStringLiteral("0"), QStringLiteral("8"), QStringLiteral("0"), QStringLiteral("1") }));
    session.Start();
    EXPECT_EQ(session.Status(), u"COM CHYBA");
    // A failed start leaves the session stopped.
    EXPECT_FALSE(session.Running());
}

TEST(PortControlOnAPseudoTerminal, AStartThatCannotUseItsSettingsReleasesTheOpenPort)
{
    const struct {
        const char* what;
        int list;
        const char16_t* text;
    } cases[] = {
        { "a port number beyond 32 bits", 1, u"99999999999" },
        { "a buffer setting beyond 16 bits on another port", 6, u"100000" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::MeterOnPort device;
        QtRS232 line;
        std::int16_t port = 0;
        // This start on the initial settings opens port 1 on the pseudo-terminal.
        StartMeasurement(port, line, LineChoiceOf(kInitialSettings));
        ASSERT_TRUE(device.Device().SlaveOpen());

        std::array<QString, 6> settings = kInitialSettings;
        settings[0] = QStringLiteral("2 COM2");
        // The port changes to 2 and one setting overflows. The failing start must still release
        // port 1, so the slave side sees it close.
        settings[c.list - 1] = QString::fromUtf16(c.text);
        EXPECT_EQ(
            StatusAfterStart(StartMeasurement(port, line, LineChoiceOf(settings))), u"COM CHYBA");
        EXPECT_EQ(port, 0);
        EXPECT_TRUE(testing::WaitFor([&] { return !device.Device().SlaveOpen(); }));

        // The port is free for the next start.
        EXPECT_EQ(StatusAfterStart(StartMeasurement(port, line, LineChoiceOf(kInitialSettings))),
            u"COM ZAPNUT");
        // Stopping closes the port again, leaving the device free for the next case's fresh
        // MeterOnPort.
        StopMeasurement(port, line);
        EXPECT_TRUE(testing::WaitFor([&] { return !device.Device().SlaveOpen(); }));
    }
}

} // namespace
} // namespace hydravelon
