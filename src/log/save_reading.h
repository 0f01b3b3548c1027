// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "log_file_name.h"

#include <QByteArray>
#include <QString>

namespace hydravelon
{

// The texts a log line records as the read-outs and the constant's box show them.
struct ReadOutTexts {
    QString frequency;
    QString flow;
    QString constant; // as typed
};

struct SaveOutcome {
    bool saved = false;
    QString reason; // why the line could not be written, in the system's words
};

// One line of the log as it is written: the time of day and the three texts as they stand,
// copied character for character, then CR LF, in the 8-bit code page. A CR or LF within a text
// is written as a blank, so that one save is always one line.
QByteArray LogLine(const QString& timeOfDay, const ReadOutTexts& texts);

// Whether `text`, the last line of the log without its line end, is the start of a line of the
// log cut short by a save killed in the middle of its write. Where the file ends on a page
// (`endsOnPage`, the only place a kill can stop a write) that is any start of a line of ours
// short of its CR; elsewhere only one cut before its last field. Whatever else a last line holds
// is the user's, down to a whole line of ours without its end.
bool IsCutLogLine(const QByteArray& text, bool endsOnPage = false);

// Appends `line` to the log in the folder the program runs in. The file is open only within the
// call, and the call never waits: a log that is not a regular file (a FIFO, a device) fails. A
// last line without its line end gets one first, unless it is a cut line of ours, which goes.
SaveOutcome SaveLogLine(const QByteArray& line);

} // namespace hydravelon
