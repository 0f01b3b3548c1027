// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "stamped_reading.h"

#include <QByteArray>
#include <QChar>
#include <QDateTime>
#include <QLocale>
#include <QString>
#include <optional>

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

// The convention of a file whose first line (without its line end) is CsvHeader() in one of
// the two conventions; nothing for any other first line.
std::optional<CsvConvention> CsvConventionOfHeader(const QByteArray& firstLine);

// Whether `text`, the last line of a file without its line end, is the start of a line CsvLine
// writes in `convention` that a recording killed in the middle of its write cut short: the shape
// of such a line, with fewer fields than the header, or, where the file ends on a page
// (`endsOnPage`, the only place a kill can stop a write), cut within its last field too.
// Whatever else a last line holds is the user's, down to a whole row of ours without its end.
bool IsCutCsvLine(const QByteArray& text, CsvConvention convention, bool endsOnPage = false);

} // namespace hydravelon
