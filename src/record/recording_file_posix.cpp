// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "recording_file_system.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hydravelon::system
{

namespace
{

// Names in Czech the kind of file a stat mode describes, for a refusal; a mode none of the tests
// matches gets the general "not an ordinary file".
QString KindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("je to složka");
    if (S_ISFIFO(mode))
        return QStringLiteral("je to roura (FIFO)");
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return QStringLiteral("je to zařízení");
    if (S_ISSOCK(mode))
        return QStringLiteral("je to soket");
    return QStringLiteral("není to obyčejný soubor");
}

// Turns an errno from stat or open into a Czech reason. A missing file and missing permission have
// their own wording; any other error gets the system's strerror text, decoded from the local
// encoding.
QString Failure(int error)
{
    switch (error) {
    case ENOENT:
        return QStringLiteral("Soubor nejde otevřít: neexistuje.");
    case EACCES:
    case EPERM:
        return QStringLiteral("Soubor nejde otevřít: chybí oprávnění ke čtení.");
    default:
        return u"Soubor nejde otevřít: " + QString::fromLocal8Bit(std::strerror(error)) + u'.';
    }
}

} // namespace

std::optional<QString> OpenRegularFile(const QString& path, QFile& file)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat before {
    };
    // stat follows symbolic links, so a link that leads to a regular file passes this check.
    if (::stat(name.constData(), &before) != 0)
        return Failure(errno);
    if (!S_ISREG(before.st_mode))
        return u"Soubor nejde otevřít jako záznam měření: " + KindOf(before.st_mode) + u'.';
    // Without waiting, should the file have become a FIFO since; it is looked at once more.
    int descriptor = -1;
    // An open interrupted by a signal is retried. O_NOCTTY keeps a terminal from becoming the
    // controlling terminal, and O_CLOEXEC keeps the descriptor out of child processes.
    do
        descriptor = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
        return Failure(errno);
    struct stat opened {
    };
    // The path may have been replaced between stat and open, so the descriptor actually opened is
    // checked again; a failing fstat refuses the file too.
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode)) {
        const QString why
            = u"Soubor nejde otevřít jako záznam měření: " + KindOf(opened.st_mode) + u'.';
        ::close(descriptor);
        return why;
    }
    // Once open, QFile owns the descriptor through AutoCloseHandle and closes it; if QFile fails,
    // nothing owns the descriptor, so it is closed here.
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return u"Soubor nejde otevřít: " + file.errorString();
    }
    return std::nullopt;
}

} // namespace hydravelon::system
