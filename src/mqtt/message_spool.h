// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "message_queue.h"
#include "mqtt_settings.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <variant>
#include <vector>

namespace hydravelon
{

// CRC-32 (IEEE 802.3, the one of zlib and gzip) of `data`.
std::uint32_t Crc32(const char* data, std::size_t size);

// One record of a spool segment: a header of magic, body length and the body's CRC-32 (each 32
// bits, little-endian), then the body: the record's number and the reading's number (64 bits
// each), whether retained (one byte), the topic's length (32 bits), the topic and the payload.
QByteArray EncodeSpoolRecord(
    std::uint64_t number, std::uint64_t reading, const MqttMessage& message);

// What a whole record's bytes (header and body) hold, or nothing when they are no record.
struct SpoolRecord {
    std::uint64_t number = 0;
    std::uint64_t reading = 0;
    MqttMessage message;
};
inline constexpr std::size_t kSpoolHeaderSize = 12;
inline constexpr std::uint32_t kSpoolMagic = 0x31535648; // "HVS1"
// No message comes near it; a length beyond it is a torn or corrupt header.
inline constexpr std::uint32_t kLongestSpoolBody = 16u << 20;
// The body's length from a header, 0 when it is no header.
std::uint32_t SpoolBodyLength(const char* header);
bool DecodeSpoolRecord(const char* header, const QByteArray& body, SpoolRecord& record);

// The messages for the broker in files of a directory, so that a program killed or a machine
// that lost its power sends after its restart what the broker had not acknowledged, in order.
//
// Records are appended to segment files ("<first number>.seg"); a marker file ("acked") holds
// the number of the last record the broker acknowledged, the last reading's number, the reading
// numbers reserved and the boot it was written in. Appended records the broker has not
// acknowledged are made durable (fdatasync) once kSyncEvery wait for it or kSyncInterval after the
// first of them, whichever comes first, and at Close(); those it acknowledged in time are never
// synced, as the broker has them (at ten readings a second with the broker up, no sync at all). A
// segment whose records were all acknowledged is deleted.
//
// Reading numbers are reserved kReadingBlock at a time, the marker synced before a number past
// the reservation goes into a record: after a power cut (a boot other than the marker's) numbering
// goes on past the reservation, as records and the marker's last reading may be lost; after a
// kill in the same boot the page cache kept them, and it goes on from the last one. Past the byte
// cap the oldest segment goes, its unacknowledged records counted as let go. A torn or corrupt tail
// of a segment (a crash in the middle of a write) is cut off with a line on stderr; a damaged
// record before intact ones is skipped to the next record found by its header and checksum, the
// records lost counted as let go and told. Only regular files are used, never through a link, and a
// segment larger than the cap is left alone. One program at a time owns a spool: a lock (flock) on
// its "lock" file.
//
// Only the records handed and not acknowledged, and the newest few appended and not yet handed,
// are held in memory; the rest are read from the files when they are handed. A connected
// publisher thus hands each new record as it was appended, without reading it back.
//
// A disk that takes nothing (full, read-only) first loses the acknowledged segments, the one
// written to as well. Then new records wait in memory, after those on disk, up to kMemoryMost (the
// oldest not handed go beyond it), and the disk is tried again every kRetryInterval; they are
// written as soon as it takes them, at Close() at the latest.
class MessageSpool final : public DeliveryQueue
{
public:
    static constexpr std::int64_t kSyncEvery = 100;
    static constexpr std::chrono::milliseconds kSyncInterval { 200 };
    // Months of a meter's readings at one a second, a few days at ten a second.
    static constexpr std::int64_t kDefaultCap = 256LL << 20;
    // Appended records kept in memory until handed; older ones are read back from the files.
    static constexpr std::size_t kFreshMost = 100;
    // Records held in memory while the disk takes none: as many as a queue in memory only holds.
    static constexpr std::int64_t kMemoryMost = 100'000;
    // How often a disk that took nothing is tried again.
    static constexpr std::chrono::seconds kRetryInterval { 1 };
    // Reading numbers reserved at once: one marker sync per block.
    static constexpr std::uint64_t kReadingBlock = 10'000;

    struct Error {
        enum class Kind { Locked, Failed } kind;
        QString message; // in Czech, one sentence
    };

    // Opens (creating it and its parents when missing) and locks the spool in `directory`, whose
    // segments take at most `cap` bytes. Complains on stderr about what was cut off.
    // `boot` tells this boot of the machine from the others (BootId()).
    static std::variant<std::unique_ptr<MessageSpool>, Error> Open(
        const QString& directory, std::int64_t cap, const QByteArray& boot = BootId());
    // The kernel's id of this boot, empty when unknown.
    static QByteArray BootId();
    // Close().
    ~MessageSpool() override;
    // Syncs what waits and the marker, and lets go of the lock.
    void Close() override;

    std::uint64_t TakeReadingNumber() override { return ++m_readings; }
    std::uint64_t LastReadingNumber() const override { return m_readings; }
    void Append(MqttMessage message, std::uint64_t reading, Clock::time_point now) override;
    std::vector<QueuedMessage> Hand(std::size_t most) override;
    void AcknowledgedUpTo(std::uint64_t number) override;
    void ReturnLast(std::size_t count) override;
    void ReturnAll() override { ReturnLast(m_handed.size()); }
    void LetGo(std::uint64_t number) override;
    Clock::time_point Sync(Clock::time_point now) override;
    std::optional<SyncJob> BeginSync(Clock::time_point now) override;
    void RunSync(SyncJob& job) const override;
    void EndSync(const SyncJob& job) override;

    std::int64_t Count() const override;
    std::int64_t Dropped() const override { return m_dropped; }
    // The segments' bytes.
    std::int64_t Bytes() const;
    // Whether the disk takes no records now: they wait in memory, the newest kMemoryMost.
    bool DiskFailing() const override { return m_diskFailing; }
    // For tests: a disk that holds no more than `bytes` of segments, as a full one (-1: the
    // disk's own room).
    void LimitDiskForTesting(std::int64_t bytes) { m_diskRoom = bytes; }
    // fdatasync calls so far of the records, and of the marker (for reading numbers reserved).
    std::int64_t Syncs() const { return m_syncs; }
    std::int64_t MarkerSyncs() const { return m_markerSyncs; }
    // What a power cut would leave: each segment's bytes up to its last sync, and the marker's
    // bytes at its last sync (empty when never synced).
    struct Durable {
        std::map<std::uint64_t, std::int64_t> segments; // by first number
        QByteArray marker;
    };
    const Durable& DurableForTesting() const { return m_durable; }

private:
    struct Segment {
        std::uint64_t first = 0; // the number in its name; its records' are this or higher
        std::uint64_t last = 0; // of its last record, first - 1 when it has none
        std::int64_t size = 0;
        std::map<std::int64_t, std::int64_t>
            skips; // damaged bytes: from an offset to the next record
    };
    // Where a record starts: a segment (by its first number) and an offset in it.
    struct Position {
        std::uint64_t segment = 0;
        std::int64_t offset = 0;
        bool operator==(const Position&) const = default;
    };
    // A record appended and not handed yet, as it is in its segment.
    struct Fresh {
        std::uint64_t number;
        Position at;
        std::int64_t size;
        MqttMessage message;
    };
    struct Handed {
        std::uint64_t number;
        Position at; // of segment 0 for one in memory
    };
    // A record the disk did not take.
    struct Unwritten {
        std::uint64_t number;
        std::uint64_t reading;
        MqttMessage message;
    };

    MessageSpool(QString directory, std::int64_t cap, int lockFd, const QByteArray& boot);
    bool Load(); // false: the directory cannot be read
    bool ScanSegment(Segment& segment); // false: it is no segment to use
    std::int64_t LoseRecords(std::uint64_t first, std::uint64_t last); // how many were waiting
    QString SegmentPath(std::uint64_t first) const;
    // Of the newest segment, opening it (starting it at `number` when there is none) when
    // needed; -1 on failure.
    int WriteFd(std::uint64_t number);
    // Appends a record to the newest segment, or to a new one; false with m_writeError set when
    // the disk does not take it.
    bool WriteRecord(
        std::uint64_t number, std::uint64_t reading, MqttMessage& message, Clock::time_point now);
    bool TryWrite(
        std::uint64_t number, std::uint64_t reading, MqttMessage& message, Clock::time_point now);
    bool WriteUnwritten(Clock::time_point now);
    void MakeRoom();
    void StartSegment(std::uint64_t first);
    void DropOldest();
    void RemoveOldest();
    void DeleteAcknowledged();
    QByteArray MarkerBytes() const;
    void WriteMarker();
    // Reserves reading numbers past `reading` when it is beyond those reserved and synced: the
    // marker is written and synced before the number may be on disk or at the broker. Sync()
    // reserves ahead, so that this is rare.
    void Reserve(std::uint64_t reading);
    // Records written and not synced that the broker has not acknowledged.
    std::size_t WaitingSync();
    void SyncData(int fd); // fdatasync of the segment written to, counted
    void Complain(const QString& text) const;
    void CloseReading();
    Segment* SegmentOf(std::uint64_t first);

    const QString m_directory;
    const std::int64_t m_cap;
    const std::int64_t m_segmentSize;
    int m_lockFd = -1;
    int m_writeFd = -1;
    int m_markerFd = -1;
    int m_readFd = -1; // of m_readSegment, kept open between hands
    std::uint64_t m_readSegment = 0;
    std::deque<Segment> m_segments; // oldest first; the last is written to
    std::uint64_t m_next = 1; // the number of the next record
    std::uint64_t m_acked = 0; // every record up to it is acknowledged
    std::uint64_t m_readings = 0;
    Position m_cursor; // of the next record to hand
    std::uint64_t m_cursorNumber = 0; // of the record there; m_next when none
    std::deque<Handed> m_handed;
    std::deque<Fresh> m_fresh; // oldest first, at most kFreshMost
    std::set<std::uint64_t> m_letGo; // handed ones no broker takes, until acknowledged past
    std::int64_t m_dropped = 0;
    std::int64_t m_unsynced = 0; // records written since the last sync
    // Of those, the ones not acknowledged when last looked, oldest first, with when appended.
    std::deque<std::pair<std::uint64_t, Clock::time_point>> m_waitingSync;
    std::uint64_t m_reserved = 0; // reading numbers up to it reserved in the marker written
    std::uint64_t m_reservedDurable = 0; // and in the marker synced
    const QByteArray m_boot;
    Durable m_durable;
    bool m_markerDirty = false;
    Clock::time_point m_markerDirtySince; // the epoch while not seen dirty by Sync()
    std::int64_t m_syncs = 0;
    std::int64_t m_markerSyncs = 0;
    // While the disk takes nothing, the newest records wait here, after those in the segments.
    std::deque<Unwritten> m_unwritten;
    bool m_diskFailing = false;
    int m_writeError = 0; // errno of the last failed write
    Clock::time_point m_retryAt;
    std::int64_t m_diskRoom = -1;
};

// The queue the settings ask for: the spool opened and locked, or nothing for the memory only.
std::variant<std::unique_ptr<DeliveryQueue>, MessageSpool::Error> OpenDeliveryQueue(
    const MqttSettings& settings);

} // namespace hydravelon
