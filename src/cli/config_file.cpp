// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "config_file.h"

#include "regular_file.h"

#include <cerrno>

namespace hydravelon
{

namespace
{

QString KindOf(FileKind kind)
{
    // Regular and Other break out of the switch and get the generic label below.
    switch (kind) {
    case FileKind::Folder:
        return QStringLiteral("složka");
    case FileKind::Fifo:
        return QStringLiteral("roura (FIFO)");
    case FileKind::CharacterDevice:
        return QStringLiteral("znakové zařízení");
    case FileKind::BlockDevice:
        return QStringLiteral("blokové zařízení");
    case FileKind::Socket:
        return QStringLiteral("soket");
    case FileKind::Regular:
    case FileKind::Other:
        break;
    }
    return QStringLiteral("zvláštní soubor");
}

ConfigFileRead Refusal(ConfigFileRead::Outcome outcome, const QString& what = {})
{
    return { outcome, {}, what };
}

ConfigFileRead FromError(int error)
{
    // A missing path, or one that passes through something that is not a folder, counts as
    // Missing.
    if (error == ENOENT || error == ENOTDIR)
        return Refusal(ConfigFileRead::Outcome::Missing);
    if (error == EACCES || error == EPERM)
        return Refusal(ConfigFileRead::Outcome::NoRights);
    // Any other error keeps the system's own text in `what`.
    return Refusal(ConfigFileRead::Outcome::Failed, qt_error_string(error));
}

} // namespace

ConfigFileRead ReadConfigFile(const QString& path, qint64 largest)
{
    RegularFile file(path);
    // The file's state is checked before anything is read: a failed open maps through its error,
    // and a non-file is refused with its kind.
    switch (file.Outcome()) {
    case RegularFile::Opening::Failed:
        return FromError(file.Error());
    case RegularFile::Opening::NotAFile:
        return Refusal(ConfigFileRead::Outcome::NotAFile, KindOf(file.Kind()));
    case RegularFile::Opening::Opened:
        break;
    }

    QByteArray bytes;
    char block[16 * 1024];
    // Reading goes on while the size is at most `largest`, so the data can pass it by up to one
    // block before the refusal. With largest 10, a 10-byte file reads fully and then gets 0
    // (Read). An 11-byte file arrives in one block, reaches 11 and ends as TooLarge.
    while (bytes.size() <= largest) {
        const qint64 got = file.Read(block, sizeof block);
        if (got < 0)
            return FromError(file.Error());
        // A zero count means end of file, so the bytes gathered so far are the whole file.
        if (got == 0)
            return { ConfigFileRead::Outcome::Read, bytes, {} };
        bytes.append(block, got);
    }
    return Refusal(ConfigFileRead::Outcome::TooLarge);
}

} // namespace hydravelon
