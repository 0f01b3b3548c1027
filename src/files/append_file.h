// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

namespace hydravelon
{

// A file opened for appending whole lines: the log and the CSV recording. Each line goes to the
// system in one write and nothing is kept back, so a crash loses at most the line being
// written. Nothing here ever waits: the file must be a regular one (a link to one is fine),
// since a FIFO or a device could block or swallow the lines.
class AppendFile
{
public:
    AppendFile() = default;
    AppendFile(const AppendFile&) = delete;
    AppendFile& operator=(const AppendFile&) = delete;
    ~AppendFile();

    // Opens or creates the file. Returns why it could not, in the system's words (or ours where
    // the system has none); nothing on success.
    std::optional<QString> Open(const QString& path);
    bool IsEmpty() const;

    // Waits a moment at most for another copy of the program appending to the same file, and
    // holds the turn until the file is closed, or the program killed.
    void TakeTurn();

    // A write killed by a signal can leave the start of its line at the end of the file: the
    // system copies a write that crosses a page of the file in two steps, and a kill can come
    // between them. Cuts off a last line without its line end that `isPieceOfLine` takes for
    // such a start. Only the end of the file is read; a file that cannot be read is left as is.
    void CutTornLastLine(const std::function<bool(const QByteArray&)>& isPieceOfLine);

    // Appends one line. A line that does not fit whole is taken back, so the file never ends
    // in half a line. Returns why it failed; the file stays open either way.
    std::optional<QString> Append(const QByteArray& line);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    int m_fd = -1;
    bool m_readable = false;
};

} // namespace hydravelon
