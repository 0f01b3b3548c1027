// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "measurement_record.h"

namespace hydravelon
{

MeasurementRecord::MeasurementRecord(QObject* parent)
    : QObject(parent)
{
}

void MeasurementRecord::BeginSession()
{
    m_readings.Clear();
    m_tally.Clear();
    m_running = true;
    Q_EMIT sessionChanged();
}

void MeasurementRecord::EndSession()
{
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT sessionChanged();
}

bool MeasurementRecord::AddReading(const StampedReading& stamped)
{
    if (!m_running)
        return false;
    const Reading& reading = stamped.reading;
    m_readings.Append(stamped.monotonic, reading.frequency, reading.flow);
    m_tally.Add(reading, stamped.wallTime, m_readings.TimeAt(m_readings.Size() - 1));
    if (m_file.IsOpen()) {
        if (const auto failed = m_file.Append(CsvLine(stamped, VolumeLitres(), m_convention))) {
            m_file.Close();
            m_failure = u"Nahrávání se zastavilo: " + *failed;
            Q_EMIT recordingChanged();
        }
    }
    Q_EMIT readingAdded();
    return true;
}

void MeasurementRecord::SetFlowUnit(FlowUnit unit)
{
    if (unit == m_unit)
        return;
    m_unit = unit;
    Q_EMIT sessionChanged();
}

bool MeasurementRecord::StartRecording(const QString& path, const QLocale& locale)
{
    m_convention = CsvConventionOf(locale);
    m_path = path;
    auto failed = m_file.Open(path);
    if (!failed && m_file.IsEmpty()) {
        failed = m_file.Append(CsvHeader(m_convention));
        if (failed)
            m_file.Close();
    } else if (!failed) {
        // A recording killed in the middle of a line goes on after its last whole line.
        m_file.CutTornLastLine(&IsPieceOfCsvLine);
    }
    m_failure = failed ? u"Nahrávání se nespustilo: " + *failed : QString();
    Q_EMIT recordingChanged();
    return !failed;
}

void MeasurementRecord::StopRecording()
{
    if (!m_file.IsOpen())
        return;
    m_file.Close();
    Q_EMIT recordingChanged();
}

} // namespace hydravelon
