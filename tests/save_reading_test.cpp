// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_rs232.h"
#include "meter_session.h"
#include "save_reading.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hydravelon
{
namespace
{

using testing::FakeRS232;

// Each test saves in a fresh working directory of its own.
class SaveReadingTest : public ::testing::Test
{
protected:
    SaveReadingTest()
    {
        // The log is saved under the relative name HYDRAVELON.TXT, so every save and every bare
        // file name in these tests lands in the temporary folder.
        QDir::setCurrent(workDir.path());
        // The read-outs as the window shows the session's readings: a stop leaves a blank.
        QObject::connect(&session, &MeterSession::readOutsChanged,
            [this](const std::optional<Reading>& reading) {
                // With no reading each read-out becomes a single blank, which is why a record made
                // after a stop has one more space around each field than a start-up record.
                shown.frequency = reading ? FrequencyReadOut(reading->frequency) : u" "_qs;
                shown.flow = reading ? FlowReadOut(reading->flow, QLocale::c()) : u" "_qs;
            });
    }
    // The working directory is put back so that later tests do not write into a folder that is
    // being deleted.
    ~SaveReadingTest() override { QDir::setCurrent(previousDir); }

    // The save as the window makes it: the constant as typed, the texts as shown after the
    // save's tick.
    SaveOutcome Save()
    {
        // The constant is taken from its text on each save, as typed, before the save's own tick
        // reads the line.
        session.SetConstant(ConstantOf(shown.constant));
        // The texts come from a callable rather than a copy, so the record holds the read-outs as
        // the tick has just updated them.
        return session.Save([this] { return shown; });
    }
    QByteArray Log() const
    {
        // A missing or unreadable log gives a marker that no expected record can equal.
        QFile file(workDir.filePath(QStringLiteral("HYDRAVELON.TXT")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }

    // Members are built in declaration order, so this captures the directory that was current
    // before the constructor body changes it.
    QString previousDir = QDir::currentPath();
    QTemporaryDir workDir;
    QTime now { 14, 5, 9 };
    // Only the FIFO-with-reader case opens this; minus one means there is no descriptor to check
    // or close.
    int reader = -1;
    FakeRS232 line;
    // The clock always answers with `now`, so every record carries 14:05:09 unless a test changes
    // `now`.
    MeterSession session { line, QLocale::c(),
        SessionClocks { .timeOfDay = [this] { return now; } } };
    ReadOutTexts shown;
};

TEST_F(SaveReadingTest, AppendsTheReadingAsOneWindows1250Line)
{
    session.Start();
    shown.constant = QStringLiteral("7.5");
    line.Send("57");
    // The line gets 57, and the 7.6 in the expected record agrees with 57 / 7.5.
    ASSERT_TRUE(Save().saved);
    const QByteArray expected(" cas odectu : 14:05:09 frekvence  57 Hz  pr\xF9tok v litrech 7.6"
                              " konstanta 7.5\r\n");
    // The length is checked on its own so that a difference in spacing shows up as a count and not
    // only as a byte mismatch.
    EXPECT_EQ(expected.size(), 77);
    EXPECT_EQ(Log(), expected);
    // The bytes went into the record; the next tick finds nothing new.
    EXPECT_EQ(line.Waiting(), 0U);
    // With the recorded calls cleared, the second save shows that one tick reads port 1 exactly
    // once.
    line.calls.clear();
    ASSERT_TRUE(Save().saved);
    EXPECT_EQ(line.ReadPorts(), std::vector<int> { 1 });
    EXPECT_EQ(Log(), expected + expected);
}

TEST_F(SaveReadingTest, CopiesTheTextsAsTheyStand)
{
    // Each case sets the three texts directly and expects them verbatim between the fixed labels,
    // whatever they hold: empty, blank, comma decimals, characters beyond the code page or pasted
    // line breaks.
    const struct {
        const char* what;
        const char16_t* text1;
        const char16_t* text2;
        const char16_t* text3;
        QByteArray line;
    } cases[] = {
        { "at start-up", u"", u"", u"",
            " cas odectu : 14:05:09 frekvence   pr\xF9tok v litrech  konstanta \r\n" },
        { "after a stop", u" ", u" ", u"8",
            " cas odectu : 14:05:09 frekvence    pr\xF9tok v litrech   konstanta 8\r\n" },
        { "a constant with a comma, a Czech flow", u" 57 Hz", u"8,14286", u"7,5",
            " cas odectu : 14:05:09 frekvence  57 Hz  pr\xF9tok v litrech 8,14286 konstanta "
            "7,5\r\n" },
        { "typed by hand, with characters beyond the code page", u"Žluťoučký", u"€ 5 漢", u" 1 ",
            " cas odectu : 14:05:09 frekvence \x8Elu\x9Dou\xE8k\xFD  pr\xF9tok v litrech \x80 5 ? "
            "konstanta  1 \r\n" },
        { "line breaks pasted into the fields", u" 57 Hz\r\n", u"7,6\n", u"7.5\r\nX\ty",
            " cas odectu : 14:05:09 frekvence  57 Hz    pr\xF9tok v litrech 7,6  konstanta 7.5  "
            "X\ty\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from no log, so the file holds just the one record.
        QFile::remove(QStringLiteral("HYDRAVELON.TXT"));
        shown.frequency = QString::fromUtf16(c.text1);
        shown.flow = QString::fromUtf16(c.text2);
        shown.constant = QString::fromUtf16(c.text3);
        EXPECT_TRUE(Save().saved);
        EXPECT_EQ(Log(), c.line);
    }
}

TEST_F(SaveReadingTest, AStartUpLineHas65Bytes)
{
    // With three empty fields nothing but the labels, time, spaces and CR LF is written, and that
    // comes to 65 bytes.
    ASSERT_TRUE(Save().saved);
    EXPECT_EQ(Log().size(), 65);
}

TEST_F(SaveReadingTest, AfterAStopEachReadOutGivesOneBlank)
{
    // Stopping clears the reading, and the handler turns each read-out into one blank.
    session.Stop();
    ASSERT_TRUE(Save().saved);
    EXPECT_EQ(Log(),
        QByteArray(" cas odectu : 14:05:09 frekvence    pr\xF9tok v litrech   konstanta \r\n"));
}

TEST_F(SaveReadingTest, AppendsToWhatTheFileHoldsAndNeverChangesIt)
{
    {
        QFile file(QStringLiteral("HYDRAVELON.TXT"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The old text ends without a line end, and the save must add one before its own record
        // rather than join the two.
        file.write("older line\r\nno line end");
    }
    shown.frequency = QStringLiteral(" 1 Hz");
    ASSERT_TRUE(Save().saved);
    // The milliseconds differ, yet both records show 14:05:09, so only whole seconds reach the
    // log.
    now = QTime(14, 5, 9, 500);
    ASSERT_TRUE(Save().saved);
    const QByteArray record(
        " cas odectu : 14:05:09 frekvence  1 Hz  pr\xF9tok v litrech  konstanta \r\n");
    EXPECT_EQ(Log(), "older line\r\nno line end\r\n" + record + record);
}

// What the log ends with, and what a save makes of it: the user's bytes all stay, and only the
// start of a line of ours that a kill cut before its last field goes.
TEST_F(SaveReadingTest, GoesOnAfterEveryKindOfEndingWithoutLosingALine)
{
    const QByteArray record(
        " cas odectu : 14:05:09 frekvence  1 Hz  pr\xF9tok v litrech  konstanta \r\n");
    const QByteArray whole(" cas odectu : 14:05:08 frekvence  57 Hz  pr\xF9tok v litrech 7,6"
                           " konstanta 7.5");
    // Older lines that end `last` where a page of the file ends, the only place where a kill can
    // stop a write.
    const auto onPageEnd = [](const QByteArray& last) -> QByteArray {
        // The padding length makes the whole content exactly 4096 bytes: for "notes" it is 4096 -
        // 5 - 2 = 4089 'n' bytes, then CR LF, then the five bytes.
        return QByteArray(4096 - last.size() - 2, 'n') + "\r\n" + last;
    };
    // Only a line that starts the way our records start and stops short is dropped. A whole line
    // of ours that lacks a line end is kept and finished, and so is all foreign text. A constant
    // cut short counts as cut only when the line ends on a page boundary.
    const struct {
        const char* what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        { "an empty file", "", record },
        { "a whole line with its end", whole + "\r\n", whole + "\r\n" + record },
        { "a whole line of ours without CR LF, as an editor leaves it", whole,
            whole + "\r\n" + record },
        { "a whole line of ours without its LF", whole + "\r", whole + "\r\n" + record },
        { "a line of ours with an empty constant, without CR LF", record.chopped(2),
            record.chopped(2) + "\r\n" + record },
        { "ours, cut within the time", "older line\r\n cas odectu : 14:0",
            "older line\r\n" + record },
        { "ours, cut within the first words", " cas o", record },
        { "ours, cut before the constant", whole.left(whole.indexOf("konstanta") + 5), record },
        { "ours, cut within the last field's label",
            whole + "\r\n" + whole.left(whole.indexOf(" konstanta ") + 10),
            whole + "\r\n" + record },
        { "ours, cut within the constant where a page ends", onPageEnd(whole.chopped(2)),
            onPageEnd(whole.chopped(2)).chopped(whole.size() - 2) + record },
        { "ours, whole but for its LF where a page ends", onPageEnd(whole + "\r"),
            onPageEnd(whole + "\r") + "\n" + record },
        { "foreign text where a page ends", onPageEnd("notes"),
            onPageEnd("notes") + "\r\n" + record },
        { "foreign text", "older line\r\nno line end", "older line\r\nno line end\r\n" + record },
        { "foreign text ending in CR", "notes\r", "notes\r\n" + record },
        { "foreign text with a Unix line end", "notes\n", "notes\n" + record },
        { "a line like ours with a letter in the time", " cas odectu : 1x:0",
            " cas odectu : 1x:0\r\n" + record },
        { "a foreign header and a row", "Datum;Hodnota\r\n1;2",
            "Datum;Hodnota\r\n1;2\r\n" + record },
        { "a CSV header of ours", "time,frequency_Hz,flow,constant,volume_L",
            "time,frequency_Hz,flow,constant,volume_L\r\n" + record },
        { "the other locale's CSV header and a cut CSV row",
            "time;frequency_Hz;flow;constant;volume_L\r\n2026-12-11T10:00:01.000+01:00;5",
            "time;frequency_Hz;flow;constant;volume_L\r\n2026-12-11T10:00:01.000+01:00;5\r\n"
                + record },
        { "a last line longer than what is read of the end", QByteArray(70'000, ' '),
            QByteArray(70'000, ' ') + "\r\n" + record },
    };
    shown.frequency = QStringLiteral(" 1 Hz");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            QFile file(QStringLiteral("HYDRAVELON.TXT"));
            // Truncating gives each case exactly its `before` bytes, without the previous case's
            // records.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(c.before);
        }
        ASSERT_TRUE(Save().saved);
        EXPECT_EQ(Log(), c.after);
        // The line end goes in once.
        ASSERT_TRUE(Save().saved);
        // The second save appends just one more record, so the line end or the cut removal from
        // the first save is not repeated.
        EXPECT_EQ(Log(), c.after + record);
    }
}

// Another copy of the program in the middle of its save: it holds the turn on the log.
TEST_F(SaveReadingTest, WhileAnotherCopyHoldsItsTurnASaveWritesButCutsNothing)
{
    const QByteArray cut(" cas odectu : 14:0");
    const QByteArray record(
        " cas odectu : 14:05:09 frekvence  1 Hz  pr\xF9tok v litrech  konstanta \r\n");
    shown.frequency = QStringLiteral(" 1 Hz");
    {
        QFile file(QStringLiteral("HYDRAVELON.TXT"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(cut);
    }
    QProcess holder;
    // The holder's program path is fixed by the build; it is given the log's absolute path because
    // it does not share this working directory.
    holder.start(
        QStringLiteral(HYDRAVELON_TURN_HOLDER), { workDir.filePath(u"HYDRAVELON.TXT"_qs) });
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    // The save must not start until the holder reports that it holds the turn.
    ASSERT_EQ(holder.readLine(), "holding\n");

    // What looks cut may be the holder's line on its way: it stays, and the save's line goes
    // after it, whole.
    ASSERT_TRUE(Save().saved);
    // While another copy holds the turn, the cut-looking text is left in place and only a CR LF is
    // added in front of the new record.
    EXPECT_EQ(Log(), cut + "\r\n" + record);

    // The holder is waited for after its input is closed, and its exit code shows that it finished
    // without error.
    holder.closeWriteChannel();
    ASSERT_TRUE(holder.waitForFinished(20000));
    EXPECT_EQ(holder.exitCode(), 0);
    // The turn is free again, and a save takes it.
    {
        QFile file(QStringLiteral("HYDRAVELON.TXT"));
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(cut);
    }
    ASSERT_TRUE(Save().saved);
    // With the turn free, the second appended cut is dropped, so the log ends with two whole
    // records.
    EXPECT_EQ(Log(), cut + "\r\n" + record + record);
}

TEST_F(SaveReadingTest, AFailedSaveIsReportedAndTheNextOneWritesOnceTheCauseIsGone)
{
    // A folder of the log's name stops root as well as anyone.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("HYDRAVELON.TXT")));
    session.Start();
    shown.constant = QStringLiteral("7.5");
    line.Send("57");
    const SaveOutcome failed = Save();
    EXPECT_FALSE(failed.saved);
    EXPECT_FALSE(failed.reason.isEmpty());
    // The read-out was updated by the tick even though the write failed.
    EXPECT_EQ(shown.frequency, u" 57 Hz"); // the tick ran all the same

    ASSERT_TRUE(QDir().rmdir(QStringLiteral("HYDRAVELON.TXT")));
    EXPECT_TRUE(Save().saved);
    // After the folder is gone, the log holds one line only, so the failed save left nothing to be
    // written later.
    EXPECT_EQ(Log().count('\n'), 1);
}

TEST_F(SaveReadingTest, AFullDiskIsReportedAndLeavesNoHalfLine)
{
    {
        QFile file(QStringLiteral("HYDRAVELON.TXT"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("older line\r\n");
    }
    // A file size limit stands in for a full disk: the write stops part way through the line.
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // SIGXFSZ would otherwise end the process when the write passes the limit; ignored, the write
    // fails and returns an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous;
    // "older line\r\n" is 12 bytes, so only 20 of the record's bytes fit under the limit.
    limit.rlim_cur = 12 + 20;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    const SaveOutcome failed = Save();
    // The limit and the handler are restored before any assertion, so a failure here does not
    // leave later tests limited.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(failed.saved);
    EXPECT_FALSE(failed.reason.isEmpty());
    // The 20 bytes that did fit are gone again, and the log ends where it ended before the save.
    EXPECT_EQ(Log(), "older line\r\n");
}

TEST_F(SaveReadingTest, ALogThatIsNoRegularFileFailsAtOnceAndALinkToOneIsWritten)
{
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        { "a FIFO nobody reads", [] { ASSERT_EQ(mkfifo("HYDRAVELON.TXT", 0600), 0); } },
        { "a FIFO with a reader",
            [this] {
                ASSERT_EQ(mkfifo("HYDRAVELON.TXT", 0600), 0);
                // Opening the read end without blocking keeps this open from waiting for a writer,
                // and gives the save's open a reader to find.
                reader = ::open("HYDRAVELON.TXT", O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
            } },
        { "a link to a device",
            [] { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), u"HYDRAVELON.TXT"_qs)); } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(QStringLiteral("HYDRAVELON.TXT"));
        c.make();
        QElapsedTimer timer;
        timer.start();
        const SaveOutcome failed = Save();
        EXPECT_LT(timer.elapsed(), 5000); // it came back, which a blocking open would not
        EXPECT_FALSE(failed.saved);
        EXPECT_FALSE(failed.reason.isEmpty());
        if (reader >= 0) {
            char byte = 0;
            // With O_NONBLOCK an empty pipe reads 0 or fails with -1, so either result shows that
            // no byte was written.
            EXPECT_LE(::read(reader, &byte, 1), 0); // nothing went down the pipe
            ::close(reader);
            reader = -1;
        }
    }

    QFile::remove(QStringLiteral("HYDRAVELON.TXT"));
    // The link's target does not exist yet, so the save has to create real.log through it.
    ASSERT_TRUE(QFile::link(QStringLiteral("real.log"), QStringLiteral("HYDRAVELON.TXT")));
    ASSERT_TRUE(Save().saved);
    QFile real(QStringLiteral("real.log"));
    ASSERT_TRUE(real.open(QIODevice::ReadOnly));
    // 65 bytes is one start-up record, written into the target of the link.
    EXPECT_EQ(real.readAll().size(), 65);
}

} // namespace
} // namespace hydravelon
