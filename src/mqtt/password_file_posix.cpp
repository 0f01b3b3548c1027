// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "password_file.h"
#include "regular_file.h"

#include <array>
#include <cerrno>
#include <cstring>

namespace hydravelon
{

namespace
{

// The longest password MQTT carries.
constexpr qsizetype kLongestPassword = 65535;

PasswordFileError Refused(const QString& path, const QString& why)
{
    return { PasswordFileError::Kind::WrongUsage, u"Soubor s heslem " + path + u' ' + why };
}

PasswordFileError Unreadable(const QString& path, int error)
{
    QString why;
    switch (error) {
    case ENOENT:
        why = QStringLiteral("neexistuje.");
        break;
    case EACCES:
        why = QStringLiteral("chybí právo ke čtení.");
        break;
    default:
        why = QString::fromLocal8Bit(std::strerror(error)) + u'.';
        break;
    }
    return { PasswordFileError::Kind::Unreadable,
        u"Soubor s heslem " + path + u" nelze přečíst: " + why };
}

} // namespace

std::variant<QByteArray, PasswordFileError> ReadPasswordFile(const QString& path)
{
    // A FIFO in the file's place would otherwise hold the program until someone writes into it.
    // The permissions are those of what was opened, so nothing can be swapped in between the
    // check and the reading.
    RegularFile file(path);
    switch (file.Outcome()) {
    case RegularFile::Opening::Failed:
        return Unreadable(path, file.Error());
    case RegularFile::Opening::NotAFile:
        return Refused(path, QStringLiteral("není obyčejný soubor."));
    case RegularFile::Opening::Opened:
        break;
    }
    const unsigned mode = file.Permissions();
    if ((mode & 077) != 0)
        return Refused(path,
            u"smí číst jen jeho vlastník, má však práva "
                + QStringLiteral("%1").arg(mode, 4, 8, QLatin1Char('0'))
                + u": nastavte je příkazem " + u"chmod 600 " + path
                + u" a heslo změňte, mohl je číst i někdo jiný.");

    // Only the first line counts; reading stops at its end.
    std::array<char, 4096> chunk {};
    QByteArray line;
    // Room enough that the password is never moved, leaving a copy behind in freed memory.
    line.reserve(kLongestPassword + static_cast<qsizetype>(chunk.size()) + 2);
    bool ended = false;
    while (!ended && line.size() <= kLongestPassword + 1) {
        const qint64 count = file.Read(chunk.data(), qint64(chunk.size()));
        if (count < 0) {
            explicit_bzero(chunk.data(), chunk.size());
            explicit_bzero(line.data(), static_cast<std::size_t>(line.size()));
            return Unreadable(path, file.Error());
        }
        if (count == 0)
            break;
        const auto* newline = static_cast<const char*>(
            std::memchr(chunk.data(), '\n', static_cast<std::size_t>(count)));
        ended = newline != nullptr;
        line.append(chunk.data(), ended ? newline - chunk.data() : count);
    }
    explicit_bzero(chunk.data(), chunk.size());
    if (line.endsWith('\r'))
        line.chop(1);

    const auto refuse = [&line, &path](const char16_t* why) {
        explicit_bzero(line.data(), static_cast<std::size_t>(line.size()));
        return Refused(path, QString::fromUtf16(why));
    };
    if (line.isEmpty())
        return refuse(u"nemá na prvním řádku heslo, první řádek je prázdný.");
    if (line.size() > kLongestPassword)
        return refuse(u"má první řádek delší než 65535 bajtů, tak dlouhé heslo MQTT neunese.");
    if (line.contains('\0'))
        return refuse(u"má na prvním řádku nulový bajt, ten heslo obsahovat nemůže.");
    return line;
}

} // namespace hydravelon
