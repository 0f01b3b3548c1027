// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "csv_format.h"
#include "fake_rs232.h"
#include "message_spool.h"
#include "meter_on_port.h"
#include "meter_session.h"
#include "qt_rs232.h"
#include "session_publisher.h"
#include "time_zone_setting.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace hydravelon
{
namespace
{

using testing::FakeRS232;
using Kind = LineFailure::Kind;
using Calls = std::vector<FakeRS232::Call>;
using namespace std::chrono_literals;

using testing::WaitFor;

// What the session told, in the order it told it.
struct Told {
    struct Status {
        QString text;
        QString reason;
        bool operator==(const Status&) const = default;
    };
    std::vector<Status> statuses;
    // The read-outs' texts as the window makes them; a stop leaves a blank in each.
    std::vector<std::pair<QString, QString>> readOuts;
    QString frequency; // what the frequency's read-out shows now
    QString flow;
    std::vector<bool> live;
    std::vector<StampedReading> readings;

    void Listen(MeterSession& session)
    {
        QObject::connect(&session, &MeterSession::statusChanged,
            [this](const QString& text, const QString& reason) {
                statuses.push_back({ text, reason });
            });
        QObject::connect(
            &session, &MeterSession::readOutsChanged, [this](const std::optional<Reading>& shown) {
                frequency = shown ? FrequencyReadOut(shown->frequency) : u" "_qs;
                flow = shown ? FlowReadOut(shown->flow, QLocale::c()) : u" "_qs;
                readOuts.emplace_back(frequency, flow);
            });
        QObject::connect(
            &session, &MeterSession::liveChanged, [this](bool l) { live.push_back(l); });
        QObject::connect(&session, &MeterSession::readingTaken,
            [this](const StampedReading& stamped) { readings.push_back(stamped); });
    }
};

// A session over the fake line and plain texts, with clocks the test moves.
class SessionTest : public ::testing::Test
{
protected:
    SessionTest() { told.Listen(session); }

    // Moves the steady clock to `sinceStart` after the start and ticks.
    void TickAt(std::chrono::milliseconds sinceStart)
    {
        now = kStart + sinceStart;
        session.Tick();
    }

    // Well after the clock's epoch, so that a time the session forgot to take lies far back.
    static constexpr MeterSession::Clock::time_point kStart
        = MeterSession::Clock::time_point {} + 1000h;
    QDateTime wall { QDate(2026, 12, 13), QTime(14, 5, 9, 250) };
    MeterSession::Clock::time_point now = kStart;
    FakeRS232 line;
    MeterSession session { line, QLocale::c(),
        SessionClocks {
            [this] { return now; }, [this] { return wall; }, [] { return QTime(14, 5, 9); } } };
    Told told;
};

TEST_F(SessionTest, AStartReadsStopsAndTellsEachChange)
{
    EXPECT_EQ(session.Status(), u"COM VYPNUT");
    EXPECT_FALSE(session.Running());
    session.SetConstant(7.5);

    session.Start();
    EXPECT_EQ(session.Status(), u"COM ZAPNUT");
    EXPECT_EQ(told.statuses, (std::vector<Told::Status> { { u"COM ZAPNUT"_qs, {} } }));
    EXPECT_EQ(session.Port(), 1);
    EXPECT_TRUE(session.Record().SessionRuns());

    line.Send("57");
    TickAt(100ms);
    EXPECT_EQ(told.frequency, u" 57 Hz");
    ASSERT_EQ(told.readOuts.size(), 1u);
    EXPECT_EQ(told.readOuts[0], std::make_pair(u" 57 Hz"_qs, u"7.6"_qs));
    ASSERT_EQ(told.readings.size(), 1u);
    EXPECT_EQ(told.readings[0].reading, (Reading { 57, 7.6, 7.5 }));
    EXPECT_EQ(told.readings[0].wallTime, wall);
    EXPECT_EQ(told.readings[0].monotonic, (kStart + 100ms).time_since_epoch());
    EXPECT_EQ(session.Record().Readings().Size(), 1u);

    // A tick with nothing on the line tells nothing.
    TickAt(200ms);
    EXPECT_EQ(told.readOuts.size(), 1u);
    EXPECT_EQ(told.readings.size(), 1u);

    session.Stop();
    EXPECT_EQ(told.statuses.back(), (Told::Status { u"COM VYPNUT "_qs, {} }));
    EXPECT_EQ(told.readOuts.back(), std::make_pair(u" "_qs, u" "_qs));
    EXPECT_FALSE(session.Running());
    EXPECT_FALSE(session.Record().SessionRuns());
    EXPECT_EQ(line.ControlCalls().back(), (FakeRS232::Call { "CLOSECOM", { 1 } }));

    // The stopped port is still polled, as ever, but the record keeps what the session took.
    line.Send("58");
    TickAt(300ms);
    EXPECT_EQ(told.readings.size(), 2u);
    EXPECT_EQ(session.Record().Readings().Size(), 1u);
    EXPECT_TRUE(told.live.empty());
}

TEST_F(SessionTest, AStartThatOpensNothingSaysWhyAndEndsTheRecordsSession)
{
    const struct {
        const char* what;
        int list;
        QString text;
        QString reason;
    } cases[] = {
        { "no port", 1, u"8"_qs, u"První seznam nenabízí port 1 až 7."_qs },
        { "a setting out of range", 6, u"100000"_qs,
            u"Číslo v některém seznamu je mimo rozsah."_qs },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakeRS232 failing;
        MeterSession tried { failing, QLocale::c() };
        Told what;
        what.Listen(tried);
        tried.Start(); // opens with the initial settings
        ASSERT_TRUE(tried.Record().SessionRuns());

        std::array<QString, 6> settings { u"1 COM1"_qs, u"1200"_qs, u"0 no parity"_qs,
            u"8 bits "_qs, u"0 stop1"_qs, u"1 buffer"_qs };
        settings[static_cast<std::size_t>(c.list - 1)] = c.text;
        tried.SetLineChoice(LineChoiceOf(settings));
        tried.Start();
        EXPECT_EQ(tried.Status(), u"COM CHYBA");
        ASSERT_EQ(what.statuses.size(), 2u);
        EXPECT_EQ(what.statuses[1].text, u"COM CHYBA");
        EXPECT_EQ(what.statuses[1].reason, c.reason);
        EXPECT_EQ(tried.StatusReason(), what.statuses[1].reason);
        EXPECT_TRUE(tried.StatusDescription().contains(what.statuses[1].reason));
        EXPECT_FALSE(tried.Running());
        EXPECT_FALSE(tried.Record().SessionRuns());
        // The port the first start opened is closed either way.
        EXPECT_EQ(failing.ControlCalls().at(1), (FakeRS232::Call { "CLOSECOM", { 1 } }));
    }
}

TEST_F(SessionTest, ALostDeviceIsToldAndRetriedAboutOnceASecondUntilItIsBack)
{
    session.Start();
    line.Send("57");
    TickAt(100ms);
    line.failure = { Kind::Disconnected, u"/dev/ttyUSB0"_qs, {} };
    TickAt(200ms);
    ASSERT_EQ(told.statuses.size(), 2u);
    EXPECT_EQ(told.statuses[1].text, u"COM CHYBA");
    EXPECT_TRUE(told.statuses[1].reason.contains(u"bylo odpojeno"))
        << told.statuses[1].reason.toStdString();
    EXPECT_EQ(told.live, std::vector<bool> { false });
    EXPECT_FALSE(session.ReadOutsLive());
    EXPECT_EQ(told.frequency, u" 57 Hz"); // the text stays
    EXPECT_TRUE(session.Running());

    line.opens = false;
    const std::size_t callsBefore = line.ControlCalls().size();
    for (auto at = 300ms; at <= 2300ms; at += 100ms)
        TickAt(at);
    const Calls calls = line.ControlCalls();
    const Calls retries(calls.begin() + static_cast<std::ptrdiff_t>(callsBefore), calls.end());
    EXPECT_EQ(retries,
        (Calls { { "Open", { 1, 1200, 0, 8, 0, 1 } }, { "Open", { 1, 1200, 0, 8, 0, 1 } } }));
    EXPECT_EQ(told.statuses.size(), 2u);

    line.opens = true;
    line.failure = {};
    TickAt(3200ms);
    EXPECT_EQ(told.statuses.back(), (Told::Status { u"COM ZAPNUT"_qs, {} }));
    EXPECT_FALSE(session.ReadOutsLive()); // until a reading comes
    line.Send("58");
    TickAt(3300ms);
    EXPECT_EQ(told.live, (std::vector<bool> { false, true }));
    EXPECT_EQ(session.Record().Readings().Size(), 2u);

    // A stop ends the retries.
    line.failure = { Kind::Disconnected, {}, {} };
    TickAt(3400ms);
    session.Stop();
    const std::size_t afterStop = line.ControlCalls().size();
    for (auto at = 3500ms; at <= 6000ms; at += 100ms)
        TickAt(at);
    EXPECT_EQ(line.ControlCalls().size(), afterStop);
    EXPECT_TRUE(session.ReadOutsLive());
}

TEST_F(SessionTest, ReadOutsGoStaleAfterFiveSecondsWithoutAReadingAndLiveWithTheNext)
{
    session.Start();
    line.Send("57");
    TickAt(100ms);
    for (auto at = 200ms; at <= 5100ms; at += 100ms)
        TickAt(at);
    EXPECT_TRUE(told.live.empty());
    TickAt(5200ms);
    EXPECT_EQ(told.live, std::vector<bool> { false });
    TickAt(5300ms); // told once
    EXPECT_EQ(told.live.size(), 1u);
    line.Send("58");
    TickAt(5400ms);
    EXPECT_EQ(told.live, (std::vector<bool> { false, true }));
    EXPECT_EQ(told.frequency, u" 58 Hz");
}

TEST_F(SessionTest, AQuietLineWakesTheSessionOnceForTheStaleReadOutsAndThenNotAgain)
{
    session.Start();
    line.Send("57");
    TickAt(100ms);
    const auto waking = [this] {
        const QList<QTimer*> timers = session.findChildren<QTimer*>();
        return std::count_if(
            timers.begin(), timers.end(), [](const QTimer* timer) { return timer->isActive(); });
    };
    EXPECT_EQ(waking(), 1); // the wait for the read-outs to go stale
    // That wait runs out with the clock past five seconds.
    for (QTimer* timer : session.findChildren<QTimer*>())
        timer->stop();
    TickAt(5200ms);
    EXPECT_EQ(told.live, std::vector<bool> { false });
    EXPECT_EQ(waking(), 0);
    line.SendReading("58");
    TickAt(5300ms);
    EXPECT_EQ(told.live, (std::vector<bool> { false, true }));
    EXPECT_EQ(waking(), 1);
}

// The broker's spool has each reading before the CSV file has its line: a program killed in
// between sends the reading after its restart, and no line of the file is missing at the broker.
TEST_F(SessionTest, TheSpoolHasAReadingBeforeItsCsvLineIsWritten)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto opened = MessageSpool::Open(folder.filePath(u"spool"_qs), MessageSpool::kDefaultCap);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MessageSpool>>(opened));
    auto spool = std::move(std::get<std::unique_ptr<MessageSpool>>(opened));
    const MessageSpool& waiting = *spool;
    MqttSettings settings;
    settings.endpoint = { u"127.0.0.1"_qs, 1, false };
    settings.topicPrefix = u"hala/m1"_qs;
    // Never started: the spool only fills.
    SessionPublisher publisher(session, settings, std::move(spool));

    const QString csv = folder.filePath(u"session.csv"_qs);
    ASSERT_TRUE(session.Record().StartRecording(csv, QLocale::c()));
    const auto csvLines = [&] {
        QFile file(csv);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
    };
    // Heard after the publisher: what waits in its spool and the CSV's lines, header included.
    std::vector<std::pair<std::int64_t, qsizetype>> heard;
    QObject::connect(&session, &MeterSession::readingTaken,
        [&] { heard.emplace_back(waiting.Count(), csvLines()); });
    session.SetConstant(7.5);
    session.Start();
    for (const char* reading : { "57", "58", "59" }) {
        line.Send(reading);
        TickAt(100ms * static_cast<int>(heard.size() + 1));
    }
    session.Record().StopRecording();

    const std::vector<std::pair<std::int64_t, qsizetype>> expected { { 1, 1 }, { 2, 2 }, { 3, 3 } };
    EXPECT_EQ(heard, expected);
    EXPECT_EQ(csvLines(), 4);
}

TEST_F(SessionTest, ASavesReadingGoesIntoTheRecordAndItsCsvRecording)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.path()));

    const QString csv = folder.filePath(QStringLiteral("session.csv"));
    ASSERT_TRUE(session.Record().StartRecording(csv, QLocale::c()));
    session.SetConstant(7.5);
    session.Start();
    line.Send("57");
    TickAt(100ms);
    line.Send("58");
    now = kStart + 150ms;
    const SaveOutcome saved = session.Save([&] {
        return ReadOutTexts { told.frequency, told.flow, u"7.5"_qs };
    });
    EXPECT_TRUE(saved.saved) << saved.reason.toStdString();
    ASSERT_EQ(told.readings.size(), 2u);
    EXPECT_EQ(told.readings[1].reading.frequency, 58);
    EXPECT_EQ(told.readings[1].monotonic, (kStart + 150ms).time_since_epoch());
    EXPECT_EQ(told.readOuts.back(), std::make_pair(u" 58 Hz"_qs, u"7.73333"_qs));
    EXPECT_EQ(session.Record().Readings().Size(), 2u);
    session.Record().StopRecording();

    QFile log(QStringLiteral("HYDRAVELON.TXT"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(log.readAll().startsWith(" cas odectu : 14:05:09 frekvence  58 Hz"));
    QFile recording(csv);
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    EXPECT_EQ(recording.readAll().count('\n'), 3); // the header and both readings
    QDir::setCurrent(previous);
}

// The stamp is the local time of the arrival, whatever zone the clock gives its time in: a
// reading that waited over a change of the clocks carries the offset of its arrival.
TEST_F(SessionTest, AReadingIsStampedWithTheLocalTimeAndOffsetOfItsArrival)
{
    const testing::TimeZoneSetting zone("Europe/Prague");
    // The clocks went back an hour at 01:00 UTC, 200 ms ago.
    wall = QDateTime(QDate(2026, 10, 25), QTime(1, 0, 0, 200), Qt::UTC);
    session.Start();
    line.Send("57");
    line.arrival = kStart + 50ms;
    TickAt(400ms);
    line.Send("58");
    line.arrival.reset(); // taken as it arrives
    TickAt(500ms);
    ASSERT_EQ(told.readings.size(), 2u);
    EXPECT_EQ(IsoTimeWithOffset(told.readings[0].wallTime), u"2026-10-25T02:59:59.850+02:00");
    EXPECT_EQ(IsoTimeWithOffset(told.readings[1].wallTime), u"2026-10-25T02:00:00.200+01:00");
}

TEST_F(SessionTest, AReadingThatWaitedIsStampedWithItsArrivalAndTheLineCallsOnlyALiveSession)
{
    session.Start();
    line.Send("57");
    line.arrival = kStart + 50ms;
    TickAt(400ms);
    ASSERT_EQ(told.readings.size(), 1u);
    EXPECT_EQ(told.readings[0].monotonic, (kStart + 50ms).time_since_epoch());
    EXPECT_EQ(told.readings[0].wallTime, wall.addMSecs(-350));

    // An arrival the line puts after the tick is taken as the tick's own time.
    line.Send("58");
    line.arrival = kStart + 900ms;
    TickAt(500ms);
    ASSERT_EQ(told.readings.size(), 2u);
    EXPECT_EQ(told.readings[1].monotonic, (kStart + 500ms).time_since_epoch());
    EXPECT_EQ(told.readings[1].wallTime, wall);

    // A session that is gone is not called.
    FakeRS232 alone;
    {
        MeterSession brief { alone, QLocale::c() };
        EXPECT_TRUE(alone.readingHandler);
    }
    EXPECT_FALSE(alone.readingHandler);
}

// Readings that piled up while the program was held up are told of once; more of them than one
// wake-up takes are all taken soon after, in order, without waiting for ticks.
TEST_F(SessionTest, EveryWaitingReadingIsTakenInOrderWithoutATickHoweverMany)
{
    session.Start();
    constexpr std::size_t kWaiting = 2500;
    for (std::size_t i = 1; i <= kWaiting; ++i)
        line.SendReading(std::to_string(i));
    ASSERT_TRUE(line.readingHandler);
    line.readingHandler();
    ASSERT_TRUE(WaitFor([&] { return told.readings.size() >= kWaiting; }));
    EXPECT_EQ(told.readings.size(), kWaiting);
    for (std::size_t i = 0; i < told.readings.size(); ++i)
        ASSERT_EQ(told.readings[i].reading.frequency, static_cast<double>(i + 1)) << i;
    EXPECT_EQ(session.Record().Readings().Size(), kWaiting);
    EXPECT_FALSE(line.TakeFrame(1, FrameTake::Oldest));
}

TEST_F(SessionTest, ANewConstantTakesEffectWithTheNextReading)
{
    session.SetConstant(7.5);
    session.Start();
    line.Send("57");
    TickAt(100ms);
    session.SetMeterSettings({ 3, FlowUnit::PerHour });
    TickAt(200ms);
    EXPECT_EQ(told.flow, u"7.6");
    EXPECT_EQ(session.Meter(), (MeterSettings { 3, FlowUnit::PerHour }));
    EXPECT_EQ(session.Record().Unit(), FlowUnit::PerHour);
    line.Send("57");
    TickAt(300ms);
    EXPECT_EQ(told.flow, u"19");
}

// A piece of a flooding line is no whole reading: a tick takes one, and the readings behind it
// with it, while the line's notice takes whole readings only.
TEST_F(SessionTest, ATickTakesOnePieceOfAFloodAndTheNoticeOnlyWholeReadings)
{
    session.SetConstant(1);
    session.Start();
    line.Send("111");
    ASSERT_TRUE(line.readingHandler);
    line.readingHandler();
    EXPECT_TRUE(told.readings.empty());
    EXPECT_EQ(line.Waiting(), 3u);
    line.SendReading("57");
    line.SendReading("58");
    TickAt(100ms);
    ASSERT_EQ(told.readings.size(), 3u);
    EXPECT_EQ(told.readings[0].reading.frequency, 111);
    EXPECT_EQ(told.readings[2].reading.frequency, 58);
    EXPECT_EQ(told.readOuts.size(), 1u); // the newest only
    EXPECT_EQ(told.frequency, u" 58 Hz");
}

// Bytes the reader could not tell one reading from two in (it was held up) make no reading: the
// record and the read-outs keep the readings either side, and the refusal is told with the bytes.
TEST_F(SessionTest, APieceWhoseGapsTheReaderCouldNotTellMakesNoReading)
{
    session.SetConstant(1);
    session.Start();
    std::vector<QByteArray> refused;
    QObject::connect(&session, &MeterSession::pieceRefused,
        [&](const QByteArray& bytes) { refused.push_back(bytes); });
    line.SendReading("173");
    line.SendReading("174175", true);
    line.SendReading("176");
    ASSERT_TRUE(line.readingHandler);
    line.readingHandler();
    ASSERT_EQ(told.readings.size(), 2u);
    EXPECT_EQ(told.readings[0].reading.frequency, 173);
    EXPECT_EQ(told.readings[1].reading.frequency, 176);
    EXPECT_EQ(session.Record().Readings().Size(), 2u);
    EXPECT_EQ(told.frequency, u" 176 Hz");
    EXPECT_EQ(refused, std::vector<QByteArray> { "174175" });
    EXPECT_EQ(session.PiecesRefused(), 1u);
}

TEST_F(SessionTest, ExitAndUnloadReleaseThePort)
{
    session.Start();
    line.calls.clear();
    int ended = 0;
    session.Exit([&] { ++ended; });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(line.ControlCalls(),
        (Calls { { "DTR", { 1, 0 } }, { "RTS", { 1, 0 } }, { "CLOSECOM", { 1 } } }));
    line.calls.clear();
    session.Unload();
    EXPECT_EQ(line.ControlCalls(),
        (Calls { { "DTR", { 1, 0 } }, { "RTS", { 1, 0 } }, { "CLOSECOM", { 1 } } }));
}

// The same main path on a real pseudo-terminal, ticking on the session's own timer.
TEST(SessionOnAPseudoTerminal, ReadsLosesTheDeviceAndReopensTheOneTheLinkNamesThen)
{
    testing::MeterOnPort device;
    QtRS232 line;
    MeterSession session { line, QLocale::c() };
    session.SetConstant(7.5);
    Told told;
    told.Listen(session);
    // What breaks off the measurement, as a calibration run hears it.
    std::vector<Interruption> interruptions;
    QObject::connect(&session.Record(), &MeasurementRecord::interrupted,
        [&](Interruption what) { interruptions.push_back(what); });
    session.StartTicking();

    session.Start();
    ASSERT_EQ(session.Status(), u"COM ZAPNUT");
    EXPECT_EQ(session.StatusDescription(), u"COM1 = " + device.SlavePath());
    device.Write("57");
    ASSERT_TRUE(WaitFor([&] { return !told.readings.empty(); }));
    EXPECT_EQ(told.frequency, u" 57 Hz");
    EXPECT_EQ(told.flow, u"7.6");
    EXPECT_EQ(session.Record().Readings().Size(), 1u);

    device.Device().CloseMaster();
    ASSERT_TRUE(WaitFor([&] { return session.Status() == u"COM CHYBA"; }));
    EXPECT_TRUE(session.StatusReason().contains(u"bylo odpojeno"));
    EXPECT_FALSE(session.ReadOutsLive());
    EXPECT_EQ(interruptions, std::vector { Interruption::Lost });

    device.Replug();
    ASSERT_TRUE(WaitFor([&] { return session.Status() == u"COM ZAPNUT"; }, 10000));
    EXPECT_EQ(session.StatusDescription(), u"COM1 = " + device.SlavePath());
    device.Write("58");
    ASSERT_TRUE(WaitFor([&] { return told.readings.size() == 2; }));
    EXPECT_TRUE(WaitFor([&] { return session.ReadOutsLive(); }));
    EXPECT_EQ(told.frequency, u" 58 Hz");

    session.Stop();
    EXPECT_EQ(interruptions, (std::vector { Interruption::Lost, Interruption::Stopped }));
    EXPECT_TRUE(WaitFor([&] { return !device.Device().SlaveOpen(); }));
    EXPECT_EQ(session.Record().Readings().Size(), 2u);
}

// Without any tick of its own the session takes a reading as soon as the line has it whole.
TEST(SessionOnAPseudoTerminal, AWholeReadingIsTakenAtOnceWithoutATick)
{
    testing::MeterOnPort device;
    QtRS232 line;
    MeterSession session { line, QLocale::c() };
    Told told;
    told.Listen(session);

    session.Start();
    ASSERT_EQ(session.Status(), u"COM ZAPNUT");
    const auto before = MeterSession::Clock::now();
    device.Write("57\r\n");
    ASSERT_TRUE(WaitFor([&] { return !told.readings.empty(); }));
    EXPECT_EQ(told.frequency, u" 57 Hz");
    EXPECT_GE(told.readings[0].monotonic, before.time_since_epoch());
    device.Write("58\r\n");
    ASSERT_TRUE(WaitFor([&] { return told.readings.size() == 2; }));
    EXPECT_EQ(told.readings[1].reading.frequency, 58);
    EXPECT_EQ(session.Record().Readings().Size(), 2u);
    session.Stop();
}

// A meter that sends its readings four to a write, a millisecond apart: every line is a reading
// of its own, taken once and in order into the read-outs, the record and its CSV file, and each
// adds to the volume once, with its own arrival.
TEST(SessionOnAPseudoTerminal, ReadingsSentFourAtATimeAreEachTakenOnceInOrder)
{
    testing::MeterOnPort device;
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString csv = folder.filePath(QStringLiteral("burst.csv"));
    QtRS232 line;
    MeterSession session { line, QLocale::c() };
    session.SetLineChoice(LineChoiceOf({ u"1 COM1"_qs, u"115200"_qs, u"0 no parity"_qs,
        u"8 bits "_qs, u"0 stop1"_qs, u"1 buffer"_qs }));
    session.SetConstant(1);
    Told told;
    told.Listen(session);
    session.StartTicking();
    session.Start();
    ASSERT_EQ(session.Status(), u"COM ZAPNUT");
    ASSERT_TRUE(session.Record().StartRecording(csv, QLocale::c()));

    constexpr int kReadings = 200;
    for (int first = 1; first <= kReadings; first += 4) {
        std::string four;
        for (int reading = first; reading < first + 4; ++reading)
            four += std::to_string(reading) + "\r\n";
        device.Write(four);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(WaitFor([&] { return told.readings.size() >= kReadings; }, 10000))
        << told.readings.size() << " readings";
    testing::RunEventsFor(100ms); // nothing more comes
    EXPECT_EQ(told.frequency, u" 200 Hz");
    session.Stop();
    session.Record().StopRecording();

    ASSERT_EQ(told.readings.size(), static_cast<std::size_t>(kReadings));
    double flowSeconds = 0;
    for (int i = 0; i < kReadings; ++i) {
        const StampedReading& stamped = told.readings[static_cast<std::size_t>(i)];
        ASSERT_EQ(stamped.reading.frequency, i + 1);
        if (i > 0) {
            const StampedReading& before = told.readings[static_cast<std::size_t>(i - 1)];
            ASSERT_GE(stamped.monotonic, before.monotonic);
            flowSeconds += (i + i + 1) / 2.0
                * std::chrono::duration<double>(stamped.monotonic - before.monotonic).count();
        }
    }
    EXPECT_EQ(session.Record().Readings().Size(), static_cast<std::size_t>(kReadings));
    EXPECT_NEAR(session.Record().VolumeLitres(), flowSeconds / 60, 1e-9);

    QFile recording(csv);
    ASSERT_TRUE(recording.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = recording.readAll().trimmed().split('\n');
    ASSERT_EQ(rows.size(), kReadings + 1); // the header and a row per reading
    for (int i = 1; i <= kReadings; ++i) {
        const QList<QByteArray> fields = rows[i].trimmed().split(',');
        ASSERT_EQ(fields.size(), 5) << rows[i].toStdString();
        EXPECT_EQ(fields[1].toInt(), i);
        if (i == kReadings) {
            EXPECT_NEAR(fields[4].toDouble(), flowSeconds / 60, 1e-9);
        }
    }
}

} // namespace
} // namespace hydravelon
