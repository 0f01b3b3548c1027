// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_protocol_csv.h"

#include "append_file.h"
#include "figure_texts.h"

#include <QFileInfo>
#include <QSaveFile>

namespace hydravelon
{

QByteArray ProtocolCsv(const std::vector<SeriesRun>& runs, FlowUnit unit, CsvConvention convention)
{
    const char separator = convention.fieldSeparator;
    const char decimal = convention.decimalSeparator;
    // None of the header names contains a comma, so replacing the commas swaps in the convention's
    // field separator without changing any name. Its nine columns match the nine fields of each
    // line below.
    QByteArray text("start,end,frequency_Hz,flow,flow_unit,pulses,volume_L,constant,note\r\n");
    text.replace(',', separator);
    for (const SeriesRun& run : runs) {
        // The fields follow the header's order. The mean frequency, mean flow and constant are
        // worked out from the run's pulses, volume and seconds in the chosen unit, and the mark is
        // empty for a run with enough pulses.
        const QByteArrayList fields { IsoTimeWithOffset(run.start).toUtf8(),
            IsoTimeWithOffset(run.end).toUtf8(), CsvNumber(run.MeanFrequency(), decimal),
            CsvNumber(run.MeanFlow(unit), decimal), FlowUnitText(unit).toUtf8(),
            CsvNumber(run.pulses, decimal), CsvNumber(run.volumeLitres, decimal),
            CsvNumber(run.Constant(unit), decimal), RunMarkText(run).toUtf8() };
        text += fields.join(separator);
        text += "\r\n";
    }
    return text;
}

QString ProtocolCsvPath(const QString& pdfPath)
{
    // The match ignores case: "Protokol.PDF" gives "Protokol.csv", while "protokol.txt" gives
    // "protokol.txt.csv".
    if (pdfPath.endsWith(u".pdf", Qt::CaseInsensitive))
        return pdfPath.chopped(4) + u".csv";
    return pdfPath + u".csv";
}

bool HeldByARecording(const QString& path)
{
    // Opened for appending, nothing in it changes; a recording holds its file alone.
    if (!QFileInfo(path).isFile())
        return false;
    AppendFile file;
    return !file.Open(path) && !file.TakeAlone();
}

bool WriteProtocolCsv(const QString& path, const std::vector<SeriesRun>& runs, FlowUnit unit,
    CsvConvention convention)
{
    // QSaveFile writes to a temporary file, and only commit() puts that file in place of `path`. A
    // failed open or write leaves the old file as it was, and without commit() the temporary file
    // is discarded.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = ProtocolCsv(runs, unit, convention);
    // The && order skips commit() after a short write, so a partial protocol never replaces the
    // file.
    return file.write(text) == text.size() && file.commit();
}

} // namespace hydravelon
