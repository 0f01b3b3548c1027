// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The publisher's queue on disk, without a broker: what a restart finds after a clean end, a
// crash or a torn write, its cap, its pace of syncing and its lock.
#include "message_spool.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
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

TEST(MqttSpool, ACorruptRecordInTheMiddleCutsOffWhatFollowsItInItsSegment)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    qsizetype thirdStart = 0;
    {
        auto spool = OpenSpool(folder.path());
        ASSERT_TRUE(spool);
        AppendReadings(*spool, 2);
        thirdStart = spool->Bytes();
        AppendReadings(*spool, 3);
    }
    QFile file(folder.filePath(Segments(folder.path()).front()));
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    // A bit of the third record's checksum.
    file.seek(thirdStart + 8);
    char byte = 0;
    file.getChar(&byte);
    file.seek(thirdStart + 8);
    file.putChar(static_cast<char>(byte ^ 1));
    file.close();
    ::testing::internal::CaptureStderr();
    auto spool = OpenSpool(folder.path());
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(std::to_string(thirdStart)),
        std::string::npos);
    ASSERT_TRUE(spool);
    EXPECT_EQ(Payloads(spool->Hand(100)), Range(1, 2));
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
