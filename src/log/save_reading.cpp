// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "save_reading.h"

#include "append_file.h"
#include "code_page.h"

#include <algorithm>

namespace hydravelon
{

namespace
{

// A line break in a field would split the record; it is written as a blank.
QString OnOneLine(QString field)
{
    return field.replace(u'\r', u' ').replace(u'\n', u' ');
}

} // namespace

bool IsCutLogLine(const QByteArray& text, bool endsOnPage)
{
    // What every line starts with; a 0 stands for any digit of the time.
    static const QByteArray start = ToCodePage(u" cas odectu : 00:00:00 frekvence ");
    for (qsizetype i = 0; i < std::min(text.size(), start.size()); ++i) {
        const bool fits = start[i] == '0' ? text[i] >= '0' && text[i] <= '9' : text[i] == start[i];
        if (!fits)
            return false;
    }
    // A kill may have stopped the write after any byte but the CR: a line cut within the
    // constant looks whole, and a line end added to it would make a wrong reading of it.
    if (endsOnPage)
        return !text.isEmpty() && !text.contains('\r') && !text.contains('\n');
    // A line of ours has no line break before its end. The constant is its last field: once
    // its label is there, the line may be whole (a line edited by hand often lacks its end).
    return !text.contains('\r') && !text.contains('\n')
        && text.indexOf(" konstanta ", start.size() - 1) < 0;
}

QByteArray LogLine(const QString& timeOfDay, const ReadOutTexts& texts)
{
    return ToCodePage(QString(u" cas odectu : " + timeOfDay + u" frekvence "
        + OnOneLine(texts.frequency) + u"  průtok v litrech " + OnOneLine(texts.flow)
        + u" konstanta " + OnOneLine(texts.constant) + u"\r\n"));
}

SaveOutcome SaveLogLine(const QByteArray& bytes)
{
    // One write, so the whole line goes to the system at once: a reader, or another copy of
    // the program, never sees half of it. The file is open only for this save.
    AppendFile log;
    if (const auto failed = log.Open(QString::fromUtf16(kLogFileName)))
        return { false, *failed };
    // Without the turn another copy may be in the middle of its own save, whose line must not
    // be taken for one a kill cut short.
    const bool turn = log.TakeTurn();
    log.EndLastLine([](const QByteArray& lastLine,
                        bool endsOnPage) { return IsCutLogLine(lastLine, endsOnPage); },
        turn);
    if (const auto failed = log.Append(bytes))
        return { false, *failed };
    return { true, {} };
}

} // namespace hydravelon
