// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "message_spool.h"

#include <QDir>
#include <QFile>
#include <QtEndian>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hydravelon
{

namespace
{

constexpr char kLockName[] = "lock";
constexpr char kMarkerName[] = "acked";
constexpr char kSegmentSuffix[] = ".seg";
// The acknowledged number, the last reading's number and their CRC-32, as an older version wrote.
constexpr std::size_t kOldMarkerSize = 8 + 8 + 4;
// The boot's id as the kernel tells it: a UUID in text.
constexpr std::size_t kBootIdSize = 36;
// The acknowledged number, the last reading's number, the last reading number reserved, the boot
// it was written in and their CRC-32.
constexpr std::size_t kMarkerSize = 8 + 8 + 8 + kBootIdSize + 4;

bool WriteAll(int fd, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool ReadAt(int fd, char* data, std::size_t size, std::int64_t offset)
{
    while (size > 0) {
        const ssize_t got = ::pread(fd, data, size, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<std::size_t>(got);
        offset += got;
    }
    return true;
}

// Opens a spool file of this program's own: never through a symbolic link, and only a regular
// file (a device or a FIFO would hang the start or grow without end). -1 with errno set else.
int OpenOwnFile(const QString& path, int flags)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat status {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        errno = EINVAL;
        return -1;
    }
    // Regular files ignore O_NONBLOCK; it only kept a FIFO from blocking the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// A segment's bytes in pieces of a bounded size, whatever the file's.
class SegmentReader
{
public:
    static constexpr std::int64_t kPiece = 1 << 20;

    SegmentReader(int fd, std::int64_t size)
        : m_fd(fd)
        , m_size(size)
    {
    }

    std::int64_t Size() const { return m_size; }

    // The `count` bytes at `offset`, valid until the next call; nullptr past the end or on a
    // failed read.
    const char* At(std::int64_t offset, std::int64_t count)
    {
        if (offset < 0 || count < 0 || offset + count > m_size)
            return nullptr;
        if (offset < m_start || offset + count > m_start + m_buffer.size()) {
            const std::int64_t length = std::min(m_size - offset, std::max(count, kPiece));
            m_buffer.resize(static_cast<qsizetype>(length));
            m_start = offset;
            if (!ReadAt(m_fd, m_buffer.data(), static_cast<std::size_t>(length), offset)) {
                m_buffer.clear();
                return nullptr;
            }
        }
        return m_buffer.constData() + (offset - m_start);
    }

private:
    int m_fd;
    std::int64_t m_size;
    std::int64_t m_start = 0;
    QByteArray m_buffer;
};

// The record at `offset`, whole and intact, or false.
bool RecordAt(SegmentReader& reader, std::int64_t offset, SpoolRecord& record, std::int64_t& size)
{
    const char* header = reader.At(offset, kSpoolHeaderSize);
    if (!header)
        return false;
    const std::uint32_t length = SpoolBodyLength(header);
    if (length == 0)
        return false;
    char headerCopy[kSpoolHeaderSize];
    std::memcpy(headerCopy, header, kSpoolHeaderSize);
    const char* body = reader.At(offset + static_cast<std::int64_t>(kSpoolHeaderSize), length);
    if (!body
        || !DecodeSpoolRecord(
            headerCopy, QByteArray::fromRawData(body, static_cast<qsizetype>(length)), record))
        return false;
    size = static_cast<std::int64_t>(kSpoolHeaderSize + length);
    return true;
}

} // namespace

QByteArray MessageSpool::BootId()
{
    QByteArray id(kBootIdSize, '\0');
    const int fd = ::open("/proc/sys/kernel/random/boot_id", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const bool read = ReadAt(fd, id.data(), kBootIdSize, 0);
    ::close(fd);
    return read ? id : QByteArray();
}

std::variant<std::unique_ptr<MessageSpool>, MessageSpool::Error> MessageSpool::Open(
    const QString& directory, std::int64_t cap, const QByteArray& boot)
{
    const QString start = u"Frontu zpráv pro broker MQTT ve složce " + directory;
    if (!QDir().mkpath(directory))
        return Error { Error::Kind::Failed, start + u" nelze vytvořit." };
    const QByteArray lockPath = QFile::encodeName(directory + u'/' + QLatin1String(kLockName));
    const int lockFd
        = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return Error { Error::Kind::Failed,
            start + u" nelze otevřít: " + qt_error_string(errno) + u'.' };
    if (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(lockFd);
        if (error == EWOULDBLOCK)
            return Error { Error::Kind::Locked,
                start + u" už používá jiný běžící program se stejným identifikátorem klienta." };
        return Error { Error::Kind::Failed,
            start + u" nelze zamknout: " + qt_error_string(error) + u'.' };
    }
    std::unique_ptr<MessageSpool> spool(new MessageSpool(directory, cap, lockFd, boot));
    if (!spool->Load())
        return Error { Error::Kind::Failed, start + u" nelze přečíst." };
    return spool;
}

MessageSpool::MessageSpool(QString directory, std::int64_t cap, int lockFd, const QByteArray& boot)
    : m_directory(std::move(directory))
    , m_cap(cap)
    , m_segmentSize(std::clamp<std::int64_t>(cap / 16, 64 << 10, 16 << 20))
    , m_lockFd(lockFd)
    , m_boot(boot.leftJustified(kBootIdSize, '\0', true))
{
}

MessageSpool::~MessageSpool()
{
    Close();
}

void MessageSpool::Close()
{
    if (m_lockFd < 0)
        return;
    // The last chance for what waits in memory.
    if (!m_unwritten.empty()) {
        MakeRoom();
        WriteUnwritten(Clock::now());
    }
    if (m_writeFd >= 0) {
        if (m_unsynced > 0)
            SyncData(m_writeFd);
        ::close(m_writeFd);
        m_writeFd = -1;
    }
    WriteMarker();
    if (m_markerFd >= 0)
        ::close(m_markerFd);
    m_markerFd = -1;
    CloseReading();
    ::close(m_lockFd);
    m_lockFd = -1;
}

void MessageSpool::CloseReading()
{
    if (m_readFd >= 0)
        ::close(m_readFd);
    m_readFd = -1;
    m_readSegment = 0;
}

QString MessageSpool::SegmentPath(std::uint64_t first) const
{
    return m_directory + u'/' + QStringLiteral("%1").arg(first, 20, 10, QLatin1Char('0'))
        + QLatin1String(kSegmentSuffix);
}

void MessageSpool::Complain(const QString& text) const
{
    std::fprintf(stderr, "%s\n", qUtf8Printable(u"hydravelon: " + text));
}

bool MessageSpool::Load()
{
    const QString markerPath = m_directory + u'/' + QLatin1String(kMarkerName);
    // Readings numbered after a marker's reservation after a power cut; none for an unknown boot.
    bool sameBoot = false;
    if (const int markerFd = OpenOwnFile(markerPath, O_RDONLY); markerFd >= 0) {
        struct stat status {
        };
        QByteArray bytes;
        if (::fstat(markerFd, &status) == 0
            && (status.st_size == kMarkerSize || status.st_size == kOldMarkerSize)) {
            bytes.resize(static_cast<qsizetype>(status.st_size));
            if (!ReadAt(markerFd, bytes.data(), static_cast<std::size_t>(bytes.size()), 0))
                bytes.clear();
        }
        ::close(markerFd);
        const qsizetype checked = bytes.size() - 4;
        if (!bytes.isEmpty()
            && qFromLittleEndian<std::uint32_t>(bytes.constData() + checked)
                == Crc32(bytes.constData(), static_cast<std::size_t>(checked))) {
            m_acked = qFromLittleEndian<std::uint64_t>(bytes.constData());
            m_readings = qFromLittleEndian<std::uint64_t>(bytes.constData() + 8);
            if (bytes.size() == kMarkerSize) {
                m_reserved = qFromLittleEndian<std::uint64_t>(bytes.constData() + 16);
                m_reservedDurable = m_reserved;
                sameBoot = m_boot != QByteArray(kBootIdSize, '\0')
                    && bytes.mid(24, kBootIdSize) == m_boot;
                if (!sameBoot)
                    m_readings = std::max(m_readings, m_reserved);
            }
        } else {
            Complain(markerPath
                + u": poškozená značka potvrzených zpráv, zprávy se pošlou znovu všechny.");
        }
    }
    const QDir dir(m_directory);
    if (!dir.isReadable())
        return false;
    std::vector<std::uint64_t> firsts;
    for (const QString& name :
        dir.entryList({ u'*' + QLatin1String(kSegmentSuffix) }, QDir::Files | QDir::System)) {
        bool ok = false;
        const std::uint64_t first = name.chopped(4).toULongLong(&ok);
        if (ok && first > 0)
            firsts.push_back(first);
    }
    std::sort(firsts.begin(), firsts.end());
    m_cursorNumber = 0;
    for (const std::uint64_t first : firsts) {
        Segment segment { first, first - 1, 0, {} };
        if (!ScanSegment(segment)) {
            // Left as it is, and its name never taken by a new segment.
            m_next = std::max(m_next, first + 1);
            continue;
        }
        if (segment.last < segment.first) {
            QFile::remove(SegmentPath(first));
            continue;
        }
        m_next = std::max(m_next, segment.last + 1);
        m_segments.push_back(segment);
    }
    m_next = std::max(m_next, m_acked + 1);
    if (m_cursorNumber == 0) {
        m_cursorNumber = m_next;
        m_cursor = { m_segments.empty() ? m_next : m_segments.back().first,
            m_segments.empty() ? 0 : m_segments.back().size };
    }
    DeleteAcknowledged();
    return true;
}

// Reads the records of a segment. A damaged record is skipped: the next one is found by its
// header and checksum, and the records between are counted as lost. A torn or corrupt end (a crash
// in the middle of a write) is cut off.
bool MessageSpool::ScanSegment(Segment& segment)
{
    const QString path = SegmentPath(segment.first);
    const int fd = OpenOwnFile(path, O_RDWR);
    if (fd < 0) {
        // OpenOwnFile() refuses a link with ELOOP, anything but a regular file with EINVAL.
        if (errno == ELOOP || errno == EINVAL)
            Complain(path
                + u": není obyčejný soubor (je to odkaz, zařízení nebo roura), přeskakuje se.");
        else
            Complain(path + u": nelze otevřít (" + qt_error_string(errno) + u"), přeskakuje se.");
        return false;
    }
    struct stat status {
    };
    ::fstat(fd, &status);
    // No segment of this spool grows past its cap: such a file is no segment of it.
    if (status.st_size > m_cap) {
        ::close(fd);
        Complain(path + u": soubor má " + QString::number(status.st_size)
            + u" B, víc než celá fronta smí mít, přeskakuje se.");
        return false;
    }
    SegmentReader reader(fd, status.st_size);
    std::int64_t offset = 0;
    std::uint64_t expected = segment.first;
    SpoolRecord record;
    std::int64_t size = 0;
    while (offset < reader.Size()) {
        if (RecordAt(reader, offset, record, size) && record.number >= expected) {
            // Those already acknowledged are no loss.
            if (const std::int64_t lost = LoseRecords(expected, record.number - 1); lost > 0)
                Complain(path + u": poškozené zprávy před bajtem " + QString::number(offset)
                    + u" se přeskakují, ztraceno zpráv: " + QString::number(lost) + u'.');
            if (record.number > m_acked && m_cursorNumber == 0) {
                m_cursor = { segment.first, offset };
                m_cursorNumber = record.number;
            }
            m_readings = std::max(m_readings, record.reading);
            segment.last = record.number;
            expected = record.number + 1;
            offset += size;
            continue;
        }
        // The next record that is whole, intact and numbered on.
        std::int64_t next = offset + 1;
        for (; next + static_cast<std::int64_t>(kSpoolHeaderSize) <= reader.Size(); ++next) {
            const char* at = reader.At(next, 4);
            if (at && qFromLittleEndian<std::uint32_t>(at) == kSpoolMagic
                && RecordAt(reader, next, record, size) && record.number >= expected)
                break;
        }
        if (next + static_cast<std::int64_t>(kSpoolHeaderSize) > reader.Size()) {
            Complain(path + u": poškozený nebo neúplný konec od bajtu " + QString::number(offset)
                + u" (" + QString::number(reader.Size() - offset) + u" B) se zahazuje.");
            if (::ftruncate(fd, offset) != 0)
                Complain(path + u": konec nelze zahodit: " + qt_error_string(errno) + u'.');
            break;
        }
        // Skipped on every reading: the file is not rewritten.
        segment.skips.emplace(offset, next);
        offset = next;
    }
    ::close(fd);
    segment.size = offset;
    return true;
}

// Records no file holds any more: let go like those no broker takes, so that neither the count
// nor a hand takes them.
std::int64_t MessageSpool::LoseRecords(std::uint64_t first, std::uint64_t last)
{
    std::int64_t lost = 0;
    for (std::uint64_t number = std::max(first, m_acked + 1); number <= last; ++number, ++lost)
        LetGo(number);
    return lost;
}

void MessageSpool::SyncData(int fd)
{
    ::fdatasync(fd);
    ++m_syncs;
    m_waitingSync.clear();
    if (!m_segments.empty())
        m_durable.segments[m_segments.back().first] = m_segments.back().size;
}

std::size_t MessageSpool::WaitingSync()
{
    while (!m_waitingSync.empty() && m_waitingSync.front().first <= m_acked)
        m_waitingSync.pop_front();
    return m_waitingSync.size();
}

MessageSpool::Segment* MessageSpool::SegmentOf(std::uint64_t first)
{
    for (Segment& segment : m_segments)
        if (segment.first == first)
            return &segment;
    return nullptr;
}

void MessageSpool::StartSegment(std::uint64_t first)
{
    if (m_writeFd >= 0) {
        // The older segment is complete: what it holds for the broker is made durable before
        // it is left.
        if (WaitingSync() > 0)
            SyncData(m_writeFd);
        m_unsynced = 0;
        ::close(m_writeFd);
        m_writeFd = -1;
    }
    m_segments.push_back({ first, first - 1, 0, {} });
}

int MessageSpool::WriteFd(std::uint64_t number)
{
    if (m_writeFd >= 0)
        return m_writeFd;
    if (m_segments.empty())
        StartSegment(number);
    m_writeFd = OpenOwnFile(SegmentPath(m_segments.back().first), O_WRONLY | O_CREAT | O_APPEND);
    return m_writeFd;
}

bool MessageSpool::WriteRecord(
    std::uint64_t number, std::uint64_t reading, MqttMessage& message, Clock::time_point now)
{
    // An empty newest segment is named for the record it was started for.
    if (!m_segments.empty() && m_segments.back().last < m_segments.back().first
        && m_segments.back().first != number) {
        if (m_writeFd >= 0)
            ::close(m_writeFd);
        m_writeFd = -1;
        if (m_readSegment == m_segments.back().first)
            CloseReading();
        QFile::remove(SegmentPath(m_segments.back().first));
        m_segments.pop_back();
    }
    // A new segment when the newest is full, or after records that were never written.
    if (!m_segments.empty()
        && (m_segments.back().size >= m_segmentSize
            || (m_segments.back().last >= m_segments.back().first
                && m_segments.back().last + 1 != number)))
        StartSegment(number);
    const QByteArray record = EncodeSpoolRecord(number, reading, message);
    const int fd = WriteFd(number);
    const std::int64_t room = m_diskRoom < 0 ? record.size() : m_diskRoom - Bytes();
    if (fd < 0
        || !WriteAll(fd, record.constData(),
            static_cast<std::size_t>(std::clamp<std::int64_t>(room, 0, record.size())))
        || room < record.size()) {
        if (fd >= 0 && room < record.size())
            errno = ENOSPC;
        m_writeError = errno;
        // A part of the record may have been written; the records before it stay durable.
        if (m_writeFd >= 0) {
            const int error = errno;
            [[maybe_unused]] const int cut = ::ftruncate(m_writeFd, m_segments.back().size);
            if (m_unsynced > 0)
                SyncData(m_writeFd);
            m_unsynced = 0;
            ::close(m_writeFd);
            m_writeFd = -1;
            errno = error;
        }
        return false;
    }
    Segment& segment = m_segments.back();
    if (m_fresh.size() >= kFreshMost)
        m_fresh.pop_front();
    m_fresh.push_back(
        { number, { segment.first, segment.size }, record.size(), std::move(message) });
    segment.last = number;
    segment.size += record.size();
    ++m_unsynced;
    m_waitingSync.emplace_back(number, now);
    while (Bytes() > m_cap && m_segments.size() > 1)
        DropOldest();
    return true;
}

// On a full disk, what was acknowledged goes, the segment written to as well: it may be all there
// is.
void MessageSpool::MakeRoom()
{
    DeleteAcknowledged();
    if (m_segments.size() == 1 && m_segments.front().last <= m_acked) {
        if (m_writeFd >= 0)
            ::close(m_writeFd);
        m_writeFd = -1;
        m_unsynced = 0;
        m_waitingSync.clear();
        RemoveOldest();
    }
}

// Writes what waits in memory, oldest first, as far as the disk takes it. A record handed from
// memory is then handed again, if at all, from its segment.
bool MessageSpool::WriteUnwritten(Clock::time_point now)
{
    const bool cursorInMemory
        = !m_unwritten.empty() && m_cursorNumber >= m_unwritten.front().number;
    while (!m_unwritten.empty()) {
        Unwritten& first = m_unwritten.front();
        if (first.number > m_acked) {
            if (!WriteRecord(first.number, first.reading, first.message, now))
                return false;
            const Segment& segment = m_segments.back();
            const Position at { segment.first, segment.size - m_fresh.back().size };
            // Never handed from here: it is read back.
            m_fresh.pop_back();
            const auto handed = std::lower_bound(m_handed.begin(), m_handed.end(), first.number,
                [](const Handed& each, std::uint64_t number) { return each.number < number; });
            if (handed != m_handed.end() && handed->number == first.number)
                handed->at = at;
            if (first.number == m_cursorNumber)
                m_cursor = at;
        }
        m_unwritten.pop_front();
    }
    if (cursorInMemory && !m_segments.empty() && m_cursorNumber > m_segments.back().last)
        m_cursor = { m_segments.back().first, m_segments.back().size };
    return true;
}

bool MessageSpool::TryWrite(
    std::uint64_t number, std::uint64_t reading, MqttMessage& message, Clock::time_point now)
{
    if ((m_unwritten.empty() || WriteUnwritten(now)) && WriteRecord(number, reading, message, now))
        return true;
    MakeRoom();
    return WriteUnwritten(now) && WriteRecord(number, reading, message, now);
}

void MessageSpool::Append(MqttMessage message, std::uint64_t reading, Clock::time_point now)
{
    const std::uint64_t number = m_next++;
    if (reading > 0)
        Reserve(reading);
    const bool retry = !m_diskFailing || now >= m_retryAt;
    if (retry) {
        if (TryWrite(number, reading, message, now)) {
            if (m_diskFailing)
                Complain(m_directory + u": na disk lze zase zapisovat, zprávy se opět ukládají.");
            m_diskFailing = false;
            if (static_cast<std::int64_t>(WaitingSync()) >= kSyncEvery)
                Sync(now);
            return;
        }
        if (!m_diskFailing)
            Complain(m_directory + u": na disk nelze zapisovat (" + qt_error_string(m_writeError)
                + u"), zprávy čekají jen v paměti.");
        m_diskFailing = true;
        m_retryAt = now + kRetryInterval;
    }
    m_unwritten.push_back({ number, reading, std::move(message) });
    // Beyond the memory's share, the oldest not handed goes, as in a queue in memory only.
    if (static_cast<std::int64_t>(m_unwritten.size()) > kMemoryMost) {
        const auto oldest = std::lower_bound(m_unwritten.begin(), m_unwritten.end(), m_cursorNumber,
            [](const Unwritten& each, std::uint64_t number) { return each.number < number; });
        if (oldest != m_unwritten.end()) {
            if (!m_letGo.erase(oldest->number))
                ++m_dropped;
            m_unwritten.erase(oldest);
        }
    }
}

std::vector<QueuedMessage> MessageSpool::Hand(std::size_t most)
{
    std::vector<QueuedMessage> handed;
    while (handed.size() < most && m_cursorNumber < m_next) {
        // Past the segments, what the disk did not take waits in memory.
        if (!m_unwritten.empty() && m_cursorNumber >= m_unwritten.front().number) {
            const auto next = std::lower_bound(m_unwritten.begin(), m_unwritten.end(),
                m_cursorNumber,
                [](const Unwritten& each, std::uint64_t number) { return each.number < number; });
            if (next == m_unwritten.end())
                break;
            m_cursorNumber = next->number + 1;
            if (m_letGo.contains(next->number))
                continue;
            m_handed.push_back({ next->number, { 0, 0 } });
            handed.push_back({ next->number, next->message });
            continue;
        }
        const Segment* segment = SegmentOf(m_cursor.segment);
        if (!segment || m_cursor.offset >= segment->size) {
            const auto next = std::find_if(m_segments.begin(), m_segments.end(),
                [this](const Segment& each) { return each.first > m_cursor.segment; });
            if (next != m_segments.end()) {
                m_cursor = { next->first, 0 };
                m_cursorNumber = next->first;
            } else if (!m_unwritten.empty()) {
                m_cursorNumber = m_unwritten.front().number;
            } else {
                break;
            }
            continue;
        }
        if (const auto skip = segment->skips.find(m_cursor.offset); skip != segment->skips.end()) {
            m_cursor.offset = skip->second;
            continue;
        }
        // What was appended and never handed is at hand (so none of it was let go): only older
        // records, and those handed and returned, are read back.
        while (!m_fresh.empty() && m_fresh.front().number < m_cursorNumber)
            m_fresh.pop_front();
        if (!m_fresh.empty() && m_fresh.front().number == m_cursorNumber
            && m_fresh.front().at == m_cursor) {
            Fresh fresh = std::move(m_fresh.front());
            m_fresh.pop_front();
            m_cursor.offset += fresh.size;
            m_cursorNumber = fresh.number + 1;
            m_handed.push_back({ fresh.number, fresh.at });
            handed.push_back({ fresh.number, std::move(fresh.message) });
            continue;
        }
        if (m_readFd < 0 || m_readSegment != segment->first) {
            CloseReading();
            m_readFd = OpenOwnFile(SegmentPath(segment->first), O_RDONLY);
            if (m_readFd < 0)
                break;
            m_readSegment = segment->first;
        }
        const int fd = m_readFd;
        char header[kSpoolHeaderSize];
        SpoolRecord record;
        std::uint32_t length = 0;
        QByteArray body;
        if (ReadAt(fd, header, sizeof header, m_cursor.offset)
            && (length = SpoolBodyLength(header)) != 0) {
            body.resize(length);
            if (!ReadAt(fd, body.data(), length,
                    m_cursor.offset + static_cast<std::int64_t>(kSpoolHeaderSize)))
                length = 0;
        }
        if (length == 0 || !DecodeSpoolRecord(header, body, record)) {
            // Written and checked by this program: only a disk that changed it gets here. The
            // rest of the segment is skipped.
            Complain(SegmentPath(segment->first) + u": zprávu od bajtu "
                + QString::number(m_cursor.offset)
                + u" nelze přečíst, zbytek souboru se přeskočí.");
            m_dropped += static_cast<std::int64_t>(segment->last + 1 - m_cursorNumber);
            m_cursor.offset = segment->size;
            continue;
        }
        const Position at = m_cursor;
        m_cursor.offset += static_cast<std::int64_t>(kSpoolHeaderSize + length);
        m_cursorNumber = record.number + 1;
        if (m_letGo.contains(record.number))
            continue;
        m_handed.push_back({ record.number, at });
        handed.push_back({ record.number, std::move(record.message) });
    }
    return handed;
}

void MessageSpool::AcknowledgedUpTo(std::uint64_t number)
{
    if (number <= m_acked)
        return;
    while (!m_handed.empty() && m_handed.front().number <= number)
        m_handed.pop_front();
    m_acked = std::min(number, m_next - 1);
    m_letGo.erase(m_letGo.begin(), m_letGo.upper_bound(m_acked));
    while (!m_unwritten.empty() && m_unwritten.front().number <= m_acked)
        m_unwritten.pop_front();
    m_markerDirty = true;
    DeleteAcknowledged();
}

void MessageSpool::ReturnLast(std::size_t count)
{
    count = std::min(count, m_handed.size());
    if (count == 0)
        return;
    const auto first = m_handed.end() - static_cast<std::ptrdiff_t>(count);
    m_cursor = first->at;
    m_cursorNumber = first->number;
    m_handed.erase(first, m_handed.end());
}

void MessageSpool::LetGo(std::uint64_t number)
{
    if (m_letGo.insert(number).second)
        ++m_dropped;
}

// The oldest segment goes to keep the cap: its records are let go, acknowledged or not.
void MessageSpool::DropOldest()
{
    const Segment oldest = m_segments.front();
    if (oldest.last > m_acked) {
        const std::uint64_t from = std::max(oldest.first, m_acked + 1);
        m_dropped += static_cast<std::int64_t>(oldest.last + 1 - from);
        m_dropped -= std::distance(m_letGo.lower_bound(from), m_letGo.upper_bound(oldest.last));
        m_acked = oldest.last;
        m_markerDirty = true;
    }
    m_letGo.erase(m_letGo.begin(), m_letGo.upper_bound(m_acked));
    while (!m_handed.empty() && m_handed.front().number <= m_acked)
        m_handed.pop_front();
    RemoveOldest();
}

// The oldest segment's file goes; a cursor in it, or at its end, moves to the start of the next.
void MessageSpool::RemoveOldest()
{
    const std::uint64_t first = m_segments.front().first;
    m_segments.pop_front();
    m_durable.segments.erase(first);
    if (m_readSegment == first)
        CloseReading();
    QFile::remove(SegmentPath(first));
    if (m_cursor.segment == first) {
        // A cursor past the segments (on records waiting in memory) stays there; with no
        // segment left, a hand finds the next one started.
        if (!m_segments.empty() && m_cursorNumber <= m_segments.front().first) {
            m_cursor = { m_segments.front().first, 0 };
            m_cursorNumber = m_segments.front().first;
        } else {
            m_cursor = {};
        }
    }
}

// Deletes the segments, but the one written to, whose records were all acknowledged.
void MessageSpool::DeleteAcknowledged()
{
    while (m_segments.size() > 1 && m_segments.front().last <= m_acked)
        RemoveOldest();
}

QByteArray MessageSpool::MarkerBytes() const
{
    QByteArray bytes;
    bytes.resize(kMarkerSize);
    qToLittleEndian(m_acked, bytes.data());
    qToLittleEndian(m_readings, bytes.data() + 8);
    qToLittleEndian(m_reserved, bytes.data() + 16);
    std::memcpy(bytes.data() + 24, m_boot.constData(), kBootIdSize);
    const std::size_t checked = kMarkerSize - 4;
    qToLittleEndian(Crc32(bytes.constData(), checked), bytes.data() + checked);
    return bytes;
}

void MessageSpool::Reserve(std::uint64_t reading)
{
    m_readings = std::max(m_readings, reading);
    if (reading <= m_reservedDurable)
        return;
    m_reserved = std::max(m_reserved, reading - 1 + kReadingBlock);
    m_markerDirty = true;
    WriteMarker();
    // Without it synced, no number past the old reservation leaves memory; a marker that cannot
    // be written leaves the numbers to a disk that takes nothing anyway.
    if (m_markerFd >= 0 && !m_markerDirty) {
        ::fdatasync(m_markerFd);
        ++m_markerSyncs;
        m_durable.marker = MarkerBytes();
        m_reservedDurable = m_reserved;
    }
}

void MessageSpool::WriteMarker()
{
    if (!m_markerDirty)
        return;
    const QByteArray bytes = MarkerBytes();
    // Written in place: a torn marker fails its check, and then everything is sent again.
    if (m_markerFd < 0) {
        const QString path = m_directory + u'/' + QLatin1String(kMarkerName);
        m_markerFd = OpenOwnFile(path, O_WRONLY | O_CREAT);
        // A link in its place is replaced, its target left alone.
        if (m_markerFd < 0 && errno == ELOOP && ::unlink(QFile::encodeName(path).constData()) == 0)
            m_markerFd = OpenOwnFile(path, O_WRONLY | O_CREAT);
        if (m_markerFd < 0)
            return;
    }
    if (::pwrite(m_markerFd, bytes.constData(), kMarkerSize, 0)
        == static_cast<ssize_t>(kMarkerSize)) {
        m_markerDirty = false;
        m_markerDirtySince = {};
    }
}

std::optional<SyncJob> MessageSpool::BeginSync(Clock::time_point now)
{
    SyncJob job;
    // Half a block before the reservation runs out, the next is reserved.
    if (m_readings + kReadingBlock / 2 > m_reserved) {
        m_reserved = m_readings + kReadingBlock;
        m_markerDirty = true;
        WriteMarker();
        if (!m_markerDirty) {
            if (const int fd = ::fcntl(m_markerFd, F_DUPFD_CLOEXEC, 0); fd >= 0) {
                job.files.push_back(fd);
                job.reserved = m_reserved;
                job.marker = MarkerBytes();
            }
        }
    }
    // What the broker acknowledged needs no sync: it has it.
    if (const auto waiting = static_cast<std::int64_t>(WaitingSync()); waiting > 0
        && (waiting >= kSyncEvery || now - m_waitingSync.front().second >= kSyncInterval)) {
        const int fd = m_writeFd >= 0 ? ::fcntl(m_writeFd, F_DUPFD_CLOEXEC, 0) : -1;
        if (fd < 0) {
            // No segment open: its records were synced as it was left.
            m_waitingSync.clear();
            m_unsynced = 0;
            return job.files.empty() ? std::nullopt : std::optional(job);
        }
        job.files.push_back(fd);
        job.records = true;
        job.through = m_next - 1;
        job.segment = m_segments.empty() ? 0 : m_segments.back().first;
        job.size = m_segments.empty() ? 0 : m_segments.back().size;
        // The marker goes with the records: a lost one only sends some messages twice.
        WriteMarker();
    }
    if (job.files.empty() && !job.records)
        return std::nullopt;
    return job;
}

void MessageSpool::RunSync(SyncJob& job) const
{
    for (const int fd : job.files) {
        ::fdatasync(fd);
        ::close(fd);
    }
    job.files.clear();
}

void MessageSpool::EndSync(const SyncJob& job)
{
    if (job.reserved > 0) {
        ++m_markerSyncs;
        m_reservedDurable = std::max(m_reservedDurable, job.reserved);
        m_durable.marker = job.marker;
    }
    if (job.records) {
        ++m_syncs;
        while (!m_waitingSync.empty() && m_waitingSync.front().first <= job.through)
            m_waitingSync.pop_front();
        if (m_waitingSync.empty())
            m_unsynced = 0;
        if (job.segment > 0 && SegmentOf(job.segment))
            m_durable.segments[job.segment] = job.size;
    }
}

DeliveryQueue::Clock::time_point MessageSpool::Sync(Clock::time_point now)
{
    if (auto job = BeginSync(now)) {
        RunSync(*job);
        EndSync(*job);
    }
    auto due = m_waitingSync.empty() ? Clock::time_point::max()
                                     : m_waitingSync.front().second + kSyncInterval;
    // The marker follows acknowledgements at the records' pace, not at each.
    if (m_markerDirty) {
        if (m_markerDirtySince == Clock::time_point())
            m_markerDirtySince = now;
        if (now - m_markerDirtySince >= kSyncInterval)
            WriteMarker();
        else
            due = std::min(due, m_markerDirtySince + kSyncInterval);
    }
    return due;
}

std::int64_t MessageSpool::Count() const
{
    std::int64_t count = 0;
    for (const Segment& segment : m_segments)
        if (segment.last > m_acked)
            count += static_cast<std::int64_t>(segment.last - std::max(segment.first - 1, m_acked));
    return count + static_cast<std::int64_t>(m_unwritten.size())
        - static_cast<std::int64_t>(m_letGo.size());
}

std::int64_t MessageSpool::Bytes() const
{
    std::int64_t bytes = 0;
    for (const Segment& segment : m_segments)
        bytes += segment.size;
    return bytes;
}

} // namespace hydravelon
