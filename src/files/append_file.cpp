// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "append_file.h"

#include <algorithm>

namespace hydravelon
{

AppendFile::~AppendFile()
{
    Close();
}

std::optional<QByteArray> AppendFile::FirstLine(qsizetype maxBytes) const
{
    if (!m_readable)
        return std::nullopt;
    std::optional<QByteArray> start = ReadAt(0, maxBytes);
    if (!start)
        return std::nullopt;
    const qsizetype end = start->indexOf('\n');
    if (end >= 0)
        start->truncate(end);
    if (start->endsWith('\r'))
        start->chop(1);
    return start;
}

void AppendFile::EndLastLine(
    const std::function<bool(const QByteArray& lastLine, bool endsOnPage)>& isCutLine, bool mayCut)
{
    // Far beyond any line of the program's own.
    constexpr qint64 kLookBack = qint64 { 64 } * 1024;
    m_missingLineEnd.clear();
    const std::optional<qint64> size = Size();
    if (!m_readable || !size || *size == 0)
        return;
    const qint64 from = std::max<qint64>(0, *size - kLookBack);
    const std::optional<QByteArray> end = ReadAt(from, *size - from);
    if (!end || end->size() != *size - from || end->endsWith('\n'))
        return;
    const qsizetype lastLineStart = end->lastIndexOf('\n') + 1;
    // A last line longer than what was read is no piece of a line of ours.
    const bool whole = lastLineStart > 0 || from == 0;
    const QByteArray lastLine = end->mid(lastLineStart);
    if (mayCut && whole && isCutLine(lastLine, *size % kWriteStepBytes == 0)) {
        TruncateTo(*size - lastLine.size());
        return;
    }
    m_missingLineEnd = end->endsWith('\r') ? QByteArray("\n") : QByteArray("\r\n");
}

std::optional<QString> AppendFile::Append(const QByteArray& line)
{
    if (m_missingLineEnd.isEmpty())
        return WriteWhole(line);
    // The line end and the line go in one write, so that neither is ever there without the
    // other.
    auto failed = WriteWhole(m_missingLineEnd + line);
    if (!failed)
        m_missingLineEnd.clear();
    return failed;
}

} // namespace hydravelon
