// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "append_file.h"
#include "csv_format.h"
#include "flow_unit.h"
#include "interruption.h"
#include "reading_history.h"
#include "session_figures.h"
#include "stamped_reading.h"

#include <QObject>
#include <QString>
#include <optional>

namespace hydravelon
{

// The record of one measurement session: the figures of the readings since the last successful
// start, what a plot keeps of them (within a ceiling, or nothing), and an optional recording of
// them to a CSV file. The main window owns it and tells
// it what happens; the record window shows it. How the main window drives it:
//
//   start whose port opened  -> BeginSession()
//   each reading a tick showed -> AddReading() (ignored while no session runs)
//   stop                     -> EndSession()
//   the device lost          -> DeviceLost()
//
// A session that ended stays as it was, to be looked at, until the next BeginSession(). The
// recording outlives sessions: it is paused between them (no lines while none runs) and goes on
// in the same file with the next one, until StopRecording() or a failed write.
class MeasurementRecord final : public QObject
{
    Q_OBJECT
public:
    explicit MeasurementRecord(QObject* parent = nullptr);

    // How much memory the plot's history of a session may hold (ReadingHistory); 0 keeps none,
    // for a program that draws nothing. A window's share by default. Forgets what was kept.
    void KeepHistory(std::size_t ceilingBytes);

    // Clears the readings and the figures and starts taking readings.
    void BeginSession();
    // Stops taking readings; what was taken stays.
    void EndSession();
    // The session's device went away; the session goes on once it is back.
    void DeviceLost();
    bool SessionRuns() const { return m_running; }

    // Takes the reading into the session and, while recording, appends its line to the file.
    // Returns false, and does nothing, when no session runs. A reading whose monotonic time is
    // before the previous one's is taken as if at the previous one's.
    bool AddReading(const StampedReading& stamped);
    // AddReading() in its two steps, for a caller that hands the reading on between them: the
    // reading taken into the session and its figures (false, and nothing done, when no session
    // runs), then its line in the file while recording.
    bool TakeReading(const StampedReading& stamped);
    void RecordReading(const StampedReading& stamped);

    // What a plot keeps of the session's readings.
    const ReadingHistory& Readings() const { return m_history; }
    const SessionFigures& Figures() const { return m_tally.Figures(); }
    // The session's newest reading, at the time it was taken as (never before the one before
    // it); empty before its first.
    struct TakenReading {
        MonotonicTime time {};
        double frequency = 0;
        std::optional<double> flow;
    };
    const std::optional<TakenReading>& NewestReading() const { return m_newest; }

    // What the flow is per; it turns the flow integral into litres. Per minute at first.
    void SetFlowUnit(FlowUnit unit);
    FlowUnit Unit() const { return m_unit; }
    double VolumeLitres() const { return Figures().VolumeLitres(m_unit); }

    // Opens `path` for appending and records every reading from now on. A new or empty file
    // gets a header first and numbers in the convention of `locale`; a file that starts with
    // either header goes on in that header's convention. Anything else is refused before
    // anything is written: a file with other data, one that cannot be read, the log of the
    // saves, and a file that another recording holds (in this program or another: a recording
    // holds its file alone until it stops). Stops a recording that runs. False when the file cannot
    // be used; RecordingFailure() then tells why.
    bool StartRecording(const QString& path, const QLocale& locale);
    void StopRecording();
    bool IsRecording() const { return m_file.IsOpen(); }
    // The file recorded to, or last recorded to.
    QString RecordingPath() const { return m_path; }
    // Why the last recording did not start or stopped on its own, in Czech for the user; empty
    // after a recording that started or was stopped by the user.
    QString RecordingFailure() const { return m_failure; }

Q_SIGNALS:
    // A reading was taken; the figures changed.
    void readingAdded();
    // A session began or ended, or the flow unit changed.
    void sessionChanged();
    // A recording started, stopped or failed.
    void recordingChanged();
    // A running session broke off: it ended, began afresh, or lost its device.
    void interrupted(hydravelon::Interruption what);

private:
    std::optional<QString> OpenForRecording(const QString& path, const QLocale& locale);

    bool m_running = false;
    std::size_t m_historyCeiling = ReadingHistory::kWindowCeiling;
    ReadingHistory m_history;
    std::optional<TakenReading> m_newest;
    FiguresTally m_tally;
    FlowUnit m_unit = FlowUnit::PerMinute;

    AppendFile m_file;
    CsvConvention m_convention;
    QString m_path;
    QString m_failure;
};

} // namespace hydravelon
