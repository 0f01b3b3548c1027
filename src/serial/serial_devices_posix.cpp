// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "serial_devices_system.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <sys/stat.h>

namespace hydravelon::system
{

QString StableDeviceName(const QString& devicePath)
{
    // udev's links: /dev/serial/by-id/<name> leads to ../../ttyUSB0.
    const QDir byId(QStringLiteral("/dev/serial/by-id"));
    // canonicalFilePath resolves each link fully, so a match needs devicePath in canonical form;
    // the first match in name order wins, and a missing folder gives an empty name.
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files, QDir::Name);
    for (const QFileInfo& link : links) {
        if (link.canonicalFilePath() == devicePath)
            return link.filePath();
    }
    return {};
}

bool IsCharacterDevice(const QString& path)
{
    struct stat status {
    };
    // stat follows links, so a link to a character device counts as one; a missing path gives
    // false.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && S_ISCHR(status.st_mode);
}

bool ReplaceFile(const QString& from, const QString& to)
{
    // rename replaces `to` in one step, the link itself and not what it names.
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace hydravelon::system
