// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "stamped_reading.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>

namespace hydravelon
{

// How a spreadsheet of the user's locale reads a CSV file: where the decimal separator is a
// comma (Czech), fields are separated by semicolons; elsewhere by commas, with a decimal point.
struct CsvConvention {
    char fieldSeparator = ',';
    char decimalSeparator = '.';
    bool operator==(const CsvConvention&) const = default;
};

CsvConvention CsvConventionOf(const QLocale& locale);

// The time as ISO 8601 with milliseconds and its offset from UTC, "2026-12-12T14:05:09.123+01:00";
// an offset of zero is "+00:00" too, so every line has the same form.
QString IsoTimeWithOffset(const QDateTime& time);

// The shortest digits that read back as exactly `value`, written out without an exponent for
// magnitudes from 1e-6 up to below 1e16 (and for 0); others keep an exponent ("1e+20") rather
// than run to dozens of digits. No group separators.
QByteArray CsvNumber(double value, char decimalSeparator);

// The first line of a recording, with its CR LF.
QByteArray CsvHeader(CsvConvention convention);

// One reading as a line with its CR LF: time, frequency, flow (empty without one), constant and
// the session's volume in litres so far.
QByteArray CsvLine(const StampedReading& stamped, double volumeLitres, CsvConvention convention);

// Whether `text` could be the start of a line CsvLine writes: nothing but digits, separators,
// signs, points, commas, colons, the T of the time and the e of an exponent.
bool IsPieceOfCsvLine(const QByteArray& text);

} // namespace hydravelon
