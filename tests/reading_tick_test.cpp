// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "meter_settings.h"
#include "reading_tick.h"

#include <gtest/gtest.h>

namespace hydravelon
{

// Google Test picks up this overload by argument-dependent lookup, so a failed comparison of two
// Reading values prints their frequency, flow and constant instead of raw bytes.
void PrintTo(const Reading& reading, std::ostream* out)
{
    *out << "{ " << reading.frequency << " Hz, flow ";
    // Flow is optional: it is absent when no usable constant was typed, and it prints as "none" so
    // such a reading reads plainly in a failure message.
    if (reading.flow)
        *out << *reading.flow;
    else
        *out << "none";
    *out << ", constant " << reading.constant << " }";
}

namespace
{

// The Czech locale writes decimals with a comma and the C locale with a point, so between them the
// cases cover both separators the read-outs and the parser have to handle.
const QLocale kCzech(QLocale::Czech, QLocale::Czechia);
const QLocale kC = QLocale::c();

// A frame read as the session reads it, with the constant as typed, and shown as the window shows
// it: bytes that form no number leave the read-outs as they were.
class ReadingTickTest : public ::testing::Test
{
protected:
    // Show overwrites the two read-outs only when the frame parses; on nullopt they keep whatever
    // they held, which is how the tests see that bad bytes leave the display untouched.
    std::optional<Reading> Show(
        std::string_view received, const char16_t* constant, const QLocale& locale = kC)
    {
        const auto reading = ReadingOfFrame(
            QByteArrayView(received.data(), static_cast<qsizetype>(received.size())),
            ConstantOf(QString::fromUtf16(constant)), locale);
        if (reading) {
            text1 = FrequencyReadOut(reading->frequency);
            text2 = FlowReadOut(reading->flow, locale);
        }
        return reading;
    }

    // These starting texts are sentinels: any test that still finds them knows Show never wrote to
    // the read-outs.
    QString text1 = QStringLiteral("old frequency");
    QString text2 = QStringLiteral("old flow");
};

TEST(ConstantOf, ReadsTheLeadingNumberWithAPointOnly)
{
    EXPECT_EQ(ConstantOf(u"7.5"), 7.5);
    // Only a point counts as a decimal separator here, so the leading number stops at the comma
    // and the constant is 7, not 7.5.
    EXPECT_EQ(ConstantOf(u"7,5"), 7);
    EXPECT_EQ(ConstantOf(u" 2 l"), 2);
    EXPECT_EQ(ConstantOf(u""), 0);
    EXPECT_EQ(ConstantOf(u"abc"), 0);
    // Four hundred nines overflow a double, and such a constant reads as 0, which then gives no
    // flow.
    EXPECT_EQ(ConstantOf(QString(400, u'9')), 0); // beyond a double: no usable constant
}

TEST_F(ReadingTickTest, ShowsTheFrequencyAndTheRoundedFlow)
{
    // The flow is the frequency divided by the constant, shown rounded: 57 / 7.5 = 7.6, and 57 / 7
    // = 8.142857… shows as 8.14286. The frequency keeps a point in any locale, while the flow
    // follows the locale. A non-negative frequency takes a leading space where a minus sign would
    // stand.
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
        Show(c.received, c.constant, c.locale);
        EXPECT_EQ(text1, QString::fromUtf16(c.text1));
        EXPECT_EQ(text2, QString::fromUtf16(c.text2));
    }
}

TEST_F(ReadingTickTest, TellsWhatItShowed)
{
    // Show also returns the Reading it computed. With no usable constant, that Reading has
    // constant 0 and no flow.
    const struct {
        const char* what;
        const char* received;
        const char16_t* constant;
        std::optional<Reading> shown;
    } cases[] = {
        { "nothing", "", u"7.5", std::nullopt },
        { "no number", "5x7", u"7.5", std::nullopt },
        { "a reading", "57", u"7.5", Reading { 57, 7.6, 7.5 } },
        { "a rounded flow", "1", u"64", Reading { 1, 0.01562, 64 } },
        { "no constant", "57", u"", Reading { 57, std::nullopt, 0 } },
        { "a comma constant", "57", u"7,5", Reading { 57, 8.14286, 7 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Show(c.received, c.constant), c.shown);
    }
}

TEST_F(ReadingTickTest, BytesThatFormNoNumberLeaveTheDisplays)
{
    // Each of these frames is rejected whole: two readings in one frame, a lone space, a byte
    // outside ASCII, or a number with a trailing ",1".
    for (const char* received : { "5x7", "57\r\n58\r\n", " ", "\xFF", "7.5,1" }) {
        SCOPED_TRACE(received);
        EXPECT_EQ(Show(received, u"7.5", kCzech), std::nullopt);
        EXPECT_EQ(text1, u"old frequency");
        EXPECT_EQ(text2, u"old flow");
    }
}

// The meter sends what it sends, whatever the desktop's locale: a point is a decimal separator
// everywhere, and the locale's own separator as well.
TEST_F(ReadingTickTest, ReadsTheMetersDecimalsInEveryLocale)
{
    // A point is accepted in every locale. A comma is accepted only where the locale's own
    // separator is a comma. Mixing both separators, or doubling one, is rejected.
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
        // The read-outs are reset before every case because an earlier case that parsed would
        // otherwise leave its text behind, and a rejected case would then seem to have shown it.
        text1 = QStringLiteral("old frequency");
        text2 = QStringLiteral("old flow");
        EXPECT_EQ(Show(c.received, u"1", c.locale), c.shown);
        EXPECT_EQ(text1, QString::fromUtf16(c.text1));
        EXPECT_EQ(text2, QString::fromUtf16(c.text2));
    }
}

TEST_F(ReadingTickTest, EachFrameIsAReadingOfItsOwn)
{
    // Each frame is worked out from scratch: 5 / 5 = 1, then 7 / 5 = 1.4, with nothing carried
    // over from the frame before.
    Show("5", u"5");
    EXPECT_EQ(text1, u" 5 Hz");
    EXPECT_EQ(text2, u"1");
    Show("7", u"5");
    EXPECT_EQ(text1, u" 7 Hz");
    EXPECT_EQ(text2, u"1.4");
}

TEST_F(ReadingTickTest, SixteenThousandDigitsAreBeyondADouble)
{
    // 16383 ones are far beyond a double, so the frame is refused. The normal frame that follows
    // still shows, which proves the refusal left no state behind.
    EXPECT_EQ(Show(std::string(16 * 1024 - 1, '1'), u"1"), std::nullopt);
    EXPECT_EQ(text1, u"old frequency");
    Show("111", u"1");
    EXPECT_EQ(text1, u" 111 Hz");
}

} // namespace
} // namespace hydravelon
