// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A CSV recording read back, as MeasurementRecord wrote it, to be shown again: its readings in
// the record's columns and their figures, apart from any widget and any thread.

#include "csv_format.h"
#include "reading_columns.h"
#include "session_figures.h"

#include <QString>
#include <atomic>
#include <cstddef>
#include <functional>
#include <variant>

class QIODevice;

namespace hydravelon
{

// A recording as read. Each reading's steady time is its time of day in nanoseconds since the
// epoch, so the gaps between readings are the file's and a SessionClock lays them on the day as
// they were.
struct Recording {
    ReadingColumns readings;
    SessionFigures figures;
    // The last line's volume_L: the volume of the session the recording ended in.
    double volumeLitres = 0;
    CsvConvention convention;
    // The number of the last line, left out because it ends without a line end, as a recording
    // killed in the middle of its write leaves it; 0 when the file ends whole.
    std::size_t tornLine = 0;
    // Lines of the right form whose values no measurement has, left out of the readings: a
    // number that is not finite or too large, a time outside kEarliestRecordingTime to
    // kLatestRecordingTime, or a time before the reading kept before it.
    std::size_t leftOutLines = 0;
    // The first of them: its number and why, in Czech, naming the line as a refusal does.
    std::size_t firstLeftOutLine = 0;
    QString firstLeftOutReason;
};

// What a recording's numbers and times may be. No meter's reading or volume comes near 1e15
// (the read-outs write numbers out only below it), and the times stay within what a reading's
// steady time, nanoseconds since 1970 in 64 bits, holds.
inline constexpr double kLargestRecordedValue = 1e15;
inline constexpr qint64 kEarliestRecordingTime = 0; // 1970-01-01T00:00:00Z, in ms
inline constexpr qint64 kLatestRecordingTime = 7'258'118'400'000; // 2200-01-01T00:00:00Z, in ms

// Why a file is no recording, in Czech for the user, naming the first line that does not fit.
struct RecordingRefusal {
    QString reason;
};

struct RecordingCancelled {
};

using RecordingRead = std::variant<Recording, RecordingRefusal, RecordingCancelled>;

// What the reader tells while it reads: the bytes read so far; and what it asks: whether to
// stop. Both are called from the reading thread, once a piece of the file.
struct ReadingWatch {
    std::function<void(qint64 bytesRead)> progress;
    const std::atomic<bool>* cancelled = nullptr;
};

// Reads a recording from `device`, open for reading: a header in either convention (CsvHeader())
// and the lines CsvLine() writes in it, each ending with CR LF or LF. A last line without its
// line end is left out (tornLine); a line of the right form whose values no measurement has is
// left out and counted (leftOutLines); any other line that does not fit refuses the whole file.
RecordingRead ReadRecording(QIODevice& device, const ReadingWatch& watch = {});

// The same from the file at `path`; a file that cannot be opened is refused with why.
RecordingRead ReadRecordingFile(const QString& path, const ReadingWatch& watch = {});

} // namespace hydravelon
