// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The system calls of AppendFile on Linux and other POSIX systems.
#include "append_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hydravelon
{

std::optional<QString> AppendFile::Open(const QString& path)
{
    Close();
    m_missingLineEnd.clear();
    const QByteArray name = QFile::encodeName(path);
    // Without O_NONBLOCK the open of a FIFO for writing would wait for a reader.
    constexpr int flags = O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd = ::open(name.constData(), O_RDWR | flags, 0666);
    m_readable = fd >= 0;
    // A file the user may write but not read is still written to.
    if (!m_readable && (errno == EACCES || errno == EPERM))
        fd = ::open(name.constData(), O_WRONLY | flags, 0666);
    if (fd < 0)
        return qt_error_string(errno);
    struct stat status {
    };
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return QStringLiteral("není to obyčejný soubor");
    }
    m_fd = fd;
    return std::nullopt;
}

bool AppendFile::IsEmpty() const
{
    return Size() == 0;
}

bool AppendFile::IsSameFileAs(const QString& path) const
{
    struct stat mine {
    };
    struct stat other {
    };
    return ::fstat(m_fd, &mine) == 0 && ::stat(QFile::encodeName(path).constData(), &other) == 0
        && mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

bool AppendFile::TakeTurn()
{
    // A turn held longer by anything else is not waited for: one write keeps a line whole
    // among other writers all the same.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK)
            return false;
        ::usleep(1000);
    }
    return false;
}

bool AppendFile::TakeAlone()
{
    // flock() belongs to the open file, so two handles in one program exclude each other too.
    return ::flock(m_fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
}

std::optional<qint64> AppendFile::Size() const
{
    struct stat status {
    };
    if (::fstat(m_fd, &status) != 0)
        return std::nullopt;
    return qint64(status.st_size);
}

std::optional<QByteArray> AppendFile::ReadAt(qint64 offset, qint64 count) const
{
    QByteArray bytes(static_cast<qsizetype>(count), '\0');
    ssize_t read = 0;
    do {
        read = ::pread(m_fd, bytes.data(), static_cast<std::size_t>(bytes.size()), offset);
    } while (read < 0 && errno == EINTR);
    if (read < 0)
        return std::nullopt;
    bytes.truncate(static_cast<qsizetype>(read));
    return bytes;
}

void AppendFile::TruncateTo(qint64 size)
{
    [[maybe_unused]] const int cut = ::ftruncate(m_fd, static_cast<off_t>(size));
}

std::optional<QString> AppendFile::WriteWhole(const QByteArray& bytes)
{
    struct stat status {
    };
    if (::fstat(m_fd, &status) != 0)
        return qt_error_string(errno);
    // A file whose folder was removed takes lines that nobody will ever find.
    if (status.st_nlink == 0)
        return QStringLiteral("soubor byl smazán");
    const auto size = static_cast<ssize_t>(bytes.size());
    ssize_t written = 0;
    do {
        written = ::write(m_fd, bytes.constData(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written == size)
        return std::nullopt;
    if (written < 0)
        return qt_error_string(errno);
    // Half a line would run into whatever comes next in the file.
    if (::ftruncate(m_fd, status.st_size) != 0)
        return u"zapsala se jen část řádku a nedala se vzít zpět: " + qt_error_string(errno);
    return QStringLiteral("do souboru se vešlo jen %1 z %2 bajtů řádku").arg(written).arg(size);
}

void AppendFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace hydravelon
