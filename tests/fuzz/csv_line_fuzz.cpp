// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any reading, volume and time through the CSV line of the recording, in both conventions: as
// many fields as the header, no separator where none belongs, and every number reads back as
// the value written.
//
// Input: a flags byte (bit 0: decimal comma, bit 1: the reading has a flow), then the frequency,
// the flow, the constant and the volume as 8-byte doubles, the time as 8 bytes of milliseconds
// since 1970 and 2 bytes of minutes east of UTC; missing bytes count as zero.
#include "check.h"
#include "csv_format.h"

#include <QRegularExpression>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{

using namespace hydravelon;

template <typename T> T Take(const std::uint8_t*& data, std::size_t& size)
{
    T value {};
    const std::size_t taken = std::min(size, sizeof value);
    std::memcpy(&value, data, taken);
    data += taken;
    size -= taken;
    return value;
}

void CheckNumber(const QByteArray& field, double value, CsvConvention convention)
{
    if (!std::isfinite(value))
        return; // a reading the tick shows is always finite; only the fields count then
    FUZZ_CHECK(!field.contains(convention.fieldSeparator),
        u"a separator in " + QString::fromLatin1(field));
    QByteArray text = field;
    text.replace(convention.decimalSeparator, '.');
    FUZZ_CHECK(text.count('.') <= 1 && !text.contains(',') && !text.contains(';'),
        u"not a number: " + QString::fromLatin1(field));
    FUZZ_CHECK(std::strtod(text.constData(), nullptr) == value,
        QString::fromLatin1(field) + u" does not read back as " + QString::number(value, 'g', 17));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto flags = Take<std::uint8_t>(data, size);
    const CsvConvention convention
        = (flags & 1) != 0 ? CsvConvention { ';', ',' } : CsvConvention { ',', '.' };
    StampedReading stamped;
    stamped.reading.frequency = Take<double>(data, size);
    const auto flow = Take<double>(data, size);
    if ((flags & 2) != 0)
        stamped.reading.flow = flow;
    stamped.reading.constant = Take<double>(data, size);
    const auto volume = Take<double>(data, size);
    // Times from 1970 to 9999, offsets within a day.
    const auto since1970 = Take<std::uint64_t>(data, size) % 253'402'300'800'000ULL;
    const auto offsetMinutes = Take<std::int16_t>(data, size) % (24 * 60);
    stamped.wallTime = QDateTime::fromMSecsSinceEpoch(
        static_cast<qint64>(since1970), Qt::OffsetFromUTC, offsetMinutes * 60);

    const QByteArray line = CsvLine(stamped, volume, convention);
    FUZZ_CHECK(line.endsWith("\r\n") && line.count('\r') == 1 && line.count('\n') == 1,
        u"not one line: " + QString::fromLatin1(line));
    const QByteArrayList fields = line.chopped(2).split(convention.fieldSeparator);
    const QByteArrayList header = CsvHeader(convention).chopped(2).split(convention.fieldSeparator);
    FUZZ_CHECK(
        fields.size() == header.size(), u"wrong number of fields: " + QString::fromLatin1(line));

    static const QRegularExpression time(
        QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$)"));
    FUZZ_CHECK(time.match(QString::fromLatin1(fields[0])).hasMatch(),
        u"time " + QString::fromLatin1(fields[0]));
    CheckNumber(fields[1], stamped.reading.frequency, convention);
    if (stamped.reading.flow)
        CheckNumber(fields[2], *stamped.reading.flow, convention);
    else
        FUZZ_CHECK(fields[2].isEmpty(), u"a flow that is none: " + QString::fromLatin1(fields[2]));
    CheckNumber(fields[3], stamped.reading.constant, convention);
    CheckNumber(fields[4], volume, convention);

    // A recording killed in the middle of this line may leave any start of it. A start without
    // all the fields is cut off by the next recording; one with all of them, up to the whole
    // line without its end, stays as it is.
    FUZZ_CHECK(CsvConventionOfHeader(CsvHeader(convention).chopped(2)) == convention,
        u"the header does not tell its own convention"_qs);
    const bool finite = std::isfinite(stamped.reading.frequency) && std::isfinite(flow)
        && std::isfinite(stamped.reading.constant) && std::isfinite(volume);
    if (!finite)
        return 0;
    for (qsizetype length = 1; length < line.size(); ++length) {
        const QByteArray start = line.left(length);
        const bool allFields = start.count(convention.fieldSeparator) == fields.size() - 1;
        FUZZ_CHECK(IsCutCsvLine(start, convention) == !allFields,
            (allFields ? u"a line with all its fields taken for a cut one: "_qs
                       : u"a cut line not taken for one: "_qs)
                + QString::fromLatin1(start));
    }
    return 0;
}
