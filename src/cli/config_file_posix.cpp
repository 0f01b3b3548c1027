// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config_file.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hydravelon
{

namespace
{

QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("složka");
    if (S_ISFIFO(mode))
        return QStringLiteral("roura (FIFO)");
    if (S_ISCHR(mode))
        return QStringLiteral("znakové zařízení");
    if (S_ISBLK(mode))
        return QStringLiteral("blokové zařízení");
    if (S_ISSOCK(mode))
        return QStringLiteral("soket");
    return QStringLiteral("zvláštní soubor");
}

ConfigFileRead Refusal(ConfigFileRead::Outcome outcome, const QString& what = {})
{
    return { outcome, {}, what };
}

ConfigFileRead FromErrno(int error)
{
    // The same mapping of errno to outcomes that the non-POSIX reader uses.
    if (error == ENOENT || error == ENOTDIR)
        return Refusal(ConfigFileRead::Outcome::Missing);
    if (error == EACCES || error == EPERM)
        return Refusal(ConfigFileRead::Outcome::NoRights);
    return Refusal(ConfigFileRead::Outcome::Failed, qt_error_string(error));
}

// Closes the descriptor on every return below. Copying is deleted, so it is closed once, and a
// failed open (negative) is never closed.
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return m_fd; }

private:
    int m_fd;
};

} // namespace

ConfigFileRead ReadConfigFile(const QString& path, qint64 largest)
{
    // Turns the path into the file system's encoding for the POSIX calls.
    const QByteArray name = QFile::encodeName(path);
    // A look first, so that a device is not even opened (opening a serial line raises its DTR).
    struct stat status {
    };
    // stat follows symbolic links, so a link to a regular file is accepted.
    if (::stat(name.constData(), &status) != 0)
        return FromErrno(errno);
    if (!S_ISREG(status.st_mode))
        return Refusal(ConfigFileRead::Outcome::NotAFile, KindOf(status.st_mode));

    // O_NONBLOCK keeps the open from waiting when a FIFO appears at the path after the look.
    // O_NOCTTY stops a terminal from becoming the controlling one. O_CLOEXEC keeps the descriptor
    // out of child processes.
    const Descriptor file(::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.Get() < 0)
        return FromErrno(errno);
    // Checks what was actually opened, since the path may have changed between stat and open.
    if (::fstat(file.Get(), &status) != 0)
        return FromErrno(errno);
    if (!S_ISREG(status.st_mode))
        return Refusal(ConfigFileRead::Outcome::NotAFile, KindOf(status.st_mode));

    QByteArray bytes;
    char block[16 * 1024];
    // The same size rule as the other reader: the total can pass `largest` by up to one 16 KiB
    // block before TooLarge is returned.
    while (bytes.size() <= largest) {
        const ssize_t got = ::read(file.Get(), block, sizeof block);
        // A read interrupted by a signal is simply tried again.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return FromErrno(errno);
        if (got == 0)
            return { ConfigFileRead::Outcome::Read, bytes, {} };
        bytes.append(block, got);
    }
    return Refusal(ConfigFileRead::Outcome::TooLarge);
}

} // namespace hydravelon
