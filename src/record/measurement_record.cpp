// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "measurement_record.h"

#include "log_file_name.h"

#include <QFileInfo>
#include <algorithm>

namespace hydravelon
{

MeasurementRecord::MeasurementRecord(QObject* parent)
    : QObject(parent)
{
}

void MeasurementRecord::KeepHistory(std::size_t ceilingBytes)
{
    // The ceiling is stored so that BeginSession() rebuilds the history with it later. Replacing
    // m_history here also drops whatever points were already kept.
    m_historyCeiling = ceilingBytes;
    m_history = ReadingHistory(ceilingBytes);
}

void MeasurementRecord::BeginSession()
{
    // A session that is still running is reported as stopped before it restarts, so listeners see
    // the break just as EndSession() would report it.
    if (m_running)
        Q_EMIT interrupted(Interruption::Stopped);
    // A fresh ReadingHistory is built instead of clearing the old one, so the memory of the
    // previous session is given back and the stored ceiling applies.
    m_history = ReadingHistory(m_historyCeiling);
    // Without this reset, the first reading of the new session would be clamped to the newest time
    // of the previous session.
    m_newest.reset();
    m_tally.Clear();
    m_running = true;
    Q_EMIT sessionChanged();
}

void MeasurementRecord::EndSession()
{
    // Ending when no session runs is a no-op and emits no signals.
    if (!m_running)
        return;
    m_running = false;
    Q_EMIT interrupted(Interruption::Stopped);
    Q_EMIT sessionChanged();
}

void MeasurementRecord::DeviceLost()
{
    // The session keeps running, so readings are still taken when the device returns.
    if (m_running)
        Q_EMIT interrupted(Interruption::Lost);
}

bool MeasurementRecord::AddReading(const StampedReading& stamped)
{
    if (!TakeReading(stamped))
        return false;
    RecordReading(stamped);
    return true;
}

bool MeasurementRecord::TakeReading(const StampedReading& stamped)
{
    if (!m_running)
        return false;
    const Reading& reading = stamped.reading;
    // Example: the newest reading was taken at 5 s and this one is stamped 4 s, so it is taken as
    // 5 s. History and tally then never see time go back.
    const MonotonicTime time
        = m_newest ? std::max(stamped.monotonic, m_newest->time) : stamped.monotonic;
    m_newest = TakenReading { time, reading.frequency, reading.flow };
    m_history.Append(time, reading.frequency, reading.flow);
    m_tally.Add(reading, stamped.wallTime, time);
    return true;
}

void MeasurementRecord::RecordReading(const StampedReading& stamped)
{
    if (m_file.IsOpen()) {
        // VolumeLitres() reads the tally as it stands, which is why this step follows
        // TakeReading().
        if (const auto failed = m_file.Append(CsvLine(stamped, VolumeLitres(), m_convention))) {
            // A failed write closes the file and ends the recording. m_failure keeps the reason
            // for RecordingFailure(), and recordingChanged lets the window show it.
            m_file.Close();
            m_failure = u"Nahrávání se zastavilo: " + *failed;
            Q_EMIT recordingChanged();
        }
    }
    // Emitted on every taken reading, whether or not a line was written.
    Q_EMIT readingAdded();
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
    // The path is stored even when opening fails, so RecordingPath() names the refused file.
    m_path = path;
    std::optional<QString> failed = OpenForRecording(path, locale);
    // OpenForRecording() may have opened the file before refusing it, so it is closed here.
    if (failed)
        m_file.Close();
    // An empty failure after a successful start clears the reason left by an earlier attempt.
    m_failure = failed ? u"Nahrávání se nespustilo: " + *failed : QString();
    Q_EMIT recordingChanged();
    return !failed;
}

std::optional<QString> MeasurementRecord::OpenForRecording(
    const QString& path, const QLocale& locale)
{
    const QString log = QString::fromUtf16(kLogFileName);
    const QString refusedLog = u"to je soubor " + log
        + u", do kterého se ukládají data tlačítkem ULOŽIT DATA; zvolte jiný soubor";
    // The log is not created by a refused recording.
    if (!QFileInfo::exists(path)
        && QFileInfo(path).absoluteFilePath() == QFileInfo(log).absoluteFilePath())
        return refusedLog;
    if (auto failed = m_file.Open(path))
        return failed;
    // This check runs on the opened file itself; the path comparison above only covers a log that
    // does not exist yet.
    if (m_file.IsSameFileAs(log))
        return refusedLog;
    // Lines of two recordings would be mixed in one file, each with a volume of its own.
    if (!m_file.TakeAlone())
        return QStringLiteral("do souboru už nahrává jiné okno nebo jiný program (soubor se "
                              "používá); zvolte jiný soubor");
    // A new or empty file takes the locale's convention, and a failure to write the header is
    // returned as the start's failure.
    if (m_file.IsEmpty()) {
        m_convention = CsvConventionOf(locale);
        return m_file.Append(CsvHeader(m_convention));
    }
    // An earlier recording goes on in its own convention, whatever the locale is now, so that
    // a spreadsheet reads the whole file alike.
    const auto firstLine = m_file.FirstLine(256);
    if (!firstLine)
        return QStringLiteral("soubor nejde přečíst, a tak nelze ověřit, že je to záznam měření");
    const auto convention = CsvConventionOfHeader(*firstLine);
    if (!convention)
        return QStringLiteral("soubor už obsahuje jiná data: jeho první řádek není záhlaví "
                              "záznamu měření (time;frequency_Hz;flow;constant;volume_L nebo "
                              "time,frequency_Hz,flow,constant,volume_L); zvolte jiný soubor");
    m_convention = *convention;
    // A recording killed in the middle of a line goes on after its last whole line.
    m_file.EndLastLine([this](const QByteArray& line, bool endsOnPage) {
        return IsCutCsvLine(line, m_convention, endsOnPage);
    });
    return std::nullopt;
}

void MeasurementRecord::StopRecording()
{
    // A recording that already failed is closed, so its m_failure stays and no signal repeats.
    if (!m_file.IsOpen())
        return;
    m_file.Close();
    Q_EMIT recordingChanged();
}

} // namespace hydravelon
