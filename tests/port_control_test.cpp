// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_form.h"
#include "fake_rs232.h"
#include "meter_state.h"
#include "port_control.h"
#include "pseudo_terminal.h"
#include "qt_rs232.h"
#include "reading_tick.h"
#include "wait_for.h"

#include <gtest/gtest.h>

namespace hydravelon
{
namespace
{

using testing::FakeForm;
using testing::FakeRS232;
using Call = FakeRS232::Call;
using Calls = std::vector<Call>;

class PortControlTest : public ::testing::Test
{
protected:
    MeterState state;
    FakeRS232 line;
    FakeForm form;
};

TEST_F(PortControlTest, AStartWithTheInitialListsOpensCom1At1200Baud)
{
    StartMeasurement(state, line, form);
    EXPECT_EQ(line.calls, (Calls { { "OPENCOM", { 1, 1200, 0, 8, 0, 100, 1 } } }));
    EXPECT_EQ(form.label1, u"COM ZAPNUT");
    EXPECT_EQ(state.port, 1);
}

TEST_F(PortControlTest, TakesEachSettingFromTheLeadingNumberOfItsList)
{
    form.combos
        = QStringList { QStringLiteral("3 COM3"), QStringLiteral("600.9"), QStringLiteral("2 even"),
              QStringLiteral("7 bits"), QStringLiteral("1 stop1.5"), QStringLiteral("100 bufer") };
    StartMeasurement(state, line, form);
    EXPECT_EQ(line.calls, (Calls { { "OPENCOM", { 3, 600, 2, 7, 1, 100, 100 } } }));

    form.combos[1] = QStringLiteral("115200");
    form.combos[5] = QStringLiteral("10000 buf");
    StartMeasurement(state, line, form);
    EXPECT_EQ(line.calls.back(), (Call { "OPENCOM", { 3, 115200, 2, 7, 1, 100, 10000 } }));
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
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.combo1).toStdString());
        line.calls.clear();
        state = MeterState {};
        form.combos[0] = QString::fromUtf16(c.combo1);
        StartMeasurement(state, line, form);
        ASSERT_EQ(line.calls.size(), 1U);
        EXPECT_EQ(line.calls[0].arguments.at(0), c.port);
        EXPECT_EQ(state.port, c.port);
        EXPECT_EQ(form.label1, u"COM ZAPNUT");
    }
}

TEST_F(PortControlTest, APortNumberOfZeroFailsWithoutCallingTheLibrary)
{
    for (const char16_t* combo1 : { u"8 COM8", u"COM1", u"0", u"-8", u"" }) {
        SCOPED_TRACE(QString::fromUtf16(combo1).toStdString());
        line.calls.clear();
        state.port = 3;
        form.label1 = QStringLiteral("COM ZAPNUT");
        form.combos[0] = QString::fromUtf16(combo1);
        StartMeasurement(state, line, form);
        EXPECT_EQ(line.calls, (Calls { { "CLOSECOM", { 3 } } })); // what the last start opened
        EXPECT_EQ(form.label1, u"COM CHYBA");
        EXPECT_EQ(state.port, 0);
    }
}

TEST_F(PortControlTest, EveryNonZeroOpenResultIsSuccessAndZeroIsFailure)
{
    for (const std::int16_t result : { -1, 1, 42, 0 }) {
        SCOPED_TRACE(result);
        line.openResult = result;
        StartMeasurement(state, line, form);
        EXPECT_EQ(form.label1, result == 0 ? u"COM CHYBA" : u"COM ZAPNUT");
        EXPECT_EQ(state.port, result == 0 ? 0 : 1);
    }
}

TEST_F(PortControlTest, AStartClosesThePortAnEarlierStartOpened)
{
    StartMeasurement(state, line, form);
    StartMeasurement(state, line, form);
    form.combos[0] = QStringLiteral("2 COM2");
    line.openResult = 0;
    StartMeasurement(state, line, form);
    StopMeasurement(state, line, form);
    WindowUnload(state, line);
    EXPECT_EQ(line.calls,
        (Calls { { "OPENCOM", { 1, 1200, 0, 8, 0, 100, 1 } }, { "CLOSECOM", { 1 } },
            { "OPENCOM", { 1, 1200, 0, 8, 0, 100, 1 } }, { "CLOSECOM", { 1 } },
            { "OPENCOM", { 2, 1200, 0, 8, 0, 100, 1 } }, { "CLOSECOM", { 0 } }, { "DTR", { 0, 0 } },
            { "RTS", { 0, 0 } }, { "CLOSECOM", { 0 } } }));
}

TEST_F(PortControlTest, ASettingNoConversionCanHoldFailsTheStartAfterClosingTheOpenPort)
{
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
        FakeForm startingForm;
        startingForm.label1 = QStringLiteral("COM ZAPNUT");
        StartMeasurement(state, line, startingForm);
        ASSERT_EQ(state.port, 1);
        line.calls.clear();
        startingForm.combos[c.list - 1] = c.text;
        StartMeasurement(state, line, startingForm);
        EXPECT_EQ(line.calls, (Calls { { "CLOSECOM", { 1 } } }));
        EXPECT_EQ(startingForm.label1, u"COM CHYBA");
        EXPECT_EQ(state.port, 0);
    }
}

TEST_F(PortControlTest, AStopClosesBlanksTheReadOutsAndKeepsThePortNumber)
{
    StopMeasurement(state, line, form);
    EXPECT_EQ(line.calls, (Calls { { "CLOSECOM", { 0 } } }));
    EXPECT_EQ(form.label1, u"COM VYPNUT ");
    EXPECT_EQ(form.text1, u" ");
    EXPECT_EQ(form.text2, u" ");

    line.calls.clear();
    form.combos[0] = QStringLiteral("2 COM2");
    StartMeasurement(state, line, form);
    StopMeasurement(state, line, form);
    EXPECT_EQ(line.ControlCalls().back(), (Call { "CLOSECOM", { 2 } }));
    EXPECT_EQ(state.port, 2);

    // Later ticks poll the closed port and keep the blanks.
    line.calls.clear();
    ReadingTick(state, line, form, QLocale::c());
    EXPECT_EQ(line.ReadPorts(), std::vector<int> { 2 });
    EXPECT_EQ(form.text1, u" ");
    EXPECT_EQ(form.text2, u" ");
}

TEST_F(PortControlTest, ExitAndUnloadDropTheLinesAndCloseTheRememberedPort)
{
    int ends = 0;
    ExitProgram(state, line, [&ends] { ++ends; });
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(
        line.calls, (Calls { { "DTR", { 0, 0 } }, { "RTS", { 0, 0 } }, { "CLOSECOM", { 0 } } }));

    line.calls.clear();
    form.combos[0] = QStringLiteral("3");
    StartMeasurement(state, line, form);
    StopMeasurement(state, line, form);
    line.calls.clear();
    WindowUnload(state, line);
    EXPECT_EQ(
        line.calls, (Calls { { "DTR", { 3, 0 } }, { "RTS", { 3, 0 } }, { "CLOSECOM", { 3 } } }));
}

TEST(PortControlOnAPseudoTerminal, StartReadStopAndAStartWithoutADevice)
{
    testing::PortLinks links;
    testing::PseudoTerminal device;
    links.Link(1, device.SlavePath());
    QtRS232 line;
    MeterState state;
    FakeForm form;
    form.text3 = QStringLiteral("7.5");

    StartMeasurement(state, line, form);
    EXPECT_EQ(form.label1, u"COM ZAPNUT");
    EXPECT_TRUE(device.SlaveOpen());
    device.Write("57");
    testing::RunEventsFor(std::chrono::milliseconds(100));
    ReadingTick(state, line, form, QLocale::c());
    EXPECT_EQ(form.text1, u" 57 Hz");
    EXPECT_EQ(form.text2, u"7.6");

    StopMeasurement(state, line, form);
    EXPECT_TRUE(testing::WaitFor([&] { return !device.SlaveOpen(); }));

    // COM3 has no link here and, in a test machine, no /dev/ttyS2 that opens.
    links.Link(3, QStringLiteral("/nonexistent/ttyUSB9"));
    form.combos[0] = QStringLiteral("3 COM3");
    StartMeasurement(state, line, form);
    EXPECT_EQ(form.label1, u"COM CHYBA");
    EXPECT_EQ(state.port, 0);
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
        testing::PortLinks links;
        testing::PseudoTerminal device;
        links.Link(1, device.SlavePath());
        QtRS232 line;
        MeterState state;
        FakeForm form;
        StartMeasurement(state, line, form);
        ASSERT_TRUE(device.SlaveOpen());

        form.combos[0] = QStringLiteral("2 COM2");
        form.combos[c.list - 1] = QString::fromUtf16(c.text);
        StartMeasurement(state, line, form);
        EXPECT_EQ(form.label1, u"COM CHYBA");
        EXPECT_EQ(state.port, 0);
        EXPECT_TRUE(testing::WaitFor([&] { return !device.SlaveOpen(); }));

        // The port is free for the next start, and a stop after the failed one says the truth.
        form.combos = FakeForm().combos;
        StartMeasurement(state, line, form);
        EXPECT_EQ(form.label1, u"COM ZAPNUT");
        StopMeasurement(state, line, form);
        EXPECT_EQ(form.label1, u"COM VYPNUT ");
        EXPECT_TRUE(testing::WaitFor([&] { return !device.SlaveOpen(); }));
    }
}

} // namespace
} // namespace hydravelon
