// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>

namespace hydravelon
{

// A config file's bytes, or why there are none.
struct ConfigFileRead {
    enum class Outcome {
        Read, // bytes holds the whole file
        Missing, // no such file
        NoRights, // it may not be read
        NotAFile, // something else than a regular file: `what` says what
        TooLarge, // larger than the limit
        Failed, // the system's reason is in `what`
    };
    Outcome outcome = Outcome::Failed;
    QByteArray bytes;
    QString what; // NotAFile: what the path is, in Czech ("roura (FIFO)"); Failed: why
};

// Reads the regular file at `path`, of at most `largest` bytes. Anything else is refused without
// being read: a FIFO would wait for its writer for ever, a device could be endless or change its
// line on open, a folder has no lines. The file is opened as RegularFile opens it, without
// waiting.
ConfigFileRead ReadConfigFile(const QString& path, qint64 largest);

} // namespace hydravelon
