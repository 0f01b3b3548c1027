// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace hydravelon
{

// A file opened for appending whole lines: the log and the CSV recording. Each line goes to the
// system in one write and nothing is kept back, so a crash loses at most the line being
// written. Nothing here ever waits: the file must be a regular one (a link to one is fine),
// since a FIFO or a device could block or swallow the lines.
//
// What the file held before is never changed, with one exception: the start of one of the
// program's own lines that a kill cut short (see EndLastLine()).
//
// The system calls are in append_file_posix.cpp; the rest is the same on every system.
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
    // Whether `path` names this very file now, under whatever name or link.
    bool IsSameFileAs(const QString& path) const;

    // Waits a moment at most for another copy of the program appending to the same file, and
    // holds the turn until the file is closed, or the program killed. False when another copy
    // held it all that moment: the lines are still whole, but what the file ends with may
    // change under this copy's feet.
    bool TakeTurn();

    // Takes the file for this handle alone until it is closed or the program ends, without
    // waiting: false when another handle has it, in this program or another. A system that
    // cannot lock the file gives it as taken.
    bool TakeAlone();

    // The file's first line without its line end, as far as `maxBytes`; empty when the file
    // cannot be read.
    std::optional<QByteArray> FirstLine(qsizetype maxBytes) const;

    // Sees that the next line starts on a line of its own. A write killed by a signal can leave
    // the start of its line at the end of the file: the system copies a write that crosses a
    // page of the file in two steps, and a kill can come between them, so such a file ends where
    // a page ends. A last line without its line end that `isCutLine` takes for such a start is
    // cut off, when `mayCut` (which only the holder of the turn may do: the size it cuts to must
    // be the file's). `isCutLine` is told whether the file ends where a page ends: only there can
    // a kill have cut a line anywhere, even after its last field's first bytes. Any other such
    // last line stays as it is, and the next line appended gets the line end in front of it: CR
    // LF, or only LF after a last CR. Only the end of the file is read; a file that cannot be
    // read is left as is.
    void EndLastLine(
        const std::function<bool(const QByteArray& lastLine, bool endsOnPage)>& isCutLine,
        bool mayCut = true);

    // The steps in which the system copies a write into a file, and so where a kill can cut it:
    // a page of memory, or a multiple of one, never less than this.
    static constexpr qint64 kWriteStepBytes = 4096;

    // Appends one line (after the line end that EndLastLine() found missing). A line that does
    // not fit whole is taken back, so the file never ends in half a line. Returns why it
    // failed; the file stays open either way.
    std::optional<QString> Append(const QByteArray& line);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

private:
    // The system's part.
    std::optional<qint64> Size() const;
    std::optional<QByteArray> ReadAt(qint64 offset, qint64 count) const;
    void TruncateTo(qint64 size);
    // Writes the bytes in one go; a part that did not fit is taken back.
    std::optional<QString> WriteWhole(const QByteArray& bytes);

    int m_fd = -1;
    bool m_readable = false;
    // What the last line lacked, to be written in front of the next line.
    QByteArray m_missingLineEnd;
};

} // namespace hydravelon
