// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A measurement session without a window. It owns what a measurement shares (MeterState), runs
// the operations (StartMeasurement, StopMeasurement, ReadingTick, SaveReading, ExitProgram,
// WindowUnload) over the texts a view gives it (FormTexts), follows the line while it runs (the
// lost device and its retries, the read-outs going stale) and keeps the record of the session
// with its CSV recording. Each operation runs to its end before the next one; afterwards the
// session tells what changed through its signals.
//
// What drives it:
//
//   every 100 ms                 -> Tick()   (the window's Timer1, or StartTicking())
//   a whole reading waits        -> a Tick() for each, at once, stamped with its arrival
//   start / stop / save          -> Start(), Stop(), Save()
//   exit / the window closing    -> Exit(), Unload()
//
// The clocks are given, so that a test decides what time it is.

#include "connection_watch.h"
#include "form_texts.h"
#include "measurement_record.h"
#include "meter_state.h"
#include "port_control.h"
#include "reading_tick.h"
#include "save_reading.h"
#include "stamped_reading.h"

#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QString>
#include <QTime>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace hydravelon
{

class RS232;

// What the session asks for the time.
struct SessionClocks {
    // For the ticks, the retries, the stale read-outs and the record's times.
    std::function<std::chrono::steady_clock::time_point()> steady = &std::chrono::steady_clock::now;
    // The local date and time stamped on each reading of the record.
    std::function<QDateTime()> wall = &QDateTime::currentDateTime;
    // The time of day a save writes into the log.
    std::function<QTime()> timeOfDay = &QTime::currentTime;
};

class MeterSession final : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kTickInterval { 100 };

    // `texts` gives the constant and the line settings and shows the read-outs and the status;
    // `locale` the flow's decimal separator. Both the line and the texts must outlive the
    // session. The session takes the line's notice that a whole reading waits
    // (RS232::WhenReadingWaits) for as long as it lives: one session to a line.
    MeterSession(RS232& line, FormTexts& texts, const QLocale& locale, SessionClocks clocks = {},
        QObject* parent = nullptr);
    ~MeterSession() override;

    // Runs Tick() every kTickInterval on a timer of the session's own, for a program without a
    // window; a window ticks the session from its own timer instead.
    void StartTicking();

    // One reading tick: the constant is read anew, what waits on the line is shown and taken
    // into the record, then the lost device is looked for or retried and the read-outs' life
    // checked.
    void Tick();
    // Closes the port an earlier start opened, then opens the one the line settings name. A
    // start that opened the port begins a session of the record; one that did not ends it.
    void Start();
    // Closes the port, blanks the read-outs and ends the record's session.
    void Stop();
    // Runs a tick, whose reading goes into the record, then appends the read-outs to the log.
    SaveOutcome Save();
    // Drops DTR and RTS, closes the port and calls `endProgram`.
    void Exit(const std::function<void()>& endProgram);
    // The same release, for a view that is closing, without ending anything.
    void Unload();

    // The port of the running measurement, 0 when none runs. A measurement whose device went
    // away runs on while it is retried.
    std::int16_t Port() const { return m_watch.Port(); }
    bool Running() const { return Port() != 0; }
    // The status text ("COM VYPNUT", "COM ZAPNUT", "COM CHYBA", "COM VYPNUT ") and, after COM
    // CHYBA, why, in Czech; empty otherwise.
    QString Status() const { return m_status; }
    QString StatusReason() const { return m_statusReason; }
    // The status's longer description, for a tip or a screen reader: the device the running
    // measurement has open (or had when it went away), or the one the first line setting would
    // open while none runs, with the reason. It asks the system about its serial devices, which
    // takes some 20 ms: ask when the status changed or when it is to be shown, not every tick.
    QString StatusDescription() const;
    // False while a measurement runs and no reading came for ConnectionWatch::kStaleAfter, and
    // from the loss of the device until the next reading.
    bool ReadOutsLive() const { return m_readOutsLive; }

    const MeterState& State() const { return m_state; }
    // The record of the session; its recording to a CSV file is started and stopped on it.
    MeasurementRecord& Record() { return m_record; }
    const MeasurementRecord& Record() const { return m_record; }

Q_SIGNALS:
    // A start, a stop, the loss of the device or its return set the status, with why after
    // COM CHYBA (empty otherwise). Every start tells, even one that leaves the text as it was.
    void statusChanged(const QString& status, const QString& reason);
    // A tick showed a reading, or a stop blanked the read-outs.
    void readOutsChanged(const QString& frequency, const QString& flow);
    // The read-outs became live or stale; their texts stay.
    void liveChanged(bool live);
    // A reading was shown, by a tick or a save's tick, stamped with when its last byte arrived
    // (when the line tells; else when it was shown). Sent whether or not the record takes it.
    void readingTaken(const hydravelon::StampedReading& reading);

private:
    class Texts;

    void TakeWaitingReadings();
    void Shown(const std::optional<Reading>& reading, Clock::time_point now);
    void SetLive(bool live);
    void AnnounceStatus();
    void AnnounceReadOuts();

    RS232& m_line;
    FormTexts& m_view;
    std::unique_ptr<Texts> m_texts; // the view's texts, watched for what changes
    QLocale m_locale;
    SessionClocks m_clocks;
    MeterState m_state;
    ConnectionWatch m_watch;
    MeasurementRecord m_record;
    QString m_status;
    QString m_statusReason;
    QString m_openDevice; // the device the running measurement has open, or had when it went away
    bool m_readOutsLive = true;
    QTimer* m_timer = nullptr; // made by StartTicking()
};

} // namespace hydravelon
