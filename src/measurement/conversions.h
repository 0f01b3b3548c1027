// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>
#include <cstdint>
#include <optional>

namespace hydravelon
{

// The number at the start of a text, the way a typed setting is read: blanks, tabs and line
// feeds are skipped wherever they stand, then an optional sign and digits with at most one
// point; any other character ends the number. The point is the only decimal separator,
// whatever the locale, and neither an exponent nor a radix prefix is read ("1e5" gives 1).
// A text without a number gives 0. Empty when the number is too large for a double.
std::optional<double> LeadingNumber(QStringView text);

// The greatest whole number not above x.
double RoundDown(double x);

// A whole text read as a number in the given locale: white space (blank, tab, CR, LF) around
// it, an optional sign, ASCII digits with at most one decimal separator of the locale among
// them. No group separators, no exponent. Empty when the text is no such number or the number
// is too large for a double.
std::optional<double> TextAsNumber(QStringView text, const QLocale& locale);

// What the meter sent, read as TextAsNumber() reads it, but with a point as a decimal separator
// too, whatever the locale: the meter does not know the desktop's locale. On a Czech desktop
// both "57.25" and "57,25" are 57.25; on an English one "1,5" stays no number.
std::optional<double> ReceivedNumber(QStringView text, const QLocale& locale);

// The frequency read-out's form: a blank in the sign position (a minus sign for a negative
// value), a point as decimal separator.
QString SignPositionText(double x);

// The flow read-out's form: no blank before a value that is not negative, the locale's decimal
// separator.
QString GeneralNumberText(double x, const QLocale& locale);

// Both number texts carry at most 15 significant digits, no trailing zeros, no group
// separators and a zero before the separator of a value between -1 and 1. Magnitudes from
// 1E-05 up to below 1E+15 are written out; others, which no meter produces, use an exponent
// ("1.5E+16", "2E-07").

// x rounded to `places` decimal places. A double is rounded by its exact binary value, so an
// exact tie (0.015625 at five places) goes to the even digit and a double that only lies near
// a tie goes to the side it is really on.
double RoundToPlaces(double x, int places);

// The time of day as HH:mm:ss on the 24-hour clock.
QString TimeOfDayText(const QTime& time);

// The nearest 16-bit or 32-bit integer, a tie going to the even one. An empty value gives 0;
// a value outside the type's range, or not a number, gives nothing.
std::optional<std::int16_t> ToInt16(std::optional<double> value);
std::optional<std::int32_t> ToInt32(std::optional<double> value);

} // namespace hydravelon
