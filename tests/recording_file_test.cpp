// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "csv_format.h"
#include "measurement_record.h"
#include "recording_file.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace hydravelon
{
namespace
{

using std::chrono::milliseconds;

const QLocale kCzech(QLocale::Czech, QLocale::Czechia);
const QDateTime kStart(QDate(2026, 12, 12), QTime(22, 5, 9, 123), Qt::OffsetFromUTC, 3600);

struct Step {
    qint64 atMilliseconds = 0;
    double frequency = 0;
    std::optional<double> flow;
};

// A night's recording as the program writes it, through the record itself: readings a second
// apart, one without a flow, a gap of 12 s, a second session with its volume from zero.
const std::vector<std::vector<Step>> kSessions {
    { { 0, 57, 7.6 }, { 1000, 57.5, 7.66667 }, { 2001, 58.25, std::nullopt }, { 3000, 56, 7.46667 },
        { 15000, 60.125, 8.01667 }, { 16000, 1e-7, 1e-8 } },
    { { 100000, 12.5, 1.66667 }, { 101000, 13, 1.73333 } },
};

struct Written {
    explicit Written(const QString& file)
        : path(file)
    {
    }
    QString path;
    MeasurementRecord record; // as it was after the last reading
};

void WriteRecording(Written& written, const QLocale& locale)
{
    ASSERT_TRUE(written.record.StartRecording(written.path, locale))
        << written.record.RecordingFailure().toStdString();
    for (const auto& session : kSessions) {
        written.record.BeginSession();
        for (const Step& step : session) {
            written.record.AddReading({ { step.frequency, step.flow, 7.5 },
                kStart.addMSecs(step.atMilliseconds), milliseconds(step.atMilliseconds) });
        }
    }
    written.record.StopRecording();
}

void Append(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

Recording ReadBack(const QString& path)
{
    RecordingRead read = ReadRecordingFile(path);
    if (const auto* refused = std::get_if<RecordingRefusal>(&read))
        ADD_FAILURE() << refused->reason.toStdString();
    if (!std::holds_alternative<Recording>(read))
        return {};
    return std::get<Recording>(std::move(read));
}

class RecordingFileReading : public ::testing::TestWithParam<QLocale>
{
protected:
    QTemporaryDir folder;
    Written written { folder.filePath(QStringLiteral("noc.csv")) };
};

// Every reading reads back as exactly what was recorded, at its time, in either convention; the
// figures are those of the readings, the volume the last line's.
TEST_P(RecordingFileReading, ReadsBackEveryReadingTheRecordWrote)
{
    WriteRecording(written, GetParam());
    const Recording recording = ReadBack(written.path);
    EXPECT_EQ(recording.convention, CsvConventionOf(GetParam()));
    EXPECT_EQ(recording.tornLine, 0U);

    std::vector<Step> all;
    for (const auto& session : kSessions)
        all.insert(all.end(), session.begin(), session.end());
    ASSERT_EQ(recording.readings.Size(), all.size());
    const MonotonicTime first = milliseconds(kStart.toMSecsSinceEpoch());
    for (std::size_t i = 0; i < all.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(recording.readings.TimeAt(i), first + milliseconds(all[i].atMilliseconds));
        EXPECT_EQ(recording.readings.FrequencyAt(i), all[i].frequency);
        if (all[i].flow)
            EXPECT_EQ(recording.readings.FlowAt(i), *all[i].flow);
        else
            EXPECT_TRUE(std::isnan(recording.readings.FlowAt(i)));
    }

    const SessionFigures& figures = recording.figures;
    EXPECT_EQ(figures.readings, all.size());
    EXPECT_EQ(figures.firstTime, kStart);
    EXPECT_EQ(figures.firstTime.offsetFromUtc(), 3600);
    EXPECT_EQ(figures.lastTime, kStart.addMSecs(101000));
    EXPECT_EQ(figures.Duration(), milliseconds(101000));
    ASSERT_TRUE(figures.flow && figures.frequency);
    EXPECT_EQ(figures.flow->minimum, 1e-8);
    EXPECT_EQ(figures.flow->maximum, 8.01667);
    EXPECT_EQ(figures.frequency->maximum, 60.125);
    // The file's volume is the last session's, as the record had it at its end.
    EXPECT_EQ(recording.volumeLitres, written.record.VolumeLitres());
    EXPECT_GT(recording.volumeLitres, 0);
}

// A recording killed in the middle of its last write leaves any start of the line, down to the
// line without its LF: that line is left out and said, the readings before it stay.
TEST_P(RecordingFileReading, LeavesOutATornLastLineAndSaysWhichItIs)
{
    WriteRecording(written, GetParam());
    QFile base(written.path);
    ASSERT_TRUE(base.open(QIODevice::ReadOnly));
    const QByteArray recorded = base.readAll();
    const QByteArray next
        = CsvLine({ { 14, 1.86667, 7.5 }, kStart.addMSecs(102000), milliseconds(102000) }, 0.5,
            CsvConventionOf(GetParam()));
    std::size_t readings = 0;
    for (const auto& session : kSessions)
        readings += session.size();
    const QString path = folder.filePath(QStringLiteral("torn.csv"));
    // Cut anywhere before its CR, including inside its last number ("0,5" cut to "0,").
    for (qsizetype cut = 1; cut < next.size() - 1; ++cut) {
        SCOPED_TRACE(next.left(cut).toStdString());
        QFile::remove(path);
        Append(path, recorded + next.left(cut));
        const Recording recording = ReadBack(path);
        EXPECT_EQ(recording.readings.Size(), readings);
        EXPECT_EQ(recording.tornLine, readings + 2); // after the header and the readings
        EXPECT_EQ(recording.volumeLitres, written.record.VolumeLitres());
    }
    // Only the LF missing: the line is whole.
    QFile::remove(path);
    Append(path, recorded + next.chopped(1));
    const Recording whole = ReadBack(path);
    EXPECT_EQ(whole.readings.Size(), readings + 1);
    EXPECT_EQ(whole.tornLine, 0U);
    EXPECT_EQ(whole.volumeLitres, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Conventions, RecordingFileReading, ::testing::Values(kCzech, QLocale::c()),
    [](const auto& info) {
        return info.index == 0 ? "SemicolonAndDecimalComma" : "CommaAndPoint";
    });

RecordingRead ReadBytes(const QByteArray& bytes, const ReadingWatch& watch = {})
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return ReadRecording(buffer, watch);
}

// Another program's CSV, or one of ours spoilt, is refused whole, naming the first line that does
// not fit and why; an ended line that does not fit is no torn line.
TEST(RecordingFileRefusal, NamesTheFirstLineThatDoesNotFit)
{
    const QByteArray czech("time;frequency_Hz;flow;constant;volume_L\r\n"
                           "2026-12-12T22:05:09.123+01:00;57;7,6;7,5;0\r\n");
    const QByteArray english("time,frequency_Hz,flow,constant,volume_L\r\n"
                             "2026-12-12T22:05:09.123+01:00,57,7.6,7.5,0\r\n");
    const struct {
        const char* name;
        QByteArray bytes;
        const char16_t* says;
    } cases[] = {
        { "empty", "", u"Soubor je prázdný" },
        { "pandas' own header", "time,frequency,flow\n2026,1,2\n",
            u"řádek 1 „time,frequency,flow“ není záhlaví" },
        { "the log of the saves", " cas odectu : 14:05:09 frekvence  57 Hz\r\n", u"řádek 1" },
        { "a header cut short", "time;frequency_Hz;fl", u"řádek 1" },
        { "fields of the other convention",
            czech + "2026-12-12T22:05:10.123+01:00,57,7.6,7.5,0\r\n",
            u"řádek 3 „2026-12-12T22:05:10.123+01:00,57,7.6,7.5,0“ neodpovídá záznamu (počet polí "
            u"je "
            u"1 místo 5)" },
        { "a decimal point among commas",
            czech + "2026-12-12T22:05:10.123+01:00;57.5;7,6;7,5;0\r\n",
            u"řádek 3 „2026-12-12T22:05:10.123+01:00;57.5;7,6;7,5;0“ neodpovídá záznamu (pole "
            u"frequency_Hz není číslo)" },
        { "a time without its offset", english + "2026-12-12T22:05:10.123,57,7.6,7.5,0\r\n",
            u"řádek 3 „2026-12-12T22:05:10.123,57,7.6,7.5,0“ neodpovídá záznamu (čas není ve "
            u"tvaru" },
        { "no such day", english + "2026-02-29T22:05:10.123+01:00,57,7.6,7.5,0\r\n", u"řádek 3" },
        { "a field too many", english + "2026-12-12T22:05:10.123+01:00,57,7.6,7.5,0,1\r\n",
            u"řádek 3 „2026-12-12T22:05:10.123+01:00,57,7.6,7.5,0,1“ neodpovídá záznamu (počet "
            u"polí je 6 místo 5)" },
        { "an empty field too many", czech + "2026-12-12T22:05:10.123+01:00;57;7,6;7,5;0;\r\n",
            u"řádek 3 „2026-12-12T22:05:10.123+01:00;57;7,6;7,5;0;“ neodpovídá záznamu (počet "
            u"polí je 6 místo 5)" },
        { "an empty volume", english + "2026-12-12T22:05:10.123+01:00,57,7.6,7.5,\r\n",
            u"řádek 3 „2026-12-12T22:05:10.123+01:00,57,7.6,7.5,“ neodpovídá záznamu (pole "
            u"volume_L není číslo)" },
        { "an empty line, then readings", english + "\r\n" + english.mid(42),
            u"řádek 3 „“ neodpovídá záznamu (počet polí je 1 místo 5)" },
        { "a spoilt line before the last", english + "x\r\n" + english.mid(42), u"řádek 3 „x“" },
        { "a line without end that never ends", english + QByteArray(3 << 20, 'x'),
            u"řádek 3 je delší než 4096 bajtů" },
    };
    for (const auto& tried : cases) {
        SCOPED_TRACE(tried.name);
        const RecordingRead read = ReadBytes(tried.bytes);
        const auto* refused = std::get_if<RecordingRefusal>(&read);
        ASSERT_NE(refused, nullptr);
        EXPECT_TRUE(refused->reason.contains(QString::fromUtf16(tried.says)))
            << refused->reason.toStdString();
    }
}

// A line of the right form whose values no measurement has is left out, counted and the first
// of them named; the readings around it stay, and the figures are theirs alone.
TEST(RecordingFileImplausible, LeavesOutLinesNoMeasurementHasAndSaysWhich)
{
    const QByteArray header("time,frequency_Hz,flow,constant,volume_L\r\n");
    const QByteArray before("2026-12-12T22:05:09.000+01:00,57,7.6,7.5,0\r\n");
    const QByteArray after("2026-12-12T22:05:10.000+01:00,58,7.7,7.5,0.25\r\n");
    const struct {
        const char* line;
        const char16_t* why; // nothing: the line is a reading
    } cases[] = {
        { "2026-12-12T22:05:09.500+01:00,nan,7.6,7.5,0", u"pole frequency_Hz není konečné číslo" },
        { "2026-12-12T22:05:09.500+01:00,-nan,7.6,7.5,0", u"pole frequency_Hz není konečné číslo" },
        { "2026-12-12T22:05:09.500+01:00,57,inf,7.5,0", u"pole flow není konečné číslo" },
        { "2026-12-12T22:05:09.500+01:00,57,-infinity,7.5,0", u"pole flow není konečné číslo" },
        { "2026-12-12T22:05:09.500+01:00,57,NAN,7.5,0", u"pole flow není konečné číslo" },
        { "2026-12-12T22:05:09.500+01:00,57,7.6,inf,0", u"pole constant není konečné číslo" },
        { "2026-12-12T22:05:09.500+01:00,57,7.6,7.5,1e308", u"pole volume_L není menší než 10¹⁵" },
        { "2026-12-12T22:05:09.500+01:00,1e15,7.6,7.5,0",
            u"pole frequency_Hz není menší než 10¹⁵" },
        { "2026-12-12T22:05:09.500+01:00,57,-1e15,7.5,0", u"pole flow není menší než 10¹⁵" },
        { "2026-12-12T22:05:09.500+01:00,57,7.6,1e300,0", u"pole constant není menší než 10¹⁵" },
        { "2026-12-12T22:05:09.500+01:00,999999999999999.9,-999999999999999,7.5,0", nullptr },
        { "0001-01-01T00:00:00.000+00:00,57,7.6,7.5,0", u"čas není mezi roky 1970 a 2199" },
        { "1969-12-31T23:59:59.999+00:00,57,7.6,7.5,0", u"čas není mezi roky 1970 a 2199" },
        { "1970-01-01T00:59:59.999+01:00,57,7.6,7.5,0", u"čas není mezi roky 1970 a 2199" },
        { "2200-01-01T00:00:00.000+00:00,57,7.6,7.5,0", u"čas není mezi roky 1970 a 2199" },
        { "9999-12-31T23:59:59.999+00:00,57,7.6,7.5,0", u"čas není mezi roky 1970 a 2199" },
        { "2026-12-12T22:05:08.999+01:00,57,7.6,7.5,0",
            u"čas je dřívější než u předchozího odečtu" },
        { "2026-12-12T21:05:08.999+00:00,57,7.6,7.5,0",
            u"čas je dřívější než u předchozího odečtu" },
        // The same moment again, or in another zone, does not go back.
        { "2026-12-12T22:05:09.000+01:00,57,7.6,7.5,0", nullptr },
        { "2026-12-12T21:05:09.000+00:00,57,7.6,7.5,0", nullptr },
    };
    for (const auto& tried : cases) {
        SCOPED_TRACE(tried.line);
        const QByteArray line(tried.line);
        const RecordingRead read = ReadBytes(header + before + line + "\r\n" + after);
        ASSERT_TRUE(std::holds_alternative<Recording>(read));
        const Recording& recording = std::get<Recording>(read);
        const SessionFigures& figures = recording.figures;
        if (!tried.why) {
            EXPECT_EQ(recording.readings.Size(), 3U);
            EXPECT_EQ(recording.leftOutLines, 0U);
            continue;
        }
        EXPECT_EQ(recording.readings.Size(), 2U);
        EXPECT_EQ(recording.leftOutLines, 1U);
        EXPECT_EQ(recording.firstLeftOutLine, 3U);
        EXPECT_EQ(recording.firstLeftOutReason,
            u"řádek 3 „" + QString::fromLatin1(tried.line) + u"“ (" + QString::fromUtf16(tried.why)
                + u')');
        EXPECT_EQ(figures.readings, 2U);
        EXPECT_EQ(figures.Duration(), milliseconds(1000));
        ASSERT_TRUE(figures.frequency && figures.flow);
        EXPECT_EQ(figures.frequency->mean, 57.5);
        EXPECT_EQ(figures.flow->maximum, 7.7);
        EXPECT_EQ(recording.volumeLitres, 0.25);
    }

    // The earliest and the latest moments are taken; of several lines left out, the first is
    // named.
    const RecordingRead several = ReadBytes(header
        + "1970-01-01T00:00:00.000+00:00,1,,0,0\r\n"
          "2026-12-12T22:05:09.000+01:00,nan,,0,0\r\n"
          "2199-12-31T23:59:59.999+00:00,2,,0,0\r\n"
          "2026-12-12T22:05:09.000+01:00,3,,0,0\r\n");
    ASSERT_TRUE(std::holds_alternative<Recording>(several));
    const Recording& recording = std::get<Recording>(several);
    EXPECT_EQ(recording.readings.Size(), 2U);
    EXPECT_EQ(recording.leftOutLines, 2U);
    EXPECT_EQ(recording.firstLeftOutLine, 3U);
    EXPECT_EQ(recording.figures.Duration(),
        milliseconds(QDateTime(QDate(2200, 1, 1), QTime(0, 0), Qt::UTC).toMSecsSinceEpoch() - 1));
}

// Times are read with their offsets: the night the clocks go back reads as the hour it was, and a
// leap day is a day.
TEST(RecordingFileTimes, ReadAsTheMomentsTheyName)
{
    const QByteArray recording("time,frequency_Hz,flow,constant,volume_L\n"
                               "2026-10-25T02:59:59.500+02:00,1,,0,0\n"
                               "2026-10-25T02:00:00.250+01:00,2,,0,0\n"
                               "2028-02-29T12:00:00.000-03:30,3,,0,0\n");
    const RecordingRead read = ReadBytes(recording);
    ASSERT_TRUE(std::holds_alternative<Recording>(read));
    const Recording& readBack = std::get<Recording>(read);
    ASSERT_EQ(readBack.readings.Size(), 3U);
    const auto msecs = [](const char* iso) {
        return milliseconds(
            QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch());
    };
    EXPECT_EQ(readBack.readings.TimeAt(0), msecs("2026-10-25T00:59:59.500Z"));
    EXPECT_EQ(readBack.readings.TimeAt(1) - readBack.readings.TimeAt(0), milliseconds(750));
    EXPECT_EQ(readBack.readings.TimeAt(2), msecs("2028-02-29T15:30:00.000Z"));
    EXPECT_EQ(readBack.figures.lastTime.offsetFromUtc(), -(3 * 3600 + 30 * 60));
    EXPECT_TRUE(std::isnan(readBack.readings.FlowAt(0)));
    EXPECT_FALSE(readBack.figures.flow.has_value());
}

// The reader tells how far it got, to the file's end, and stops when asked to.
TEST(RecordingFileWatch, TellsProgressAndStopsWhenCancelled)
{
    QByteArray recording("time,frequency_Hz,flow,constant,volume_L\r\n");
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(0, Qt::OffsetFromUTC, 0);
    for (int i = 0; i < 60000; ++i)
        recording += CsvLine(
            { { 50, 6.5, 7.5 }, start.addMSecs(100 * i), milliseconds(100 * i) }, i * 0.001, {});
    ASSERT_GT(recording.size(), 2 << 20); // more than one piece

    std::vector<qint64> told;
    std::atomic<bool> cancelled = false;
    const RecordingRead read
        = ReadBytes(recording, { [&told](qint64 bytes) { told.push_back(bytes); }, &cancelled });
    ASSERT_TRUE(std::holds_alternative<Recording>(read));
    EXPECT_EQ(std::get<Recording>(read).readings.Size(), 60000U);
    ASSERT_GE(told.size(), 2U);
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_EQ(told.back(), recording.size());

    told.clear();
    const RecordingRead stopped = ReadBytes(recording,
        { [&](qint64 bytes) {
             told.push_back(bytes);
             cancelled = true;
         },
            &cancelled });
    EXPECT_TRUE(std::holds_alternative<RecordingCancelled>(stopped));
    EXPECT_EQ(told.size(), 1U);
}

// A cancel is looked at among the lines of a piece too, not only between pieces: here the whole
// file comes in one piece, and a cancel during its read stops before the spoilt line near its
// end is ever reached.
TEST(RecordingFileWatch, StopsInsideAPieceWhenCancelled)
{
    // Cancels as soon as the reader has its piece.
    class CancellingBuffer final : public QBuffer
    {
    public:
        explicit CancellingBuffer(std::atomic<bool>& cancelled)
            : m_cancelled(cancelled)
        {
        }

    protected:
        qint64 readData(char* data, qint64 size) override
        {
            m_cancelled = true;
            return QBuffer::readData(data, size);
        }

    private:
        std::atomic<bool>& m_cancelled;
    };

    QByteArray recording("time,frequency_Hz,flow,constant,volume_L\r\n");
    const QDateTime start = QDateTime::fromMSecsSinceEpoch(0, Qt::OffsetFromUTC, 0);
    for (int i = 0; i < 10000; ++i)
        recording += CsvLine(
            { { 50, 6.5, 7.5 }, start.addMSecs(100 * i), milliseconds(100 * i) }, i * 0.001, {});
    recording += "x\r\n";
    ASSERT_LT(recording.size(), 1 << 20); // one piece

    std::atomic<bool> cancelled = false;
    CancellingBuffer buffer(cancelled);
    buffer.setData(recording);
    ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
    const RecordingRead read = ReadRecording(buffer, { {}, &cancelled });
    EXPECT_TRUE(std::holds_alternative<RecordingCancelled>(read));
    // Not cancelled, the same bytes are refused for the spoilt line.
    EXPECT_TRUE(std::holds_alternative<RecordingRefusal>(ReadBytes(recording)));
}

} // namespace
} // namespace hydravelon
