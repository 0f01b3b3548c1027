// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "conversions.h"
#include "save_reading.h"
#include "test_seed.h"
#include "wait_for.h"

#include <QByteArrayList>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <csignal>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{

// A saving or recording process, killed by the test.
class SavingProcess
{
public:
    SavingProcess(const QString& folder, const QString& label)
    {
        m_process.start(QStringLiteral(HYDRAVELON_SAVE_LOOP), { folder, label });
    }
    explicit SavingProcess(const QString& csvFile)
    {
        m_process.start(QStringLiteral(HYDRAVELON_RECORD_LOOP), { csvFile });
    }
    ~SavingProcess() { Kill(); }
    SavingProcess(const SavingProcess&) = delete;
    SavingProcess& operator=(const SavingProcess&) = delete;

    bool WaitUntilSaving()
    {
        hydravelon::testing::WaitFor([this] { return m_process.canReadLine(); });
        return m_process.readLine() == "ready\n";
    }
    void Kill()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(m_process.processId()), SIGKILL);
        m_process.waitForFinished(20000);
    }

private:
    QProcess m_process;
};

// Every line of the log is whole and in the exact format, and the file ends with a line end.
void ExpectOnlyWholeLines(const QByteArray& log, const QByteArray& labels)
{
    ASSERT_TRUE(log.endsWith("\r\n"));
    const QRegularExpression record(u"^ cas odectu : \\d\\d:\\d\\d:\\d\\d frekvence  \\d+ Hz  "
                                    u"pr\u00F9tok v litrech ["
        + QString::fromLatin1(labels)
        + u"] "
          u"konstanta 7\\.5$");
    QByteArrayList lines = log.split('\n');
    lines.removeLast(); // after the last line end
    for (const QByteArray& line : lines) {
        ASSERT_TRUE(line.endsWith('\r')) << line.toStdString();
        ASSERT_TRUE(record.match(QString::fromLatin1(line.chopped(1))).hasMatch())
            << line.toStdString();
    }
}

QByteArray Log(const QTemporaryDir& folder)
{
    QFile file(folder.filePath(QStringLiteral("HYDRAVELON.TXT")));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(CrashSafety, ASaveKilledAtAnyMomentLeavesOnlyWholeLines)
{
    QTemporaryDir folder;
    // The moments of the kills at random; a failing one runs again with the seed printed.
    std::mt19937_64 random(hydravelon::testing::TestSeed());
    std::uniform_int_distribution<int> delayUs(0, 20000);
    for (int kill = 0; kill < 100; ++kill) {
        SCOPED_TRACE(kill);
        SavingProcess saver(folder.path(), QStringLiteral("A"));
        ASSERT_TRUE(saver.WaitUntilSaving());
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        saver.Kill();
    }
    // The last kill may have left the start of its line, as each kill before it may have; the
    // next save cuts that off, as the saves after those did.
    const QString previousDir = QDir::currentPath();
    QDir::setCurrent(folder.path());
    const hydravelon::ReadOutTexts shown { QStringLiteral(" 1 Hz"), QStringLiteral("A"),
        QStringLiteral("7.5") };
    const bool saved = hydravelon::SaveLogLine(
        hydravelon::LogLine(hydravelon::TimeOfDayText(QTime::currentTime()), shown))
                           .saved;
    QDir::setCurrent(previousDir);
    ASSERT_TRUE(saved);
    const QByteArray log = Log(folder);
    EXPECT_GE(log.count('\n'), 101);
    ExpectOnlyWholeLines(log, "A");
}

TEST(CrashSafety, TwoProgramsSavingAtOnceNeverTearALine)
{
    QTemporaryDir folder;
    SavingProcess first(folder.path(), QStringLiteral("A"));
    SavingProcess second(folder.path(), QStringLiteral("B"));
    ASSERT_TRUE(first.WaitUntilSaving());
    ASSERT_TRUE(second.WaitUntilSaving());
    // Both go on until each wrote over a hundred lines, as long as a busy machine takes.
    EXPECT_TRUE(hydravelon::testing::WaitFor(
        [&] {
            const QByteArray log = Log(folder);
            return log.count("litrech A") > 100 && log.count("litrech B") > 100;
        },
        60000));
    first.Kill();
    second.Kill();
    const QByteArray log = Log(folder);
    ExpectOnlyWholeLines(log, "AB");
    EXPECT_GT(log.count("litrech A"), 100);
    EXPECT_GT(log.count("litrech B"), 100);
}

TEST(CrashSafety, ARecordingKilledAtAnyMomentLosesAtMostTheReadingBeingWritten)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("record.csv"));
    // The moments of the kills at random; a failing one runs again with the seed printed.
    std::mt19937_64 random(hydravelon::testing::TestSeed());
    std::uniform_int_distribution<int> delayUs(0, 20000);
    const QRegularExpression reading(QStringLiteral(
        R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,(\d+),[\d.]+,7\.5,[\d.e+-]+\r$)"));
    for (int kill = 0; kill < 100; ++kill) {
        SCOPED_TRACE(kill);
        SavingProcess recorder(path);
        ASSERT_TRUE(recorder.WaitUntilSaving());
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        recorder.Kill();

        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArrayList lines = file.readAll().split('\n');
        ASSERT_EQ(lines.takeFirst(), "time,frequency_Hz,flow,constant,volume_L\r");
        // After the last line end, at most the start of the reading the kill cut short.
        const QByteArray cut = lines.takeLast();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9][0-9T:.+,e-]*\r?$|^$"))
                        .match(QString::fromLatin1(cut))
                        .hasMatch())
            << cut.data();
        // Each run goes on after the last whole line of the one before, numbering from 0.
        long expected = 0;
        for (const QByteArray& line : lines) {
            const auto match = reading.match(QString::fromLatin1(line));
            ASSERT_TRUE(match.hasMatch()) << line.toStdString();
            const long number = match.captured(1).toLong();
            EXPECT_TRUE(number == expected || number == 0) << line.toStdString();
            expected = number + 1;
        }
    }
}

// Root opens any FIFO for reading and writing, which never waits, so the open for writing alone
// that could wait for a reader runs only for a user who may write to the FIFO but not read it:
// a copy of the program run as another user tries it.
TEST(CrashSafety, ASaveOrRecordingIntoAFifoOnlyWritableComesBackAtOnce)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run a copy as another user";
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        GTEST_SKIP() << "setpriv is missing";
    // The other user reaches the folder and the programs there, wherever the build is.
    QTemporaryDir folder(u"/tmp/hydravelon-fifo-XXXXXX"_qs);
    ASSERT_TRUE(folder.isValid());
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    const struct {
        const char* what;
        const char* program;
        QString fifo;
        QStringList arguments;
    } cases[] = {
        { "a save", HYDRAVELON_SAVE_LOOP, folder.filePath(u"HYDRAVELON.TXT"_qs),
            { folder.path(), u"A"_qs } },
        { "a recording", HYDRAVELON_RECORD_LOOP, folder.filePath(u"record.csv"_qs),
            { folder.filePath(u"record.csv"_qs) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString program
            = folder.filePath(QFileInfo(QString::fromLocal8Bit(c.program)).fileName());
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(c.program), program));
        const QByteArray fifo = QFile::encodeName(c.fifo);
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);
        ASSERT_EQ(::chmod(fifo.constData(), 0622), 0);
        QProcess copy;
        copy.start(setpriv,
            QStringList {
                u"--reuid=65534"_qs, u"--regid=65534"_qs, u"--clear-groups"_qs, u"--"_qs, program }
                + c.arguments);
        // A copy that waits for a reader never comes back on its own.
        const bool cameBack = copy.waitForFinished(60000);
        if (!cameBack)
            copy.kill();
        EXPECT_TRUE(cameBack);
        copy.waitForFinished(20000);
        EXPECT_EQ(copy.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copy.exitCode(), 1) << copy.readAllStandardError().toStdString(); // it failed
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        ASSERT_GE(reader, 0);
        char byte = 0;
        EXPECT_LE(::read(reader, &byte, 1), 0); // nothing went down the pipe
        ::close(reader);
    }
}

} // namespace
