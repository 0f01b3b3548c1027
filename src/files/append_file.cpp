// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "append_file.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hydravelon
{

AppendFile::~AppendFile()
{
    Close();
}

std::optional<QString> AppendFile::Open(const QString& path)
{
    Close();
    const QByteArray name = QFile::encodeName(path);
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
    struct stat status {
    };
    return ::fstat(m_fd, &status) == 0 && status.st_size == 0;
}

void AppendFile::TakeTurn()
{
    // A turn held longer by anything else is not waited for: one write keeps a line whole
    // among other writers all the same.
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
            return;
        ::usleep(1000);
    }
}

void AppendFile::CutTornLastLine(const std::function<bool(const QByteArray&)>& isPieceOfLine)
{
    constexpr off_t kLookBack = 64 * 1024;
    struct stat status {
    };
    if (!m_readable || ::fstat(m_fd, &status) != 0 || status.st_size == 0)
        return;
    const off_t from = std::max<off_t>(0, status.st_size - kLookBack);
    QByteArray end(static_cast<qsizetype>(status.st_size - from), '\0');
    if (::pread(m_fd, end.data(), static_cast<std::size_t>(end.size()), from) != end.size())
        return;
    const qsizetype lastLineStart = end.lastIndexOf('\n') + 1;
    if (lastLineStart == 0 && from > 0)
        return; // a last line longer than what was read is no piece of a line of ours
    const QByteArray lastLine = end.mid(lastLineStart);
    if (lastLine.isEmpty() || !isPieceOfLine(lastLine))
        return;
    [[maybe_unused]] const int cut = ::ftruncate(m_fd, status.st_size - lastLine.size());
}

std::optional<QString> AppendFile::Append(const QByteArray& line)
{
    struct stat status {
    };
    if (::fstat(m_fd, &status) != 0)
        return qt_error_string(errno);
    // A file whose folder was removed takes lines that nobody will ever find.
    if (status.st_nlink == 0)
        return QStringLiteral("soubor byl smazán");
    const auto size = static_cast<ssize_t>(line.size());
    ssize_t written = 0;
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
    return QStringLiteral("do souboru se vešlo jen %1 z %2 bajtů řádku").arg(written).arg(size);
}

void AppendFile::Close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

} // namespace hydravelon
