// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "csv_format.h"

#include <QByteArrayList>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace hydravelon
{

CsvConvention CsvConventionOf(const QLocale& locale)
{
    if (locale.decimalPoint() == u",")
        return { ';', ',' };
    return { ',', '.' };
}

QString IsoTimeWithOffset(const QDateTime& time)
{
    // Qt writes no offset for local time and "Z" for UTC, so the offset is written here.
    const int offsetMinutes = time.offsetFromUtc() / 60;
    const int magnitude = std::abs(offsetMinutes);
    return time.toString(u"yyyy-MM-dd'T'HH:mm:ss.zzz") + (offsetMinutes < 0 ? u'-' : u'+')
        + QStringLiteral("%1:%2")
              .arg(magnitude / 60, 2, 10, QLatin1Char('0'))
              .arg(magnitude % 60, 2, 10, QLatin1Char('0'));
}

QByteArray CsvNumber(double value, char decimalSeparator)
{
    const double magnitude = std::fabs(value);
    const bool plain = magnitude == 0 || (magnitude >= 1e-6 && magnitude < 1e16);
    // Enough for the longest fixed form in range and any scientific one.
    std::array<char, 64> digits {};
    const auto written = std::to_chars(digits.data(), digits.data() + digits.size(), value,
        plain ? std::chars_format::fixed : std::chars_format::general);
    QByteArray text(digits.data(), written.ptr - digits.data());
    text.replace('.', decimalSeparator);
    return text;
}

QByteArray CsvHeader(CsvConvention convention)
{
    QByteArray header("time,frequency_Hz,flow,constant,volume_L\r\n");
    header.replace(',', convention.fieldSeparator);
    return header;
}

QByteArray CsvLine(const StampedReading& stamped, double volumeLitres, CsvConvention convention)
{
    const char separator = convention.fieldSeparator;
    const char decimal = convention.decimalSeparator;
    const Reading& reading = stamped.reading;
    QByteArray line = IsoTimeWithOffset(stamped.wallTime).toUtf8();
    line += separator;
    line += CsvNumber(reading.frequency, decimal);
    line += separator;
    if (reading.flow)
        line += CsvNumber(*reading.flow, decimal);
    line += separator;
    line += CsvNumber(reading.constant, decimal);
    line += separator;
    line += CsvNumber(volumeLitres, decimal);
    line += "\r\n";
    return line;
}

std::optional<CsvConvention> CsvConventionOfHeader(const QByteArray& firstLine)
{
    for (const CsvConvention convention : { CsvConvention { ';', ',' }, CsvConvention {} }) {
        if (firstLine == CsvHeader(convention).chopped(2))
            return convention;
    }
    return std::nullopt;
}

bool IsCutCsvLine(const QByteArray& text, CsvConvention convention, bool endsOnPage)
{
    const QByteArrayList fields = text.split(convention.fieldSeparator);
    const qsizetype headerFields = CsvHeader(convention).count(convention.fieldSeparator) + 1;
    // A row with all its fields is whole unless a kill may have cut its last one, which the CR
    // behind it would show to be whole.
    const qsizetype mostFields
        = endsOnPage && !text.endsWith('\r') ? headerFields : headerFields - 1;
    if (text.isEmpty() || fields.size() > mostFields)
        return false;
    // IsoTimeWithOffset(); a 0 stands for any digit, a + for either sign.
    static const QByteArray time("0000-00-00T00:00:00.000+00:00");
    const QByteArray& first = fields.front();
    if (first.size() > time.size() || (fields.size() > 1 && first.size() != time.size()))
        return false;
    for (qsizetype i = 0; i < first.size(); ++i) {
        const char c = first[i];
        const bool fits = time[i] == '0' ? c >= '0' && c <= '9'
            : time[i] == '+'             ? c == '+' || c == '-'
                                         : c == time[i];
        if (!fits)
            return false;
    }
    // The numbers CsvNumber() writes; only the flow, the third field, is ever empty.
    for (qsizetype i = 1; i < fields.size(); ++i) {
        const QByteArray& number = fields[i];
        const bool complete = i < fields.size() - 1;
        if (complete && number.isEmpty() && i != 2)
            return false;
        const bool digits = std::all_of(number.begin(), number.end(), [&](char c) {
            return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == 'e'
                || c == convention.decimalSeparator;
        });
        if (!digits)
            return false;
    }
    return true;
}

} // namespace hydravelon
