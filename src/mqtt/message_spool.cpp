// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "message_spool.h"

#include <QtEndian>
#include <array>

namespace hydravelon
{

namespace
{

// Each of the 256 entries is the running value after eight one-bit steps on that byte value,
// lowest bit first. kCrcTable builds it at compile time.
constexpr std::array<std::uint32_t, 256> MakeCrcTable()
{
    std::array<std::uint32_t, 256> table {};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr auto kCrcTable = MakeCrcTable();

// The body's fixed part: two numbers, the retained flag and the topic's length.
constexpr std::size_t kFixedBody = 8 + 8 + 1 + 4;

// Little-endian bytes make a record read the same on a host of either byte order.
template <typename T> void Put(QByteArray& out, T value)
{
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

// The running value starts with all bits set and is inverted at the end, so empty input gives 0.
// Each byte picks its table entry by the low byte of the running value XOR that byte.
std::uint32_t Crc32(const char* data, std::size_t size)
{
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
        c = kCrcTable[(c ^ static_cast<unsigned char>(data[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// A record is three 4-byte fields (magic, body length, body CRC) and then the body: number 8,
// reading 8, retained 1, topic length 4, topic, payload. The payload's length is not stored; it is
// the rest of the body. Example: topic "a/b" with payload "1" gives a body of 21 + 3 + 1 = 25
// bytes.
QByteArray EncodeSpoolRecord(
    std::uint64_t number, std::uint64_t reading, const MqttMessage& message)
{
    QByteArray body;
    body.reserve(
        static_cast<qsizetype>(kFixedBody) + message.topic.size() + message.payload.size());
    Put<std::uint64_t>(body, number);
    Put<std::uint64_t>(body, reading);
    body.append(message.retained ? '\1' : '\0');
    Put<std::uint32_t>(body, static_cast<std::uint32_t>(message.topic.size()));
    body += message.topic;
    body += message.payload;
    QByteArray record;
    record.reserve(static_cast<qsizetype>(kSpoolHeaderSize) + body.size());
    Put<std::uint32_t>(record, kSpoolMagic);
    Put<std::uint32_t>(record, static_cast<std::uint32_t>(body.size()));
    Put<std::uint32_t>(record, Crc32(body.constData(), static_cast<std::size_t>(body.size())));
    record += body;
    return record;
}

// 0 stands for any unusable header: a wrong magic, or a length below the 21-byte fixed part or
// above kLongestSpoolBody.
std::uint32_t SpoolBodyLength(const char* header)
{
    if (qFromLittleEndian<std::uint32_t>(header) != kSpoolMagic)
        return 0;
    const auto length = qFromLittleEndian<std::uint32_t>(header + 4);
    return length < kFixedBody || length > kLongestSpoolBody ? 0 : length;
}

// The length and the CRC are checked before any field is read. The topic length is then checked
// against the room left, so both mid() calls stay inside the body. A false from that second check
// leaves number, reading and retained already written into `record`.
bool DecodeSpoolRecord(const char* header, const QByteArray& body, SpoolRecord& record)
{
    const std::uint32_t length = SpoolBodyLength(header);
    if (length == 0 || static_cast<std::uint32_t>(body.size()) != length
        || qFromLittleEndian<std::uint32_t>(header + 8)
            != Crc32(body.constData(), static_cast<std::size_t>(body.size())))
        return false;
    const char* at = body.constData();
    record.number = qFromLittleEndian<std::uint64_t>(at);
    record.reading = qFromLittleEndian<std::uint64_t>(at + 8);
    record.message.retained = at[16] != 0;
    const auto topicLength = qFromLittleEndian<std::uint32_t>(at + 17);
    if (topicLength > length - kFixedBody)
        return false;
    record.message.topic = body.mid(kFixedBody, topicLength);
    record.message.payload = body.mid(static_cast<qsizetype>(kFixedBody) + topicLength);
    return true;
}

std::variant<std::unique_ptr<DeliveryQueue>, MessageSpool::Error> OpenDeliveryQueue(
    const MqttSettings& settings)
{
    // An empty directory gives an empty pointer, not an error; no spool was asked for. An error
    // from MessageSpool::Open() is passed on as it is.
    if (settings.spoolDirectory.isEmpty())
        return std::unique_ptr<DeliveryQueue>();
    auto opened = MessageSpool::Open(settings.spoolDirectory, settings.spoolCap);
    if (auto* error = std::get_if<MessageSpool::Error>(&opened))
        return std::move(*error);
    return std::unique_ptr<DeliveryQueue>(
        std::move(std::get<std::unique_ptr<MessageSpool>>(opened)));
}

} // namespace hydravelon
