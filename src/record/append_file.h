// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace hydravelon
{

// A file held open for appending whole lines. Each line goes to the system in one write and
// nothing is kept back, so a crash loses at most the line being written. Nothing here ever
// waits: the file must be a regular one (a link to one is fine), since a FIFO or a device could
// block or swallow the lines.
class AppendFile
{
public:
    AppendFile() = default;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // Opens or creates the file, and writes `header` when the file is empty. Returns why it
    // could not, in the system's words (or ours where the system has none); nothing on success.
    std::optional<QString> Open(const QString& path, const QByteArray& header);
    // Appends one line. A line that does not fit whole is taken back, so the file never ends
    // in half a line. Returns why it failed; the file stays open either way.
    std::optional<QString> Append(const QByteArray& line);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace hydravelon
