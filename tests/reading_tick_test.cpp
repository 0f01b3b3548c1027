// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_form.h"
#include "fake_rs232.h"
#include "meter_state.h"
#include "reading_tick.h"

#include <gtest/gtest.h>

namespace hydravelon
{

void PrintTo(const Reading& reading, std::ostream* out)
{
    *out << "{ " << reading.frequency << " Hz, flow ";
    if (reading.flow)
        *out << *reading.flow;
    else
        *out << "none";
    *out << ", constant " << reading.constant << " }";
}

namespace
{

using testing::FakeForm;
using testing::FakeRS232;

const QLocale kCzech(QLocale::Czech, QLocale::Czechia);
const QLocale kC = QLocale::c();

class ReadingTickTest : public ::testing::Test
{
protected:
    ReadingTickTest()
    {
        form.text1 = QStringLiteral("old frequency");
        form.text2 = QStringLiteral("old flow");
    }
    std::optional<Reading> Tick(const QLocale& locale = kC)
    {
        return ReadingTick(state, line, form, locale);
    }

    MeterState state;
    FakeRS232 line;
    FakeForm form;
};

TEST_F(ReadingTickTest, WithoutAPortOnlyTheConstantIsRead)
{
    for (const std::optional<double> port : { std::optional<double>(), std::optional<double>(0) }) {
        form.text3 = QStringLiteral("7.5");
        state.port = port;
        line.Send("57");
        Tick();
        EXPECT_EQ(state.constant, 7.5);
        EXPECT_TRUE(line.calls.empty());
        EXPECT_EQ(form.text1, u"old frequency");
        EXPECT_EQ(form.text2, u"old flow");
    }
}

TEST_F(ReadingTickTest, NothingWaitingCostsOneReadAndChangesNothing)
{
    state.port = 3;
    form.text3 = QStringLiteral("2");
    Tick();
    EXPECT_EQ(line.ReadPorts(), std::vector<int> { 3 });
    EXPECT_EQ(state.constant, 2);
    EXPECT_EQ(form.text1, u"old frequency");
    EXPECT_EQ(form.text2, u"old flow");
}

TEST_F(ReadingTickTest, ShowsTheFrequencyAndTheRoundedFlow)
{
    const struct {
        const char* received;
        const char16_t* constant;
        const QLocale& locale;
        const char16_t* text1;
        const char16_t* text2;
    } cases[] = {
        { "57", u"7.5", kC, u" 57 Hz", u"7.6" },
        { "57", u"7.5", kCzech, u" 57 Hz", u"7,6" },
        { "57", u"7,5", kC, u" 57 Hz", u"8.14286" },
        { "1", u"64", kC, u" 1 Hz", u"0.01562" },
        { "3", u"64", kC, u" 3 Hz", u"0.04688" },
        { "0", u"7.5", kC, u" 0 Hz", u"0" },
        { "057", u"7.5", kC, u" 57 Hz", u"7.6" },
        { "5758", u"1", kC, u" 5758 Hz", u"5758" },
        { "57\r\n", u"7.5", kC, u" 57 Hz", u"7.6" },
        { "12,5", u"2", kCzech, u" 12.5 Hz", u"6,25" },
        { "-4", u"2", kC, u"-4 Hz", u"-2" },
        // No constant typed yet, or 0: the frequency shows, the flow cannot be computed.
        { "57", u"", kC, u" 57 Hz", u"" },
        { "57", u"0", kC, u" 57 Hz", u"" },
        { "57", u"abc", kC, u" 57 Hz", u"" },
        // A quotient beyond a double is no flow either.
        { "1"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000000000000000"
          "00000000000000000000000000000000000000000000000000000000000000000000",
            u"0.001", kC, u" 1E+308 Hz", u"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            std::string(c.received) + " / " + QString::fromUtf16(c.constant).toStdString());
        state.port = 1;
        form.text3 = QString::fromUtf16(c.constant);
        line.Send(c.received);
        Tick(c.locale);
        EXPECT_EQ(form.text1, QString::fromUtf16(c.text1));
        EXPECT_EQ(form.text2, QString::fromUtf16(c.text2));
        EXPECT_EQ(line.Waiting(), 0U);
    }
}

TEST_F(ReadingTickTest, TellsWhatItShowed)
{
    const struct {
        const char* what;
        std::optional<double> port;
        const char* received;
        const char16_t* constant;
        std::optional<Reading> shown;
    } cases[] = {
        { "no port", std::nullopt, "57", u"7.5", std::nullopt },
        { "nothing waiting", 1, "", u"7.5", std::nullopt },
        { "no number", 1, "5x7", u"7.5", std::nullopt },
        { "a reading", 1, "57", u"7.5", Reading { 57, 7.6, 7.5 } },
        { "a rounded flow", 1, "1", u"64", Reading { 1, 0.01562, 64 } },
        { "no constant", 1, "57", u"", Reading { 57, std::nullopt, 0 } },
        { "a comma constant", 1, "57", u"7,5", Reading { 57, 8.14286, 7 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        state.port = c.port;
        form.text3 = QString::fromUtf16(c.constant);
        line.Send(c.received);
        EXPECT_EQ(Tick(), c.shown);
        state.port = 1;
        Tick(); // whatever was left waiting goes
    }
}

TEST_F(ReadingTickTest, BytesThatFormNoNumberLeaveTheDisplays)
{
    for (const char* received : { "5x7", "57\r\n58\r\n", " ", "\xFF", "7.5,1" }) {
        SCOPED_TRACE(received);
        state.port = 1;
        form.text3 = QStringLiteral("7.5");
        line.Send(received);
        Tick(kCzech);
        EXPECT_EQ(form.text1, u"old frequency");
        EXPECT_EQ(form.text2, u"old flow");
        EXPECT_EQ(line.Waiting(), 0U);
    }
}

// The meter sends what it sends, whatever the desktop's locale: a point is a decimal separator
// everywhere, and the locale's own separator as well.
TEST_F(ReadingTickTest, ReadsTheMetersDecimalsInEveryLocale)
{
    const struct {
        const char* received;
        const QLocale& locale;
        std::optional<Reading> shown;
        const char16_t* text1;
        const char16_t* text2;
    } cases[] = {
        { "57.25", kCzech, Reading { 57.25, 57.25, 1 }, u" 57.25 Hz", u"57,25" },
        { "57,25", kCzech, Reading { 57.25, 57.25, 1 }, u" 57.25 Hz", u"57,25" },
        { "0.5\r\n", kCzech, Reading { 0.5, 0.5, 1 }, u" 0.5 Hz", u"0,5" },
        { ".5", kCzech, Reading { 0.5, 0.5, 1 }, u" 0.5 Hz", u"0,5" },
        { "-3.5", kCzech, Reading { -3.5, -3.5, 1 }, u"-3.5 Hz", u"-3,5" },
        { "1.500", kCzech, Reading { 1.5, 1.5, 1 }, u" 1.5 Hz", u"1,5" },
        { "1.5,3", kCzech, std::nullopt, u"old frequency", u"old flow" },
        { "1,5.3", kCzech, std::nullopt, u"old frequency", u"old flow" },
        { "1..5", kCzech, std::nullopt, u"old frequency", u"old flow" },
        { "57.25", kC, Reading { 57.25, 57.25, 1 }, u" 57.25 Hz", u"57.25" },
        { "0.5", kC, Reading { 0.5, 0.5, 1 }, u" 0.5 Hz", u"0.5" },
        { "1,5", kC, std::nullopt, u"old frequency", u"old flow" },
        { "1,500", kC, std::nullopt, u"old frequency", u"old flow" },
        { "57,25\r\n", kC, std::nullopt, u"old frequency", u"old flow" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.received) + " in " + c.locale.name().toStdString());
        form.text1 = QStringLiteral("old frequency");
        form.text2 = QStringLiteral("old flow");
        state.port = 1;
        form.text3 = QStringLiteral("1");
        line.Send(c.received);
        EXPECT_EQ(Tick(c.locale), c.shown);
        EXPECT_EQ(form.text1, QString::fromUtf16(c.text1));
        EXPECT_EQ(form.text2, QString::fromUtf16(c.text2));
    }
}

TEST_F(ReadingTickTest, EachRunShowsWhatArrivedSinceTheLastOne)
{
    state.port = 1;
    form.text3 = QStringLiteral("5");
    line.Send("5");
    Tick();
    EXPECT_EQ(form.text1, u" 5 Hz");
    EXPECT_EQ(form.text2, u"1");
    line.Send("7");
    Tick();
    EXPECT_EQ(form.text1, u" 7 Hz");
    EXPECT_EQ(form.text2, u"1.4");
}

TEST_F(ReadingTickTest, ANewConstantTakesEffectWithTheNextReading)
{
    state.port = 1;
    form.text3 = QStringLiteral("7.5");
    line.Send("57");
    Tick();
    form.text3 = QStringLiteral("3");
    Tick();
    EXPECT_EQ(state.constant, 3);
    EXPECT_EQ(form.text2, u"7.6");
    line.Send("57");
    Tick();
    EXPECT_EQ(form.text2, u"19");
}

TEST_F(ReadingTickTest, AFloodingLineIsDrainedInBoundedRunsWithoutLosingBytes)
{
    state.port = 1;
    form.text3 = QStringLiteral("1");
    const std::string flood(kMaxBytesPerTick + 3, '1');
    line.Send(flood);
    Tick();
    EXPECT_EQ(line.Waiting(), 3U);
    EXPECT_EQ(form.text1, u"old frequency"); // sixteen thousand digits are beyond a double
    Tick();
    EXPECT_EQ(form.text1, u" 111 Hz");
    EXPECT_EQ(line.Waiting(), 0U);
}

TEST_F(ReadingTickTest, APortNumberBeyondSixteenBitsIsNotPolled)
{
    state.port = 1e10;
    line.Send("57");
    Tick();
    EXPECT_TRUE(line.calls.empty());
    EXPECT_EQ(form.text1, u"old frequency");
}

} // namespace
} // namespace hydravelon
