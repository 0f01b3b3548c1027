// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "append_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hydravelon
{

AppendFile::~AppendFile()
{
    // Releases the descriptor so an object destroyed while open does not keep the file open;
    // Close() on a closed object does nothing.
    Close();
}

std::optional<QString> AppendFile::Open(const QString& path, const QByteArray& header)
{
    Close();
    // O_APPEND puts every write at the current end of the file, O_NONBLOCK makes opening a FIFO
    // that has no reader fail at once instead of waiting, and the 0666 mode is narrowed by the
    // umask.
    const int fd = ::open(QFile::encodeName(path).constData(),
        O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0)
        return qt_error_string(errno);
    struct stat status {
    };
    // fstat() checks what the descriptor actually opened, which is the target of any symbolic
    // link. A link to a regular file passes, while a FIFO or a device is closed and refused.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return QStringLiteral("není to obyčejný soubor");
    }
    m_fd = fd;
    // A file that already has content already has its header, so reopening an existing recording
    // does not write a second one.
    if (status.st_size > 0)
        return std::nullopt;
    auto failed = Append(header);
    // When the header does not go in whole, the object is left closed, so IsOpen() also shows the
    // failure.
    if (failed)
        Close();
    return failed;
}

std::optional<QString> AppendFile::Append(const QByteArray& line)
{
    // With O_APPEND, this size is where the new line will begin, which makes it the length to cut
    // back to after a partial write.
    struct stat status {
    };
    if (::fstat(m_fd, &status) != 0)
        return qt_error_string(errno);
    // A file whose folder was removed takes lines that nobody will ever find.
    if (status.st_nlink == 0)
        return QStringLiteral("soubor byl smazán");
    const auto size = static_cast<ssize_t>(line.size());
    ssize_t written = 0;
    // Only an interrupted write is retried. A short write is not continued.
    do {
        written = ::write(m_fd, line.constData(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written == size)
        return std::nullopt;
    if (written < 0)
        return qt_error_string(errno);
    // Half a line would run into whatever comes next in the file.
    if (::ftruncate(m_fd, status.st_size) != 0)
        return u"zapsala se jen část řádku a nedala se vzít zpět: " + qt_error_string(errno);
    // This is reached only after the cut back has succeeded. For example, a 100-byte file and a
    // 30-byte line of which 12 bytes went in is back to 100 bytes, and the message names 12 of 30.
    return QStringLiteral("do souboru se vešlo jen %1 z %2 bajtů řádku").arg(written).arg(size);
}

void AppendFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    // m_fd is reset even when nothing was open, which is what IsOpen() relies on.
    m_fd = -1;
}

} // namespace hydravelon
