// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The publisher's queue on disk, without a broker: what a restart finds after a clean end, a
// crash or a torn write, its cap, its pace of syncing and its lock.
#include "message_spool.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace hydravelon
{
namespace
{

using namespace std::chrono_literals;
using Clock = DeliveryQueue::Clock;

const Clock::time_point kStart = Clock::time_point() + 1000h;

std::unique_ptr<MessageSpool> OpenSpool(const QString& directory, std::int64_t cap = 1 << 20)
{
    auto opened = MessageSpool::Open(directory, cap);
    if (auto* error = std::get_if<MessageSpool::Error>(&opened)) {
        ADD_FAILURE() << error->message.toStdString();
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<MessageSpool>>(opened));
}

// Appends readings whose payload is their reading number, with `padding` more bytes.
void AppendReadings(MessageSpool& spool, int count, int padding = 0)
{
    for (int i = 0; i < count; ++i) {
        const std::uint64_t reading = spool.TakeReadingNumber();
        spool.Append(
            { "m/reading",
                QByteArray::number(static_cast<qulonglong>(reading)) + QByteArray(padding, ' '),
                false },
            reading, kStart);
    }
}

std::vector<int> Payloads(const std::vector<QueuedMessage>& messages)
{
    std::vector<int> numbers;
    for (const QueuedMessage& each : messages)
        numbers.push_back(each.message.payload.trimmed().toInt());
    return numbers;
}

std::vector<int> Range(int first, int last)
{
    std::vector<int> numbers;
    for (int n = first; n <= last; ++n)
        numbers.push_back(n);
    return numbers;
}

// Where two runs of numbers part, for a failure's message.
std::string Parting(const std::vector<int>& got, const std::vector<int>& expected)
{
    std::size_t at = 0;
    while (at < got.size() && at < expected.size() && got[at] == expected[at])
        ++at;
    std::string text
        = "got " + std::to_string(got.size()) + ", parting at " + std::to_string(at) + ":";
    for (std::size_t i = at; i < got.size() && i < at + 5; ++i)
        text += ' ' + std::to_string(got[i]);
    return text;
}

QStringList Segments(const QString& directory)
{
    return QDir(directory).entryList({ QStringLiteral("*.seg") }, QDir::Files, QDir::Name);
}

TEST(MqttSpool, AReopenedSpoolHandsTheUnacknowledgedAndGoesOnNumbering)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        auto spool = OpenSpool(folder.path());
        ASSERT_TRUE(spool);
        AppendReadings(*spool, 10);
        const auto handed = spool->Hand(5);
        spool->AcknowledgedUpTo(handed[2].number);
        spool->ReturnAll();
    }
    auto spool = OpenSpool(folder.path());
    ASSERT_TRUE(spool);
    EXPECT_EQ(spool->Count(), 7);
    EXPECT_EQ(Payloads(spool->Hand(100)), Range(4, 10));
    AppendReadings(*spool, 2);
    const auto newer = spool->Hand(100);
    EXPECT_EQ(Payloads(newer), Range(11, 12));

    // Everything acknowledged: the next program still numbers on from 13.
    spool->AcknowledgedUpTo(newer.back().number);
    EXPECT_EQ(spool->Count(), 0);
    spool.reset();
    spool = OpenSpool(folder.path());
    ASSERT_TRUE(spool);
    EXPECT_TRUE(spool->Empty());
    EXPECT_EQ(spool->TakeReadingNumber(), 13u);
}

// A connected publisher hands the newest records as they were appended, a backlog is read back
// from the files: either way, and mixed across returns, let-goes and segments, in order.
TEST(MqttSpool, WhatWasAppendedIsHandedInOrderWhetherKeptOrReadBack)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Records of a kilobyte, so that they run over several segments.
    auto spool = OpenSpool(folder.path(), 1 << 20);
    ASSERT_TRUE(spool);
    const int backlog = static_cast<int>(MessageSpool::kFreshMost) + 50;
    AppendReadings(*spool, backlog, 1000);
    ASSERT_GT(Segments(folder.path()).size(), 1);
    auto handed = spool->Hand(30);
    EXPECT_EQ(Payloads(handed), Range(1, 30));
    // One that no broker takes is let go while it waits to be handed again.
    spool->LetGo(handed[25].number);
    spool->ReturnLast(10);
    auto expected = Range(21, backlog);
    expected.erase(expected.begin() + 5);
    EXPECT_EQ(Payloads(spool->Hand(1000)), expected);
    // Returned after being handed from memory, a record is read back.
    spool->ReturnLast(static_cast<std::size_t>(backlog - 21));
    AppendReadings(*spool, 3, 1000);
    expected = Range(21, backlog + 3);
    expected.erase(expected.begin() + 5);
    EXPECT_EQ(Payloads(spool->Hand(1000)), expected);
    // One by one, as at ten readings a second.
    for (int n = backlog + 4; n < backlog + 8; ++n) {
        AppendReadings(*spool, 1, 1000);
        EXPECT_EQ(Payloads(spool->Hand(1000)), Range(n, n));
    }
    spool->AcknowledgedUpTo(handed.back().number);
    spool.reset();
    // What was handed from memory is on disk all the same.
    spool = OpenSpool(folder.path(), 1 << 20);
    ASSERT_TRUE(spool);
    EXPECT_EQ(Payloads(spool->Hand(1000)), Range(31, backlog + 7)) << "after the restart";
}

// A publisher's turns over the spool: readings appended, and at its next wake-up the
// acknowledgements read and what waits handed. When the acknowledgements are read only at the
// wake-up the next reading brings (as at ten readings a second), the one that empties a segment
// comes after the next segment was started and before it is handed from.
struct Pace {
    const char* name;
    int perTurn; // readings appended between two wake-ups
    bool acknowledgedBeforeAppend; // the acknowledgements read as soon as they come
    int awayEvery; // turns between the broker going away, 0 for never
    int awayFor; // turns it stays away
};

TEST(MqttSpool, PublishingGoesOnAcrossAnyNumberOfSegmentRollovers)
{
    const Pace paces[] = {
        { "one a turn, acknowledged at the next wake-up", 1, false, 0, 0 },
        { "one a turn, acknowledged at once", 1, true, 0, 0 },
        { "three a turn", 3, false, 0, 0 },
        { "forty a turn", 40, false, 0, 0 },
        { "one a turn, broker coming and going", 1, false, 150, 90 },
        { "seven a turn, broker coming and going", 7, false, 40, 25 },
        { "forty a turn, broker coming and going", 40, true, 5, 3 },
    };
    constexpr int kReadings = 2000;
    for (const Pace& pace : paces) {
        SCOPED_TRACE(pace.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        // Segments of 64 KiB, a reading of a kilobyte: a rollover every 64 readings.
        auto spool = OpenSpool(folder.path(), 1 << 20);
        ASSERT_TRUE(spool);
        std::vector<int> arrived;
        std::vector<QueuedMessage> inFlight;
        const auto acknowledge = [&] {
            if (!inFlight.empty())
                spool->AcknowledgedUpTo(inFlight.back().number);
            for (const QueuedMessage& each : inFlight)
                arrived.push_back(each.message.payload.trimmed().toInt());
            inFlight.clear();
        };
        int appended = 0;
        for (int turn = 0; appended < kReadings; ++turn) {
            const bool away
                = pace.awayEvery > 0 && turn % pace.awayEvery >= pace.awayEvery - pace.awayFor;
            if (!away && pace.acknowledgedBeforeAppend)
                acknowledge();
            const int count = std::min(pace.perTurn, kReadings - appended);
            AppendReadings(*spool, count, 1000);
            appended += count;
            if (away) {
                // What was on the wire is lost with the connection, and waits again.
                inFlight.clear();
                spool->ReturnAll();
                continue;
            }
            acknowledge();
            inFlight = spool->Hand(1000);
        }
        // The broker back for good.
        for (int turn = 0; turn < 10 && (!inFlight.empty() || !spool->Empty()); ++turn) {
            acknowledge();
            inFlight = spool->Hand(1000);
        }
        EXPECT_EQ(arrived, Range(1, kReadings));
        EXPECT_TRUE(spool->Empty());
        EXPECT_EQ(spool->Dropped(), 0);
        EXPECT_EQ(Segments(folder.path()).size(), 1);
    }
}

// A publisher over a spool whose disk may be full: each turn a reading at a tenth of a second,
// and, while the broker is there, the acknowledgements read and what waits handed.
class Turns
{
public:
    explicit Turns(MessageSpool& spool)
        : m_spool(spool)
    {
    }

    void Run(int readings, bool connected, int padding = 1000)
    {
        for (int i = 0; i < readings; ++i) {
            m_now += 100ms;
            const std::uint64_t reading = m_spool.TakeReadingNumber();
            m_spool.Append(
                { "m/reading",
                    QByteArray::number(static_cast<qulonglong>(reading)) + QByteArray(padding, ' '),
                    false },
                reading, m_now);
            if (connected) {
                Acknowledge();
                m_inFlight = m_spool.Hand(1000);
            } else {
                m_inFlight.clear();
                m_spool.ReturnAll();
            }
            m_spool.Sync(m_now);
        }
        if (connected)
            Acknowledge();
    }

    void Acknowledge()
    {
        if (!m_inFlight.empty())
            m_spool.AcknowledgedUpTo(m_inFlight.back().number);
        for (const QueuedMessage& each : m_inFlight)
            arrived.push_back(each.message.payload.trimmed().toInt());
        m_inFlight.clear();
    }

    // Until nothing waits.
    void Drain()
    {
        for (int turn = 0; turn < 1000 && (!m_inFlight.empty() || !m_spool.Empty()); ++turn) {
            Acknowledge();
            m_inFlight = m_spool.Hand(1000);
        }
    }

    std::vector<int> arrived;

private:
    MessageSpool& m_spool;
    Clock::time_point m_now = kStart;
    std::vector<QueuedMessage> m_inFlight;
};

TEST(MqttSpool, ADiskThatTakesNothingLeavesTheReadingsInMemoryForAConnectedBroker)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto spool = OpenSpool(folder.path(), 1 << 20);
    ASSERT_TRUE(spool);
    Turns turns(*spool);
    turns.Run(10, true);
    // The disk is full or turned read-only.
    spool->LimitDiskForTesting(0);
    ::testing::internal::CaptureStderr();
    turns.Run(300, true);
    std::string complaint = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(spool->DiskFailing());
    EXPECT_EQ(turns.arrived, Range(1, 310)) << Parting(turns.arrived, Range(1, 310));
    EXPECT_EQ(spool->Dropped(), 0);
    // Said once, naming the disk.
    EXPECT_NE(complaint.find("na disk nelze zapisovat"), std::string::npos) << complaint;
    EXPECT_EQ(complaint.find('\n'), complaint.size() - 1) << complaint;

    // While the broker is away too, the readings wait in memory, handed in order when it is back.
    turns.Run(200, false);
    EXPECT_EQ(spool->Count(), 200);
    turns.Run(10, true);
    EXPECT_EQ(turns.arrived, Range(1, 520)) << Parting(turns.arrived, Range(1, 520));

    // Room again: the spool takes up its files by itself, within a second.
    spool->LimitDiskForTesting(-1);
    ::testing::internal::CaptureStderr();
    turns.Run(11, true);
    complaint = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(spool->DiskFailing());
    EXPECT_NE(complaint.find("opět ukládají"), std::string::npos) << complaint;
    turns.Run(5, false);
    EXPECT_EQ(turns.arrived, Range(1, 531)) << Parting(turns.arrived, Range(1, 531));
    spool.reset();
    // What the broker did not have was written to the files.
    spool = OpenSpool(folder.path(), 1 << 20);
    ASSERT_TRUE(spool);
    EXPECT_EQ(Payloads(spool->Hand(1000)), Range(532, 536));
    EXPECT_EQ(spool->Dropped(), 0);
}

// A disk smaller than a segment (a spool on a small tmpfs at the default cap): what was
// acknowledged goes to make room, the segment written to as well.
TEST(MqttSpool, ADiskSmallerThanASegmentIsFreedOfWhatWasAcknowledged)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto spool = OpenSpool(folder.path(), MessageSpool::kDefaultCap);
    ASSERT_TRUE(spool);
    spool->LimitDiskForTesting(200 << 10);
    Turns turns(*spool);
    turns.Run(1000, true);
    EXPECT_EQ(turns.arrived, Range(1, 1000)) << Parting(turns.arrived, Range(1, 1000));
    EXPECT_EQ(spool->Dropped(), 0);
    EXPECT_FALSE(spool->DiskFailing());
    EXPECT_LE(spool->Bytes(), 200 << 10);
    // The broker away: the disk fills, and the rest waits in memory.
    turns.Run(500, false);
    EXPECT_TRUE(spool->DiskFailing());
    EXPECT_EQ(spool->Count(), 500);
    turns.Run(20, true);
    turns.Drain();
    EXPECT_EQ(turns.arrived, Range(1, 1520)) << Parting(turns.arrived, Range(1, 1520));
    turns.Run(20, true);
    EXPECT_FALSE(spool->DiskFailing());
    EXPECT_EQ(turns.arrived, Range(1, 1540)) << Parting(turns.arrived, Range(1, 1540));
    EXPECT_EQ(spool->Dropped(), 0);
    spool.reset();
    // The marker was written: the next start sends nothing again.
    spool = OpenSpool(folder.path(), MessageSpool::kDefaultCap);
    ASSERT_TRUE(spool);
    EXPECT_TRUE(spool->Hand(1000).empty());
    // Started on a disk the acknowledged records fill: they go at the first reading.
    ASSERT_GT(spool->Bytes(), 0);
    spool->LimitDiskForTesting(spool->Bytes());
    Turns after(*spool);
    after.Run(1, false);
    EXPECT_FALSE(spool->DiskFailing());
    EXPECT_EQ(spool->Count(), 1);
    EXPECT_EQ(Payloads(spool->Hand(10)), Range(1541, 1541));
}

TEST(MqttSpool, InMemoryTheNewestWaitUpToTheMemoryQueuesCapacity)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto spool = OpenSpool(folder.path(), 1 << 20);
    ASSERT_TRUE(spool);
    spool->LimitDiskForTesting(0);
    constexpr std::int64_t kExtra = 7;
    ::testing::internal::CaptureStderr();
    Turns turns(*spool);
    turns.Run(5, true, 0);
    turns.Run(static_cast<int>(MessageSpool::kMemoryMost + kExtra), false, 0);
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(spool->Count(), MessageSpool::kMemoryMost);
    EXPECT_EQ(spool->Dropped(), kExtra);
    const auto handed = spool->Hand(3);
    EXPECT_EQ(Payloads(handed), Range(6 + kExtra, 8 + kExtra));
}

// A write that fails leaves the segment: what was written to it before is made durable then.
TEST(MqttSpool, AFailedWriteSyncsTheRecordsBeforeIt)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto spool = OpenSpool(folder.path(), 1 << 20);
    ASSERT_TRUE(spool);
    AppendReadings(*spool, 5);
    EXPECT_EQ(spool->Syncs(), 0);
    spool->LimitDiskForTesting(spool->Bytes());
    ::testing::internal::CaptureStderr();
    AppendReadings(*spool, 1);
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(spool->DiskFailing());
    EXPECT_EQ(spool->Syncs(), 1);
}

// The end writes what waits in memory when the disk has room again.
TEST(MqttSpool, TheEndWritesWhatWaitsInMemory)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    {
        auto spool = OpenSpool(folder.path(), 1 << 20);
        ASSERT_TRUE(spool);
        spool->LimitDiskForTesting(0);
        ::testing::internal::CaptureStderr();
        Turns turns(*spool);
        turns.Run(20, false);
        ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(spool->Bytes(), 0);
        spool->LimitDiskForTesting(-1);
    }
    auto spool = OpenSpool(folder.path(), 1 << 20);
    ASSERT_TRUE(spool);
    EXPECT_EQ(Payloads(spool->Hand(1000)), Range(1, 20));
}

// What a crash in the middle of a write, or a disk, does to the newest segment's end.
struct Damage {
    const char* name;
    void (*apply)(QByteArray& segment, qsizetype lastRecordStart);
    int kept; // of the five readings
};

TEST(MqttSpool, ATornOrCorruptEndIsCutOffWithALineOnStderrAndTheRestGoesOn)
{
    const Damage damages[] = {
        { "torn in the last record's body",
            [](QByteArray& s, qsizetype last) { s.truncate(last + 15); }, 4 },
        { "torn in the last record's header",
            [](QByteArray& s, qsizetype last) { s.truncate(last + 5); }, 4 },
        { "a byte of the last payload changed",
            [](QByteArray& s, qsizetype) { s[s.size() - 1] = 'x'; }, 4 },
        { "zeros after the last record (a size extended before the data)",
            [](QByteArray& s, qsizetype) { s.append(QByteArray(4096, '\0')); }, 5 },
        { "a length beyond any record", [](QByteArray& s, qsizetype last) { s[last + 7] = '\x7f'; },
            4 },
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        qsizetype lastStart = 0;
        {
            auto spool = OpenSpool(folder.path());
            ASSERT_TRUE(spool);
            AppendReadings(*spool, 4);
            lastStart = spool->Bytes();
            AppendReadings(*spool, 1);
        }
        ASSERT_EQ(Segments(folder.path()).size(), 1);
        QFile file(folder.filePath(Segments(folder.path()).front()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        damage.apply(bytes, lastStart);
        file.resize(0);
        file.write(bytes);
        file.close();

        ::testing::internal::CaptureStderr();
        auto spool = OpenSpool(folder.path());
        const std::string complaint = ::testing::internal::GetCapturedStderr();
        ASSERT_TRUE(spool);
        EXPECT_NE(complaint.find("se zahazuje"), std::string::npos) << complaint;
        EXPECT_EQ(Payloads(spool->Hand(100)), Range(1, damage.kept));
        // New records follow the good ones, numbered on from them (a torn record was never sent),
        // and read back whole.
        AppendReadings(*spool, 1);
        spool->ReturnAll();
        spool.reset();
        ::testing::internal::CaptureStderr();
        spool = OpenSpool(folder.path());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(spool);
        std::vector<int> expected = Range(1, damage.kept);
        expected.push_back(damage.kept + 1);
        EXPECT_EQ(Payloads(spool->Hand(100)), expected);
    }
}

// Damage in the middle of a segment of 298 readings, each record 40 bytes or so.
struct MiddleDamage {
    const char* name;
    void (*apply)(QByteArray& segment, const std::vector<qsizetype>& starts);
    std::vector<int> lost; // readings
};

TEST(MqttSpool, ADamagedRecordInTheMiddleIsSkippedAndTheRecordsAfterItAreKept)
{
    const MiddleDamage damages[] = {
        { "a byte of record 101's payload flipped",
            [](QByteArray& s, const std::vector<qsizetype>& at) { s[at[101] - 1] ^= 1; }, { 101 } },
        { "a bit of record 3's checksum flipped",
            [](QByteArray& s, const std::vector<qsizetype>& at) { s[at[2] + 8] ^= 1; }, { 3 } },
        { "record 50's length made huge",
            [](QByteArray& s, const std::vector<qsizetype>& at) { s[at[49] + 7] = '\x7f'; },
            { 50 } },
        { "record 50's length made one longer",
            [](QByteArray& s, const std::vector<qsizetype>& at) { s[at[49] + 4] += 1; }, { 50 } },
        { "zeros over readings 60 to 70",
            [](QByteArray& s, const std::vector<qsizetype>& at) {
                s.replace(at[59], at[70] - at[59], QByteArray(at[70] - at[59], '\0'));
            },
            Range(60, 70) },
        { "the first record's magic changed",
            [](QByteArray& s, const std::vector<qsizetype>&) { s[0] = 'X'; }, { 1 } },
        { "two damaged records apart",
            [](QByteArray& s, const std::vector<qsizetype>& at) {
                s[at[10] + 20] ^= 0x40;
                s[at[200] + 20] ^= 0x40;
            },
            { 11, 201 } },
    };
    constexpr int kReadings = 298;
    for (const MiddleDamage& damage : damages) {
        SCOPED_TRACE(damage.name);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        std::vector<qsizetype> starts;
        {
            auto spool = OpenSpool(folder.path());
            ASSERT_TRUE(spool);
            for (int i = 0; i < kReadings; ++i) {
                starts.push_back(spool->Bytes());
                AppendReadings(*spool, 1);
            }
        }
        starts.push_back(QFileInfo(folder.filePath(Segments(folder.path()).front())).size());
        ASSERT_EQ(Segments(folder.path()).size(), 1);
        QFile file(folder.filePath(Segments(folder.path()).front()));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        damage.apply(bytes, starts);
        file.resize(0);
        file.write(bytes);
        file.close();

        std::vector<int> kept = Range(1, kReadings);
        for (auto lost = damage.lost.rbegin(); lost != damage.lost.rend(); ++lost)
            kept.erase(kept.begin() + (*lost - 1));
        const auto lost = static_cast<std::int64_t>(damage.lost.size());
        for (int start = 0; start < 2; ++start) {
            SCOPED_TRACE(start == 0 ? "the first start" : "the start after");
            ::testing::internal::CaptureStderr();
            auto spool = OpenSpool(folder.path());
            const std::string complaint = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(spool);
            EXPECT_NE(complaint.find("ztraceno zpráv: "), std::string::npos) << complaint;
            EXPECT_EQ(spool->Count(), kReadings - lost);
            EXPECT_EQ(spool->Dropped(), lost);
            const auto handed = spool->Hand(1000);
            EXPECT_EQ(Payloads(handed), kept);
            // Handed again after a lost connection, read back from the file.
            spool->ReturnAll();
            EXPECT_EQ(Payloads(spool->Hand(1000)), kept);
            spool->ReturnAll();
        }
        // Every lost one is named, by how many in a row.
        std::string complaints;
        {
            ::testing::internal::CaptureStderr();
            auto spool = OpenSpool(folder.path());
            complaints = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(spool);
            const auto handed = spool->Hand(1000);
            ASSERT_FALSE(handed.empty());
            spool->AcknowledgedUpTo(handed.back().number);
            EXPECT_TRUE(spool->Empty());
            AppendReadings(*spool, 1);
        }
        std::int64_t told = 0;
        for (std::size_t at = complaints.find("ztraceno zpráv: "); at != std::string::npos;
             at = complaints.find("ztraceno zpráv: ", at + 1))
            told += std::stoll(complaints.substr(at + std::string("ztraceno zpráv: ").size()));
        EXPECT_EQ(told, lost) << complaints;
        // All acknowledged: the new reading follows the last, with nothing of the damage left.
        ::testing::internal::CaptureStderr();
        auto spool = OpenSpool(folder.path());
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        ASSERT_TRUE(spool);
        EXPECT_EQ(Payloads(spool->Hand(1000)), Range(kReadings + 1, kReadings + 1));
    }
}

// What else than the spool's own regular files may lie in its folder under a spool file's name.
struct Intruder {
    const char* name;
    // Puts it into `folder`, with what lies outside the folder in `outside`.
    void (*place)(const QString& folder, const QString& outside);
    const char* complaint; // on stderr at the start, "" for none
    std::int64_t keptSize = 0; // of the first segment's name afterwards, when it is to be kept
};

const QByteArray kPrecious = QByteArrayLiteral("not the spool's, 0123456789 0123456789");

// A file outside the spool's folder, for a link to it.
QString Precious(const QString& outside)
{
    QFile file(outside + QStringLiteral("/precious"));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPrecious);
    return file.fileName();
}

TEST(MqttSpool, OnlyItsOwnRegularFilesAreUsedAndNothingOutsideIsTouched)
{
    const Intruder intruders[] = {
        { "a segment linked to a file elsewhere",
            [](const QString& folder, const QString& outside) {
                QFile::link(
                    Precious(outside), folder + QStringLiteral("/00000000000000000001.seg"));
            },
            "přeskakuje", 0 },
        { "the marker linked to a file elsewhere",
            [](const QString& folder, const QString& outside) {
                QFile::link(Precious(outside), folder + QStringLiteral("/acked"));
            },
            "", 0 },
        { "a segment linked to /dev/zero",
            [](const QString& folder, const QString&) {
                QFile::link(QStringLiteral("/dev/zero"),
                    folder + QStringLiteral("/00000000000000000001.seg"));
            },
            "přeskakuje", 0 },
        { "a segment that is a FIFO",
            [](const QString& folder, const QString&) {
                ::mkfifo(QFile::encodeName(folder + QStringLiteral("/00000000000000000001.seg"))
                             .constData(),
                    0600);
            },
            "přeskakuje", 0 },
        { "a segment of 4 GiB",
            [](const QString& folder, const QString&) {
                QFile file(folder + QStringLiteral("/00000000000000000001.seg"));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                EXPECT_TRUE(file.resize(4LL << 30));
            },
            "víc než celá fronta", 4LL << 30 },
        { "a segment of zeros just within the cap",
            [](const QString& folder, const QString&) {
                QFile file(folder + QStringLiteral("/00000000000000000001.seg"));
                EXPECT_TRUE(file.open(QIODevice::WriteOnly));
                EXPECT_TRUE(file.resize((1 << 20) - 1));
            },
            "se zahazuje", 0 },
    };
    for (const Intruder& intruder : intruders) {
        SCOPED_TRACE(intruder.name);
        QTemporaryDir folder;
        QTemporaryDir outside;
        ASSERT_TRUE(folder.isValid() && outside.isValid());
        intruder.place(folder.path(), outside.path());
        {
            ::testing::internal::CaptureStderr();
            auto spool = OpenSpool(folder.path(), 1 << 20);
            const std::string complaint = ::testing::internal::GetCapturedStderr();
            ASSERT_TRUE(spool);
            if (*intruder.complaint == '\0')
                EXPECT_EQ(complaint, "");
            else
                EXPECT_NE(complaint.find(intruder.complaint), std::string::npos) << complaint;
            // The spool works all the same, in files of its own.
            AppendReadings(*spool, 5);
            const auto handed = spool->Hand(100);
            EXPECT_EQ(Payloads(handed), Range(1, 5));
            spool->AcknowledgedUpTo(handed[1].number);
            AppendReadings(*spool, 1);
        }
        auto spool = OpenSpool(folder.path(), 1 << 20);
        ASSERT_TRUE(spool);
        EXPECT_EQ(Payloads(spool->Hand(100)), Range(3, 6));
        // What was not the spool's is as it was.
        const QString kept = outside.filePath(QStringLiteral("precious"));
        if (QFileInfo::exists(kept)) {
            QFile file(kept);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            EXPECT_EQ(file.readAll(), kPrecious);
        }
        if (intruder.keptSize > 0) {
            EXPECT_EQ(QFileInfo(folder.filePath(QStringLiteral("00000000000000000001.seg"))).size(),
                intruder.keptSize);
        }
    }
}

TEST(MqttSpool, PastTheCapTheOldestSegmentsGoAndAreCounted)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    constexpr std::int64_t cap = 1 << 20;
    constexpr int count = 3000; // about three caps of one-kilobyte readings
    auto spool = OpenSpool(folder.path(), cap);
    ASSERT_TRUE(spool);
    AppendReadings(*spool, count, 1000);
    EXPECT_LE(spool->Bytes(), cap);
    EXPECT_GT(spool->Bytes(), cap / 2);
    EXPECT_GT(spool->Dropped(), 0);
    EXPECT_EQ(spool->Count() + spool->Dropped(), count);
    // What is left is the newest, in order, to the last.
    const auto handed = spool->Hand(count);
    ASSERT_EQ(static_cast<std::int64_t>(handed.size()), spool->Count());
    EXPECT_EQ(Payloads(handed), Range(count - static_cast<int>(handed.size()) + 1, count));
    // Acknowledged, the segments but the newest are deleted.
    spool->AcknowledgedUpTo(handed.back().number);
    EXPECT_EQ(Segments(folder.path()).size(), 1);
    EXPECT_TRUE(spool->Empty());
    EXPECT_EQ(spool->Dropped(), count - static_cast<std::int64_t>(handed.size()));
}

TEST(MqttSpool, ItSyncsEveryHundredRecordsOrTwoHundredMillisecondsAfterTheFirst)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto spool = OpenSpool(folder.path());
    ASSERT_TRUE(spool);
    AppendReadings(*spool, 99);
    EXPECT_EQ(spool->Syncs(), 0);
    EXPECT_EQ(spool->Sync(kStart + 199ms), kStart + MessageSpool::kSyncInterval);
    EXPECT_EQ(spool->Syncs(), 0);
    AppendReadings(*spool, 1);
    EXPECT_EQ(spool->Syncs(), 1);
    EXPECT_EQ(spool->Sync(kStart + 1h), Clock::time_point::max());

    const auto later = kStart + 10s;
    spool->Append({ "m/alarm", "1", false }, 0, later);
    EXPECT_EQ(spool->Sync(later + 199ms), later + MessageSpool::kSyncInterval);
    EXPECT_EQ(spool->Syncs(), 1);
    EXPECT_EQ(spool->Sync(later + 200ms), Clock::time_point::max());
    EXPECT_EQ(spool->Syncs(), 2);
}

// A segment is left for good at a rollover: what it holds is made durable then, not with the
// next segment's sync.
TEST(MqttSpool, ARolloverSyncsTheSegmentItLeaves)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto spool = OpenSpool(folder.path(), 1 << 20);
    ASSERT_TRUE(spool);
    // Segments of 64 KiB: readings of a kilobyte fill one with fewer than kSyncEvery.
    while (Segments(folder.path()).size() < 2) {
        ASSERT_LT(spool->Count(), MessageSpool::kSyncEvery);
        EXPECT_EQ(spool->Syncs(), 0);
        AppendReadings(*spool, 1, 1000);
    }
    EXPECT_EQ(spool->Syncs(), 1);
}

// With the broker up every record is acknowledged well within kSyncInterval: none is synced, so
// that no page of a segment is written again and again for a record at a time. A record that waits
// for its acknowledgement longer is synced as before.
TEST(MqttSpool, WhatTheBrokerAcknowledgedInTimeIsNeverSynced)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto spool = OpenSpool(folder.path(), 1 << 20);
    ASSERT_TRUE(spool);
    // Ten a second for 30 s, each acknowledged 100 ms after it was appended; with a kilobyte each,
    // the 64 KiB segments roll over too.
    auto now = kStart;
    for (int i = 0; i < 300; ++i, now += 100ms) {
        const std::uint64_t reading = spool->TakeReadingNumber();
        spool->Append({ "m/reading", QByteArray(1000, 'x'), false }, reading, now);
        spool->Sync(now);
        for (const QueuedMessage& handed : spool->Hand(10))
            spool->AcknowledgedUpTo(handed.number);
    }
    EXPECT_GT(Segments(folder.path()).size(), 0);
    EXPECT_EQ(spool->Syncs(), 0);

    // The next one waits: it is synced kSyncInterval after it was appended.
    AppendReadings(*spool, 1);
    spool->Hand(10);
    EXPECT_EQ(spool->Sync(kStart + 1h), Clock::time_point::max());
    EXPECT_EQ(spool->Syncs(), 1);

    // Of three appended together, two acknowledged: the third is still synced in time.
    now = kStart + 2h;
    for (int i = 0; i < 3; ++i)
        spool->Append({ "m/alarm", "1", false }, 0, now);
    const auto handed = spool->Hand(10);
    ASSERT_EQ(handed.size(), 3u);
    spool->AcknowledgedUpTo(handed[1].number);
    EXPECT_EQ(spool->Sync(now + 199ms), now + MessageSpool::kSyncInterval);
    EXPECT_EQ(spool->Syncs(), 1);
    EXPECT_EQ(spool->Sync(now + 200ms), Clock::time_point::max());
    EXPECT_EQ(spool->Syncs(), 2);
}

// What a power cut leaves of a spool: each segment as far as it was synced (none never synced),
// the marker as last synced.
void CutThePower(const QString& directory, const MessageSpool::Durable& durable)
{
    for (const QString& name : Segments(directory)) {
        QFile file(directory + u'/' + name);
        const auto synced = durable.segments.find(name.chopped(4).toULongLong());
        if (synced == durable.segments.end())
            ASSERT_TRUE(file.remove()) << name.toStdString();
        else
            ASSERT_TRUE(file.resize(synced->second)) << name.toStdString();
    }
    QFile marker(directory + QStringLiteral("/acked"));
    if (durable.marker.isEmpty()) {
        marker.remove();
        return;
    }
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(marker.write(durable.marker), durable.marker.size());
}

// A reading's "seq" is never handed out twice, whatever a power cut took: the records and the
// marker not synced. Only the records the broker had not acknowledged and that were synced must
// be there after it; after a plain restart in the same boot numbering goes on without a gap.
TEST(MqttSpool, AReadingNumberIsNeverHandedOutTwiceAfterAPowerCut)
{
    const QByteArray boot = "boot-before";
    const struct Case {
        const char* what;
        int readings;
        bool acknowledged; // each as soon as it was appended
        int kept; // unacknowledged readings synced, left after the power cut
    } cases[] = {
        { "all acknowledged, never synced", 50, true, 0 },
        { "none acknowledged, synced every hundred", 250, false, 200 },
        { "all acknowledged, past a reserved block",
            static_cast<int>(MessageSpool::kReadingBlock) + 5, true, 0 },
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.what);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        MessageSpool::Durable durable;
        {
            auto opened = MessageSpool::Open(folder.path(), 64 << 20, boot);
            ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MessageSpool>>(opened));
            auto& spool = *std::get<std::unique_ptr<MessageSpool>>(opened);
            for (int i = 0; i < each.readings; ++i) {
                AppendReadings(spool, 1);
                if (each.acknowledged)
                    for (const QueuedMessage& handed : spool.Hand(10))
                        spool.AcknowledgedUpTo(handed.number);
            }
            spool.Sync(kStart + 1ms);
            EXPECT_EQ(spool.LastReadingNumber(), static_cast<std::uint64_t>(each.readings));
            durable = spool.DurableForTesting();
        }
        CutThePower(folder.path(), durable);
        auto opened = MessageSpool::Open(folder.path(), 64 << 20, "boot-after");
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MessageSpool>>(opened));
        auto& spool = *std::get<std::unique_ptr<MessageSpool>>(opened);
        EXPECT_GT(spool.TakeReadingNumber(), static_cast<std::uint64_t>(each.readings));
        EXPECT_EQ(Payloads(spool.Hand(1000)), Range(1, each.kept));
    }
}

// The last reading's number in the same boot: no gap after a restart, kill or not.
TEST(MqttSpool, InTheSameBootNumberingGoesOnWithoutAGap)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const std::uint64_t expected : { 1u, 4u, 7u }) {
        auto opened = MessageSpool::Open(folder.path(), 1 << 20, "one-boot");
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<MessageSpool>>(opened));
        auto& spool = *std::get<std::unique_ptr<MessageSpool>>(opened);
        EXPECT_EQ(spool.LastReadingNumber() + 1, expected);
        AppendReadings(spool, 3);
    }
}

// A marker as an older version wrote it (no reservation) is still read.
TEST(MqttSpool, AnOlderMarkerIsRead)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QByteArray bytes(20, '\0');
    qToLittleEndian<std::uint64_t>(3, bytes.data());
    qToLittleEndian<std::uint64_t>(7, bytes.data() + 8);
    qToLittleEndian(Crc32(bytes.constData(), 16), bytes.data() + 16);
    QFile marker(folder.filePath(QStringLiteral("acked")));
    ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    marker.write(bytes);
    marker.close();
    auto spool = OpenSpool(folder.path());
    ASSERT_TRUE(spool);
    EXPECT_EQ(spool->TakeReadingNumber(), 8u);
}

// The records' checksum is the standard one, so that other tools can check a segment.
TEST(MqttSpool, TheChecksumIsTheStandardCrc32)
{
    EXPECT_EQ(Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(Crc32("", 0), 0u);
    EXPECT_EQ(Crc32("a", 1), 0xE8B7BE43u);
}

TEST(MqttSpool, OneProgramAtATimeOwnsASpool)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    auto first = OpenSpool(folder.path());
    ASSERT_TRUE(first);
    auto second = MessageSpool::Open(folder.path(), 1 << 20);
    ASSERT_TRUE(std::holds_alternative<MessageSpool::Error>(second));
    EXPECT_EQ(std::get<MessageSpool::Error>(second).kind, MessageSpool::Error::Kind::Locked);
    EXPECT_TRUE(std::get<MessageSpool::Error>(second).message.contains(u"jiný běžící program"));
    first.reset();
    EXPECT_TRUE(OpenSpool(folder.path()));
}

} // namespace
} // namespace hydravelon
