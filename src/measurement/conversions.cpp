// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "conversions.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

namespace hydravelon
{

namespace
{

// Only the ASCII digits 0 to 9 count, so digits of other scripts end or reject a number.
bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads "-123.45"-like ASCII text. std::from_chars is used because it ignores the C locale,
// which a Czech desktop sets to a decimal comma.
std::optional<double> ParseDecimal(std::string_view text)
{
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Out of range is an overflow or an underflow. The texts here are digits with at most one
    // point, so if the point comes before any non-zero digit, the value is a tiny fraction:
    // "0.<400 zeros>1" gives 0, while "1<400 digits>" gives nothing.
    if (error == std::errc::result_out_of_range) {
        // from_chars reports underflow the same way; a number below one is just zero here.
        const auto firstSignificant = text.find_first_of("123456789.");
        const bool wholePartNonZero
            = firstSignificant != std::string_view::npos && text[firstSignificant] != '.';
        if (wholePartNonZero)
            return std::nullopt;
        return text.starts_with('-') ? -0.0 : 0.0;
    }
    // Text left after the number fails the whole parse, and from_chars takes no leading '+', which
    // is why the callers drop it first.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The decimal exponent of x once it is rounded to `significant` digits.
int DecimalExponent(double x, int significant)
{
    std::array<char, 64> buffer {};
    const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), x,
        std::chars_format::scientific, significant - 1);
    const std::string_view text(buffer.data(), result.ptr);
    int exponent = 0;
    const auto e = text.find('e');
    // to_chars rounds before it writes the exponent, so 99999.99999999999 at 15 digits gives
    // "1.00000000000000e+05", which is 5 and not 4. The '+' is stepped over because from_chars
    // takes none.
    std::from_chars(
        text.data() + e + 1 + (text[e + 1] == '+'), text.data() + text.size(), exponent);
    return exponent;
}

void StripTrailingZeros(std::string& digits)
{
    // Only a fractional part loses its zeros: "100" stays as it is, "1.500" becomes "1.5" and
    // "2.000" becomes "2".
    if (digits.find('.') == std::string::npos)
        return;
    digits.erase(digits.find_last_not_of('0') + 1);
    if (digits.back() == '.')
        digits.pop_back();
}

constexpr int kSignificantDigits = 15;

// The text of x with a point, without any sign.
std::string UnsignedNumberText(double magnitude)
{
    if (magnitude == 0)
        return "0";
    if (!std::isfinite(magnitude))
        return std::isnan(magnitude) ? "NaN" : "Infinity";

    std::array<char, 400> buffer {};
    const int exponent = DecimalExponent(magnitude, kSignificantDigits);
    // Fixed notation is used for exponents from -5 to 14, with 14 minus the exponent as the number
    // of decimals. For 123.456 the exponent is 2, giving 12 decimals: "123.456000000000", then
    // "123.456". Otherwise 1e15 becomes "1E+15".
    if (exponent >= -5 && exponent < kSignificantDigits) {
        const int decimals = kSignificantDigits - 1 - exponent;
        const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
            std::chars_format::fixed, decimals)
                             .ptr;
        std::string text(buffer.data(), end);
        StripTrailingZeros(text);
        return text;
    }
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), magnitude,
        std::chars_format::scientific, kSignificantDigits - 1)
                         .ptr;
    std::string text(buffer.data(), end);
    const auto e = text.find('e');
    std::string mantissa = text.substr(0, e);
    StripTrailingZeros(mantissa);
    return mantissa + 'E' + text.substr(e + 1);
}

QString SignedNumberText(double x, QStringView positivePrefix, QStringView decimalSeparator)
{
    // The sign is decided before the magnitude. -0.0 is not below zero, so it gets the positive
    // prefix and no minus, and so does NaN.
    const bool negative = x < 0;
    QString text = QString::fromLatin1(UnsignedNumberText(std::fabs(x)));
    text.replace(QStringLiteral("."), decimalSeparator.toString());
    return (negative ? QStringView(u"-") : positivePrefix) + text;
}

template <typename Int> std::optional<Int> ToNearestInt(std::optional<double> value)
{
    // A missing value reads as 0, not as a failure.
    if (!value)
        return Int { 0 };
    // nearbyint follows the default rounding mode, which sends a tie to the even neighbour.
    const double rounded = std::nearbyint(*value);
    // The test is written as a negated range so that NaN, which fails both comparisons, gives
    // nothing. 32767.6 rounds to 32768 and gives nothing for int16.
    if (!(rounded >= std::numeric_limits<Int>::min() && rounded <= std::numeric_limits<Int>::max()))
        return std::nullopt;
    return static_cast<Int>(rounded);
}

bool IsWhiteSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

// A whole text read as a number with either decimal separator (an empty one is none).
std::optional<double> WholeNumber(
    QStringView text, const QString& separator, const QString& otherSeparator)
{
    // Blanks around the number are dropped. Inside it, only one leading sign, digits and one
    // separator of either kind may stand. With "," and ".", " -1,5 " gives -1.5, but "1.5,2", "1
    // 000" and a lone "," give nothing.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsWhiteSpace(text[begin]))
        ++begin;
    while (end > begin && IsWhiteSpace(text[end - 1]))
        --end;
    QStringView rest = text.sliced(begin, end - begin);

    std::string number;
    if (rest.startsWith(u'+') || rest.startsWith(u'-')) {
        if (rest.front() == u'-')
            number += '-';
        rest = rest.sliced(1);
    }
    // The length of the decimal separator a text starts with; 0 for none.
    const auto separatorAt = [&](QStringView start) -> qsizetype {
        for (const QString& candidate : { separator, otherSeparator }) {
            if (!candidate.isEmpty() && start.startsWith(candidate))
                return candidate.size();
        }
        return 0;
    };
    bool seenSeparator = false;
    bool seenDigit = false;
    while (!rest.isEmpty()) {
        if (IsAsciiDigit(rest.front())) {
            number += static_cast<char>(rest.front().unicode());
            seenDigit = true;
            rest = rest.sliced(1);
        } else if (const qsizetype length = seenSeparator ? 0 : separatorAt(rest)) {
            number += '.';
            seenSeparator = true;
            rest = rest.sliced(length);
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    return ParseDecimal(number);
}

} // namespace

// Unlike WholeNumber, blanks are skipped anywhere, even between digits, so "1 2" reads as 12. A
// carriage return is not skipped. The first other character ends the number: "12abc" gives 12 and
// "1.2.3" gives 1.2.
std::optional<double> LeadingNumber(QStringView text)
{
    std::string number;
    bool seenPoint = false;
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\n')
            continue;
        if ((c == u'+' || c == u'-') && number.empty()) {
            number += c == u'-' ? '-' : '+';
            continue;
        }
        if (IsAsciiDigit(c)) {
            number += static_cast<char>(c.unicode());
        } else if (c == u'.' && !seenPoint) {
            seenPoint = true;
            number += '.';
        } else {
            break;
        }
    }
    if (number.starts_with('+'))
        number.erase(0, 1);
    // Text with no digit, whether empty or only "-", reads as 0 and not as a failure.
    if (number.find_first_of("0123456789") == std::string::npos)
        return 0.0;
    return ParseDecimal(number);
}

double RoundDown(double x)
{
    return std::floor(x);
}

// Only the locale's separator is taken here. ReceivedNumber also takes a point, so a device's
// "1.5" reads under a locale with a decimal comma.
std::optional<double> TextAsNumber(QStringView text, const QLocale& locale)
{
    return WholeNumber(text, locale.decimalPoint(), {});
}

std::optional<double> ReceivedNumber(QStringView text, const QLocale& locale)
{
    return WholeNumber(text, locale.decimalPoint(), QStringLiteral("."));
}

// A positive number gets a blank where a negative one has its minus, and the separator is always a
// point: 1.5 gives " 1.5" and -1.5 gives "-1.5".
QString SignPositionText(double x)
{
    return SignedNumberText(x, u" ", u".");
}

QString GeneralNumberText(double x, const QLocale& locale)
{
    return SignedNumberText(x, u"", locale.decimalPoint());
}

double RoundToPlaces(double x, int places)
{
    if (!std::isfinite(x))
        return x;
    // Rounding goes through fixed text of the exact binary value. So 2.675, which is stored just
    // below itself, gives 2.67 with 2 places. Places outside 0 to 30 are clamped.
    places = std::clamp(places, 0, 30);
    // Fixed notation of the largest double needs 309 digits before the point.
    std::array<char, 400> buffer {};
    const auto end = std::to_chars(
        buffer.data(), buffer.data() + buffer.size(), x, std::chars_format::fixed, places)
                         .ptr;
    return ParseDecimal(std::string_view(buffer.data(), end)).value_or(x);
}

QString TimeOfDayText(const QTime& time)
{
    return time.toString(u"HH:mm:ss");
}

std::optional<std::int16_t> ToInt16(std::optional<double> value)
{
    return ToNearestInt<std::int16_t>(value);
}

std::optional<std::int32_t> ToInt32(std::optional<double> value)
{
    return ToNearestInt<std::int32_t>(value);
}

} // namespace hydravelon
