// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "code_page.h"
#include "conversions.h"

#include <QLocale>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace hydravelon
{
namespace
{

// The Czech locale writes a decimal comma, while kC writes a point, so the cases below can show
// which separator each function takes from its locale argument and which ignores it.
const QLocale kCzech(QLocale::Czech, QLocale::Czechia);
const QLocale kC = QLocale::c();

// Blanks, tabs and newlines before the number are skipped, but a carriage return is not ("\r5"
// gives 0). Blanks between the sign or the digits are passed over ("7 5" gives 75). Only the first
// point counts, and an exponent is not read ("1e5" gives 1). Text with no digits gives 0.
TEST(LeadingNumber, ReadsTheNumberAtTheStartWithAPointOnly)
{
    const struct {
        const char16_t* text;
        double expected;
    } cases[] = {
        { u"1 COM1", 1 },
        { u"7,5", 7 },
        { u"7 5", 75 },
        { u"7.5", 7.5 },
        { u" \t\n-0.5x", -0.5 },
        { u"- 1", -1 },
        { u"+2.9", 2.9 },
        { u"2 even", 2 },
        { u"1 stop1.5", 1 },
        { u"100 bufer", 100 },
        { u"1e5", 1 },
        { u"1.2.3", 1.2 },
        { u".5", 0.5 },
        { u"\r5", 0 },
        { u"", 0 },
        { u"COM1", 0 },
        { u"-", 0 },
        { u"+-5", 0 },
        { u"115200", 115200 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(LeadingNumber(c.text), c.expected);
    }
}

TEST(LeadingNumber, IgnoresTheProcessLocale)
{
    // A Czech desktop sets the C library's numeric locale, where strtod stops at the point.
    // Without the locale this would be the C locale's test again, passing whatever the code does;
    // tools/packages.sh generates it.
    ASSERT_NE(std::setlocale(LC_NUMERIC, "cs_CZ.UTF-8"), nullptr)
        << "the locale cs_CZ.UTF-8 is missing";
    // The separator is captured while the Czech locale is set, so the check below can prove the
    // locale really switched the C library to a comma.
    const std::string decimalPoint = std::localeconv()->decimal_point;
    EXPECT_EQ(LeadingNumber(u"7.5"), 7.5);
    // The locale is restored before the assertion, so a failing check cannot leave later tests
    // running under the comma locale.
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_EQ(decimalPoint, ",");
}

TEST(LeadingNumber, TooLargeForADoubleIsNoNumberButTooSmallIsZero)
{
    // Four hundred nines exceed the largest double, about 1.8e308, so there is no number. A 1
    // after four hundred zeros underflows to 0.0 instead.
    EXPECT_EQ(LeadingNumber(QString(400, u'9')), std::nullopt);
    EXPECT_EQ(LeadingNumber(QString(u"0." + QString(400, u'0') + u"1")), 0.0);
}

TEST(RoundDown, GoesToTheWholeNumberBelow)
{
    // This is a floor, not a truncation: -0.5 goes to -1, not 0.
    EXPECT_EQ(RoundDown(-2.5), -3);
    EXPECT_EQ(RoundDown(-0.5), -1);
    EXPECT_EQ(RoundDown(2.9), 2);
    EXPECT_EQ(RoundDown(600.9), 600);
}

// The whole text must be one number in the given locale. Surrounding whitespace, including "\r\n",
// is allowed. Inner spaces, grouping separators, exponents, the other locale's separator and
// non-ASCII digits all give nullopt.
TEST(TextAsNumber, ReadsAWholeTextInTheLocale)
{
    const struct {
        const char16_t* text;
        const QLocale& locale;
        std::optional<double> expected;
    } cases[] = {
        { u"57", kC, 57 },
        { u"057", kC, 57 },
        { u"57\r\n", kC, 57 },
        { u" \t57 ", kC, 57 },
        { u"-3.25", kC, -3.25 },
        { u"+4", kC, 4 },
        { u"5.", kC, 5 },
        { u".5", kC, 0.5 },
        { u"7,5", kCzech, 7.5 },
        { u"7.5", kCzech, std::nullopt },
        { u"7,5", kC, std::nullopt },
        { u"", kC, std::nullopt },
        { u" \r\n", kC, std::nullopt },
        { u"-", kC, std::nullopt },
        { u".", kC, std::nullopt },
        { u"5 7", kC, std::nullopt },
        { u"57\r\n58", kC, std::nullopt },
        { u"1.2.3", kC, std::nullopt },
        { u"1,000", kC, std::nullopt },
        { u"1e3", kC, std::nullopt },
        { u"- 5", kC, std::nullopt },
        { u"٥٧", kC, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QString::fromUtf16(c.text).toStdString() + " in " + c.locale.name().toStdString());
        EXPECT_EQ(TextAsNumber(c.text, c.locale), c.expected);
    }
}

TEST(TextAsNumber, ANumberTooLargeForADoubleIsNoNumber)
{
    EXPECT_EQ(TextAsNumber(QString(400, u'9'), kC), std::nullopt);
    // Three hundred nines still fit and round to 1e300; only the overflow case is refused.
    EXPECT_EQ(TextAsNumber(QString(300, u'9'), kC), 1e300);
}

// SignPositionText puts a blank where a minus would go, so positive and negative values line up.
// Negative zero prints with no minus. 0.1 + 0.2 is 0.30000000000000004, and at fifteen significant
// digits it prints as 0.3. Sixteen nines round up to 1E+16 and switch to exponent form with a
// signed two-digit exponent.
TEST(NumberTexts, WriteUpToFifteenSignificantDigitsWithoutTrailingZeros)
{
    const struct {
        double value;
        const char16_t* signPosition;
        const char16_t* general;
        const char16_t* generalCzech;
    } cases[] = {
        { 57, u" 57", u"57", u"57" },
        { 0, u" 0", u"0", u"0" },
        { -0.0, u" 0", u"0", u"0" },
        { 7.6, u" 7.6", u"7.6", u"7,6" },
        { -7.6, u"-7.6", u"-7.6", u"-7,6" },
        { 0.5, u" 0.5", u"0.5", u"0,5" },
        { 8.14286, u" 8.14286", u"8.14286", u"8,14286" },
        { 0.00001, u" 0.00001", u"0.00001", u"0,00001" },
        { 1234567.5, u" 1234567.5", u"1234567.5", u"1234567,5" },
        { 1.0 / 3, u" 0.333333333333333", u"0.333333333333333", u"0,333333333333333" },
        { 0.1 + 0.2, u" 0.3", u"0.3", u"0,3" },
        { 999999999999999, u" 999999999999999", u"999999999999999", u"999999999999999" },
        { 9999999999999999.0, u" 1E+16", u"1E+16", u"1E+16" },
        { 1.5e16, u" 1.5E+16", u"1.5E+16", u"1,5E+16" },
        { 2e-7, u" 2E-07", u"2E-07", u"2E-07" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(SignPositionText(c.value), QString::fromUtf16(c.signPosition));
        EXPECT_EQ(GeneralNumberText(c.value, kC), QString::fromUtf16(c.general));
        EXPECT_EQ(GeneralNumberText(c.value, kCzech), QString::fromUtf16(c.generalCzech));
    }
}

TEST(RoundToPlaces, SendsAnExactTieToTheEvenDigit)
{
    const struct {
        double value;
        double expected;
    } cases[] = {
        { 0.015625, 0.01562 },
        { 0.046875, 0.04688 },
        { -0.015625, -0.01562 },
        { 57 / 7.5, 7.6 },
        { 57.0 / 7, 8.14286 },
        { 2.5e-6, 0.0 },
        { 7.5e-6, 0.00001 },
        { 1e300, 1e300 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(RoundToPlaces(c.value, 5), c.expected);
    }
    // Infinity passes through unchanged instead of becoming a NaN or a finite number.
    EXPECT_TRUE(std::isinf(RoundToPlaces(std::numeric_limits<double>::infinity(), 5)));
}

TEST(ToInt, RoundsToTheNearestWithTiesToEvenAndRefusesWhatDoesNotFit)
{
    // Ties go to even, so 2.5 → 2, 3.5 → 4 and -2.5 → -2. 32767.5 rounds to 32768, which does not
    // fit. -32768.5 rounds to -32768, which does.
    EXPECT_EQ(ToInt16(2.5), 2);
    EXPECT_EQ(ToInt16(3.5), 4);
    EXPECT_EQ(ToInt16(-2.5), -2);
    EXPECT_EQ(ToInt16(std::nullopt), 0);
    EXPECT_EQ(ToInt16(32767), 32767);
    EXPECT_EQ(ToInt16(32767.5), std::nullopt);
    EXPECT_EQ(ToInt16(-32768.5), -32768);
    EXPECT_EQ(ToInt16(40000), std::nullopt);
    EXPECT_EQ(ToInt16(std::nan("")), std::nullopt);
    EXPECT_EQ(ToInt32(115200), 115200);
    EXPECT_EQ(ToInt32(2147483647.4), 2147483647);
    EXPECT_EQ(ToInt32(2147483648.0), std::nullopt);
    // This is written as -2147483647 - 1 because the literal 2147483648 does not fit in an int, so
    // negating it would not give an int.
    EXPECT_EQ(ToInt32(-2147483648.0), -2147483647 - 1);
    EXPECT_EQ(ToInt32(1e300), std::nullopt);
    EXPECT_EQ(ToInt32(std::numeric_limits<double>::infinity()), std::nullopt);
}

TEST(TimeOfDayText, IsEightCharactersOnTheTwentyFourHourClock)
{
    EXPECT_EQ(TimeOfDayText(QTime(14, 5, 9)), u"14:05:09");
    EXPECT_EQ(TimeOfDayText(QTime(0, 0, 0)), u"00:00:00");
    // Milliseconds are dropped, not rounded, so 23:59:59.999 stays 23:59:59.
    EXPECT_EQ(TimeOfDayText(QTime(23, 59, 59, 999)), u"23:59:59");
}

TEST(CodePage, MapsCodesToCentralEuropeanCharacters)
{
    EXPECT_EQ(CharFromCode(u'5'), QChar(u'5'));
    EXPECT_EQ(CharFromCode(0x0D), QChar(u'\r'));
    EXPECT_EQ(CharFromCode(0xF9), QChar(u'ů'));
    EXPECT_EQ(CharFromCode(0x8A), QChar(u'Š'));
    EXPECT_EQ(CharFromCode(0x80), QChar(u'€'));
    EXPECT_EQ(CharFromCode(0), QChar(u'\0'));
    // Only the codes 0 to 255 have a character; codes outside that range give nullopt.
    EXPECT_EQ(CharFromCode(-1), std::nullopt);
    EXPECT_EQ(CharFromCode(256), std::nullopt);
}

TEST(CodePage, EncodesOneByteACharacterAndAQuestionMarkForTheRest)
{
    EXPECT_EQ(ToCodePage(u"průtok"), QByteArray("pr\xF9tok"));
    EXPECT_EQ(ToCodePage(u"ŠČŘŽ€"), QByteArray("\x8A\xC8\xD8\x8E\x80"));
    EXPECT_EQ(ToCodePage(u"a漢b"), QByteArray("a?b"));
    // An emoji is a surrogate pair of two UTF-16 units, yet it becomes a single question mark.
    EXPECT_EQ(ToCodePage(u"a😀b"), QByteArray("a?b"));
    // The literal is split because \x takes every following hex digit, and b is one; joined, it
    // would read as the escape \x1Ab.
    EXPECT_EQ(ToCodePage(QStringView(u"a\x1A"
                                     "b")),
        QByteArray("a\x1A"
                   "b"));
    // Every code round-trips through CharFromCode and back, so each of the 256 codes has its own
    // character.
    for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(code);
        EXPECT_EQ(ToCodePage(QString(*CharFromCode(code))), QByteArray(1, static_cast<char>(code)));
    }
}

} // namespace
} // namespace hydravelon
