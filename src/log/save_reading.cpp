// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "save_reading.h"

#include "append_file.h"
#include "code_page.h"
#include "conversions.h"
#include "form_texts.h"
#include "reading_tick.h"

namespace hydravelon
{

namespace
{

// A line break in a field would split the record; it is written as a blank.
QString OnOneLine(QString field)
{
    return field.replace(u'\r', u' ').replace(u'\n', u' ');
}

// Whether `text` could be the start of a line of the log.
bool IsPieceOfRecord(const QByteArray& text)
{
    static const QByteArray recordStart = ToCodePage(u" cas odectu : ");
    return text.startsWith(recordStart) || recordStart.startsWith(text);
}

} // namespace

QByteArray LogLine(
    const QString& timeOfDay, const QString& text1, const QString& text2, const QString& text3)
{
    return ToCodePage(QString(u" cas odectu : " + timeOfDay + u" frekvence " + OnOneLine(text1)
        + u"  průtok v litrech " + OnOneLine(text2) + u" konstanta " + OnOneLine(text3) + u"\r\n"));
}

SaveOutcome SaveReading(MeterState& state, RS232& line, FormTexts& form, const QLocale& locale,
    const std::function<QTime()>& clock)
{
    const std::optional<Reading> shown = ReadingTick(state, line, form, locale);
    const QString timeOfDay = TimeOfDayText(clock());
    const QByteArray bytes = LogLine(timeOfDay, form.FrequencyText(), form.FlowText(), form.ConstantText());

    // One write, so the whole line goes to the system at once: a reader, or another copy of
    // the program, never sees half of it. The file is open only for this save.
    AppendFile log;
    if (const auto failed = log.Open(QString::fromUtf16(kLogFileName)))
        return { false, *failed, shown };
    log.TakeTurn();
    log.CutTornLastLine(&IsPieceOfRecord);
    if (const auto failed = log.Append(bytes))
        return { false, *failed, shown };
    return { true, {}, shown };
}

} // namespace hydravelon
