// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "regular_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hydravelon
{

namespace
{

// Maps a stat mode to the kind that Kind() reports; a mode matching none of the tests is Other.
FileKind KindOf(mode_t mode)
{
    if (S_ISREG(mode))
        return FileKind::Regular;
    if (S_ISDIR(mode))
        return FileKind::Folder;
    if (S_ISFIFO(mode))
        return FileKind::Fifo;
    if (S_ISCHR(mode))
        return FileKind::CharacterDevice;
    if (S_ISBLK(mode))
        return FileKind::BlockDevice;
    if (S_ISSOCK(mode))
        return FileKind::Socket;
    return FileKind::Other;
}

} // namespace

RegularFile::RegularFile(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat status {
    };
    // False, with the outcome set, where what was looked at is no regular file.
    const auto regular = [this, &status] {
        m_kind = KindOf(status.st_mode);
        if (m_kind != FileKind::Regular)
            m_outcome = Opening::NotAFile;
        return m_kind == FileKind::Regular;
    };
    // stat() follows links, so a link to a regular file passes, and a device is turned away before
    // any open.
    if (::stat(name.constData(), &status) != 0) {
        m_error = errno;
        return;
    }
    if (!regular())
        return;
    // O_NONBLOCK keeps a FIFO put at the path after the look from holding up the open.
    do
        m_descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (m_descriptor < 0 && errno == EINTR);
    // This second look is at the descriptor, so the kind and permissions are those of the file
    // that will be read.
    if (m_descriptor < 0 || ::fstat(m_descriptor, &status) != 0) {
        m_error = errno;
        return;
    }
    if (!regular())
        return;
    // The mask 07777 keeps the set-user-ID, set-group-ID and sticky bits beside the nine read,
    // write and execute bits.
    m_permissions = static_cast<unsigned>(status.st_mode & 07777);
    m_outcome = Opening::Opened;
}

RegularFile::~RegularFile()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}

qint64 RegularFile::Read(char* into, qint64 room)
{
    // A file that was never opened leaves Error() as the constructor set it.
    if (m_outcome != Opening::Opened)
        return -1;
    for (;;) {
        const ssize_t got = ::read(m_descriptor, into, static_cast<std::size_t>(room));
        if (got >= 0)
            return got;
        if (errno != EINTR) {
            m_error = errno;
            return -1;
        }
    }
}

} // namespace hydravelon
