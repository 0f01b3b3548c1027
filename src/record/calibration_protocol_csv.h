// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "calibration_series.h"
#include "csv_format.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace hydravelon
{

// The runs of a calibration series as CSV, UTF-8, in the recordings' conventions (the
// separators of CsvConvention, CsvNumber's digits, ISO times with their offset, CR LF): a
// header, then a line per run in the order they were added: start, end, mean frequency, mean
// flow and its unit, pulses, the volume typed, the constant for the unit, and the run's mark.
QByteArray ProtocolCsv(const std::vector<SeriesRun>& runs, FlowUnit unit, CsvConvention convention);

// The CSV beside a protocol: "protokol.pdf" gives "protokol.csv"; a name without ".pdf" gets
// ".csv" added.
QString ProtocolCsvPath(const QString& pdfPath);

// Whether `path` is a file that a recording holds, in this program or another copy of it: a
// protocol written there would take the recording's file from under it.
bool HeldByARecording(const QString& path);

// Writes ProtocolCsv() to `path` whole, replacing what was there; false when it cannot.
bool WriteProtocolCsv(const QString& path, const std::vector<SeriesRun>& runs, FlowUnit unit,
    CsvConvention convention);

} // namespace hydravelon
