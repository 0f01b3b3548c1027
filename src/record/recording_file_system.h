// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QFile>
#include <QString>
#include <optional>

// The system's opening of a recording to read, in a file per system (recording_file_posix.cpp).
namespace hydravelon::system
{

// Opens `file` on `path` for reading, or says why not, in Czech. Only a regular file is
// opened: a FIFO, a device or a folder is refused before it is opened, as opening a FIFO waits
// for a writer, a device's read may never end, and opening a serial device alone changes its
// lines.
std::optional<QString> OpenRegularFile(const QString& path, QFile& file);

} // namespace hydravelon::system
