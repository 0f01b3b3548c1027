// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "recording_file.h"

#include "recording_file_system.h"

#include <QDateTime>
#include <QFile>
#include <QIODevice>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string_view>

namespace hydravelon
{

namespace
{

// Big enough that a day's recording is read in a few dozen pieces, small enough that a piece
// costs next to nothing beside the readings' columns.
constexpr qint64 kPieceBytes = qint64 { 1 } << 20;
constexpr int kFields = 5;
constexpr qsizetype kQuotedLength = 60;
// Far longer than any line CsvLine() writes: a file with a longer one is not read to its end in
// search of a line end.
constexpr qsizetype kLongestLine = 4096;
// About a millisecond's reading.
constexpr std::size_t kLinesBetweenLooks = 4096;

struct WallTime {
    qint64 millisecondsUtc = 0;
    int offsetSeconds = 0;
};

// The day number of a date of the proleptic Gregorian calendar, 0 for 1970-01-01.
qint64 DaysFromCivil(qint64 year, unsigned month, unsigned day)
{
    year -= month <= 2 ? 1 : 0;
    const qint64 era = (year >= 0 ? year : year - 399) / 400;
    const qint64 yearOfEra = year - era * 400;
    const qint64 dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5 + day - 1;
    const qint64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

unsigned DaysInMonth(int year, unsigned month)
{
    static constexpr std::array<unsigned, 12> kDays { 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30,
        31 };
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : kDays[month - 1];
}

// IsoTimeWithOffset()'s form, "2026-12-12T14:05:09.123+01:00", read by hand: exactly that form
// and nothing QDateTime would also take, and cheaply, as a day's recording has a million.
std::optional<WallTime> ParseTime(std::string_view text)
{
    static constexpr std::string_view kForm = "0000-00-00T00:00:00.000+00:00";
    if (text.size() != kForm.size())
        return std::nullopt;
    for (std::size_t i = 0; i < kForm.size(); ++i) {
        const char c = text[i];
        const bool fits = kForm[i] == '0' ? c >= '0' && c <= '9'
            : kForm[i] == '+'             ? c == '+' || c == '-'
                                          : c == kForm[i];
        if (!fits)
            return std::nullopt;
    }
    const auto number = [text](std::size_t at, std::size_t digits) {
        int value = 0;
        for (std::size_t i = at; i < at + digits; ++i)
            value = value * 10 + (text[i] - '0');
        return value;
    };
    const int year = number(0, 4);
    const int month = number(5, 2);
    const int day = number(8, 2);
    const int hour = number(11, 2);
    const int minute = number(14, 2);
    const int second = number(17, 2);
    const int offsetHours = number(24, 2);
    const int offsetMinutes = number(27, 2);
    if (month < 1 || month > 12 || day < 1 || unsigned(day) > DaysInMonth(year, unsigned(month))
        || hour > 23 || minute > 59 || second > 59 || offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    const int offsetSeconds
        = (text[23] == '-' ? -1 : 1) * (offsetHours * 3600 + offsetMinutes * 60);
    const qint64 localSeconds = DaysFromCivil(year, unsigned(month), unsigned(day)) * 86400
        + qint64 { hour } * 3600 + qint64 { minute } * 60 + second;
    return WallTime { (localSeconds - offsetSeconds) * 1000 + number(20, 3), offsetSeconds };
}

// CsvNumber()'s digits with the convention's decimal separator, and nothing else.
std::optional<double> ParseNumber(std::string_view text, char decimalSeparator)
{
    std::array<char, 64> digits {};
    if (text.empty() || text.size() > digits.size())
        return std::nullopt;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' && decimalSeparator != '.')
            return std::nullopt;
        digits[i] = c == decimalSeparator ? '.' : c;
    }
    double value = 0;
    const char* end = digits.data() + text.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

struct Row {
    WallTime time;
    Reading reading;
    double volumeLitres = 0;
};

const char* const kFieldNames[kFields] = { "time", "frequency_Hz", "flow", "constant", "volume_L" };

// One line without its line end, or why it is not one of CsvLine()'s.
std::variant<Row, QString> ParseRow(std::string_view line, CsvConvention convention)
{
    std::array<std::string_view, kFields> fields;
    std::size_t count = 0;
    for (std::size_t from = 0;; ++count) {
        const std::size_t at = line.find(convention.fieldSeparator, from);
        if (count < fields.size())
            fields[count] = line.substr(from, at == std::string_view::npos ? at : at - from);
        if (at == std::string_view::npos) {
            ++count;
            break;
        }
        from = at + 1;
    }
    if (count != fields.size())
        return QString(
            u"počet polí je " + QString::number(count) + u" místo " + QString::number(kFields));
    Row row;
    const auto time = ParseTime(fields[0]);
    if (!time)
        return QStringLiteral("čas není ve tvaru 2026-12-12T14:05:09.123+01:00");
    row.time = *time;
    const char decimal = convention.decimalSeparator;
    const auto notANumber = [](int field) -> QString {
        return u"pole " + QLatin1StringView(kFieldNames[field]) + u" není číslo";
    };
    const auto frequency = ParseNumber(fields[1], decimal);
    if (!frequency)
        return notANumber(1);
    row.reading.frequency = *frequency;
    // A reading without a flow has an empty flow field.
    if (!fields[2].empty()) {
        row.reading.flow = ParseNumber(fields[2], decimal);
        if (!row.reading.flow)
            return notANumber(2);
    }
    const auto constant = ParseNumber(fields[3], decimal);
    if (!constant)
        return notANumber(3);
    row.reading.constant = *constant;
    const auto volume = ParseNumber(fields[4], decimal);
    if (!volume)
        return notANumber(4);
    row.volumeLitres = *volume;
    return row;
}

// Why a row that has the form of CsvLine()'s holds what no measurement has, if it does:
// `previousTime` is the time of the reading kept before it.
std::optional<QString> Implausible(const Row& row, std::optional<qint64> previousTime)
{
    const std::optional<double> values[]
        = { row.reading.frequency, row.reading.flow, row.reading.constant, row.volumeLitres };
    for (int field = 1; field < kFields; ++field) {
        const std::optional<double>& value = values[field - 1];
        if (!value)
            continue;
        const QLatin1StringView name(kFieldNames[field]);
        if (!std::isfinite(*value))
            return u"pole " + name + u" není konečné číslo";
        if (std::fabs(*value) >= kLargestRecordedValue)
            return u"pole " + name + u" není menší než 10¹⁵";
    }
    const qint64 time = row.time.millisecondsUtc;
    if (time < kEarliestRecordingTime || time >= kLatestRecordingTime)
        return QStringLiteral("čas není mezi roky 1970 a 2199");
    if (previousTime && time < *previousTime)
        return QStringLiteral("čas je dřívější než u předchozího odečtu");
    return std::nullopt;
}

QString Quoted(std::string_view line)
{
    QString text = QString::fromUtf8(line.data(), qsizetype(line.size()));
    if (text.size() > kQuotedLength)
        text = text.left(kQuotedLength) + u'…';
    return u"„" + text + u"“";
}

QString HeaderExpected()
{
    return QStringLiteral("záznam měření začíná záhlavím time;frequency_Hz;flow;constant;volume_L "
                          "nebo time,frequency_Hz,flow,constant,volume_L");
}

// Takes the lines of a recording one at a time, in order.
class RowReader
{
public:
    // Returns a refusal when the line does not fit.
    // `ended`: the line ended with LF; one that lacks only the LF of its CR LF is whole too.
    std::optional<QString> Take(std::string_view line, bool ended)
    {
        ++m_lineNumber;
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
            ended = true;
        }
        if (m_lineNumber == 1) {
            const auto convention
                = CsvConventionOfHeader(QByteArray(line.data(), qsizetype(line.size())));
            if (!convention)
                return u"Soubor není záznam měření: řádek 1 " + Quoted(line)
                    + u" není záhlaví záznamu; " + HeaderExpected() + u'.';
            m_recording.convention = *convention;
            return std::nullopt;
        }
        // The writer writes each line with its CR LF at once; a last line without them is what
        // a recording killed in the middle of a write leaves, which may be cut anywhere, even
        // inside its last number.
        if (!ended) {
            m_recording.tornLine = m_lineNumber;
            return std::nullopt;
        }
        auto parsed = ParseRow(line, m_recording.convention);
        if (const auto* why = std::get_if<QString>(&parsed)) {
            return u"Soubor není záznam měření: řádek " + QString::number(m_lineNumber) + u' '
                + Quoted(line) + u" neodpovídá záznamu (" + *why + u").";
        }
        const Row& row = std::get<Row>(parsed);
        if (auto why = Implausible(row, m_previousTime)) {
            if (m_recording.leftOutLines++ == 0) {
                m_recording.firstLeftOutLine = m_lineNumber;
                m_recording.firstLeftOutReason = u"řádek " + QString::number(m_lineNumber) + u' '
                    + Quoted(line) + u" (" + *std::move(why) + u')';
            }
            return std::nullopt;
        }
        m_previousTime = row.time.millisecondsUtc;
        const MonotonicTime time = std::chrono::milliseconds(row.time.millisecondsUtc);
        ReadingColumns& readings = m_recording.readings;
        readings.Append(time, row.reading.frequency, row.reading.flow);
        m_tally.Add(row.reading,
            QDateTime::fromMSecsSinceEpoch(
                row.time.millisecondsUtc, Qt::OffsetFromUTC, row.time.offsetSeconds),
            readings.TimeAt(readings.Size() - 1));
        m_recording.volumeLitres = row.volumeLitres;
        return std::nullopt;
    }

    QString TooLong() const
    {
        return u"Soubor není záznam měření: řádek " + QString::number(m_lineNumber + 1)
            + u" je delší než " + QString::number(kLongestLine) + u" bajtů.";
    }

    std::optional<QString> End()
    {
        if (m_lineNumber == 0)
            return u"Soubor je prázdný: " + HeaderExpected() + u'.';
        m_recording.figures = m_tally.Figures();
        return std::nullopt;
    }

    Recording Result() { return std::move(m_recording); }

private:
    std::size_t m_lineNumber = 0;
    std::optional<qint64> m_previousTime;
    Recording m_recording;
    FiguresTally m_tally;
};

} // namespace

RecordingRead ReadRecording(QIODevice& device, const ReadingWatch& watch)
{
    const auto cancelled
        = [&watch] { return watch.cancelled && watch.cancelled->load(std::memory_order_relaxed); };
    RowReader rows;
    QByteArray buffer;
    qint64 bytesRead = 0;
    bool atEnd = false;
    while (!atEnd) {
        if (cancelled())
            return RecordingCancelled {};
        // What is left of the last piece's last line goes first.
        const qsizetype kept = buffer.size();
        buffer.resize(kept + kPieceBytes);
        const qint64 got = device.read(buffer.data() + kept, kPieceBytes);
        if (got < 0)
            return RecordingRefusal { u"Soubor nejde přečíst: " + device.errorString() };
        buffer.resize(kept + got);
        atEnd = got == 0;
        bytesRead += got;

        const std::string_view text(buffer.constData(), std::size_t(buffer.size()));
        std::size_t from = 0;
        std::size_t lines = 0;
        for (std::size_t end; (end = text.find('\n', from)) != std::string_view::npos;
             from = end + 1) {
            // A piece holds tens of thousands of lines: a cancel is looked at among them too.
            if (++lines % kLinesBetweenLooks == 0 && cancelled())
                return RecordingCancelled {};
            if (auto refused = rows.Take(text.substr(from, end - from), true))
                return RecordingRefusal { *std::move(refused) };
        }
        if (atEnd && from < text.size()) {
            if (auto refused = rows.Take(text.substr(from), false))
                return RecordingRefusal { *std::move(refused) };
            from = text.size();
        }
        buffer.remove(0, qsizetype(from));
        if (buffer.size() > kLongestLine)
            return RecordingRefusal { rows.TooLong() };
        if (watch.progress)
            watch.progress(bytesRead);
    }
    if (auto refused = rows.End())
        return RecordingRefusal { *std::move(refused) };
    return rows.Result();
}

RecordingRead ReadRecordingFile(const QString& path, const ReadingWatch& watch)
{
    QFile file;
    if (auto why = system::OpenRegularFile(path, file))
        return RecordingRefusal { *std::move(why) };
    return ReadRecording(file, watch);
}

} // namespace hydravelon
