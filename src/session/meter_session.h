// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A measurement session without a window. It holds the settings a measurement runs with (the
// line's, LineChoice, and the meter's, MeterSettings), which its view or its options give it
// whenever they change, runs the operations (Start, Stop, Tick, Save, Exit, Unload), follows the
// line while it runs (the lost device and its retries, the read-outs going stale) and keeps the
// record of the session with its CSV recording. Each operation runs to its end before the next
// one; afterwards the session tells what changed through its signals, in numbers: the view
// makes the texts people read of them.
//
// A reading's one way: the line cuts its bytes into frames and notes when each arrived; the
// session takes the waiting frames (TakeReadings) as soon as the line tells that a whole reading
// waits, makes each a Reading, stamps it with its arrival and hands it to
// the record, then to whoever listens to readingTaken (the broker's publisher and its spool, the
// service's standard output), then to the record's CSV file, and tells the view the newest
// (readOutsChanged).
//
// The clocks are given, so that a test decides what time it is.

#include "connection_watch.h"
#include "measurement_record.h"
#include "meter_settings.h"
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
    // The date and time now, in any zone: a reading is stamped with the local time of its
    // arrival (LocalTimeAt). UTC, which takes no look-up of the zone, by default.
    std::function<QDateTime()> wall = &QDateTime::currentDateTimeUtc;
    // The time of day a save writes into the log.
    std::function<QTime()> timeOfDay = &QTime::currentTime;
};

class MeterSession final : public QObject
{
    Q_OBJECT
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kTickInterval { 100 };
    // At most this many frames, or frames for this long, are taken at once, so that a line that
    // floods with readings cannot hold the program (a repaint, a click, a timer wait for at most
    // a few ms); what is left is taken after the events that waited meanwhile.
    static constexpr int kMostAtOnce = 1000;
    static constexpr std::chrono::milliseconds kLongestAtOnce { 5 };

    // `locale` gives the decimal separator the meter may send besides a point. The line must
    // outlive the session. The session takes the line's notice that a whole reading waits
    // (RS232::WhenReadingWaits) for as long as it lives: one session to a line.
    MeterSession(
        RS232& line, const QLocale& locale, SessionClocks clocks = {}, QObject* parent = nullptr);
    ~MeterSession() override;

    // The line the next start opens; the default is COM1 at 1200 Bd, no parity, 8 data bits,
    // one stop bit.
    void SetLineChoice(const LineChoice& choice) { m_lineChoice = choice; }
    const LineChoice& Line() const { return m_lineChoice; }
    // The constant and the flow's unit from the next reading on; the unit is the record's, which
    // keeps it while a recording runs.
    void SetMeterSettings(const MeterSettings& settings);
    void SetConstant(double constant) { m_constant = constant; }
    MeterSettings Meter() const { return { m_constant, m_record.Unit() }; }

    // Runs Tick() every kTickInterval while something needs it (the lost device's retries,
    // pieces of a flood), on a timer of the session's own, for a program without a window; a
    // window gives its own timer to TickWith() instead. Nothing else wakes the session but the
    // line's notices and a single wait for the read-outs to go stale.
    void StartTicking();
    // The session starts and stops `timer` (its interval kept) as StartTicking() does its own;
    // it must outlive the session's use of it.
    void TickWith(QTimer& timer);

    // One reading tick: the oldest frame that waits on the line, and every whole reading behind
    // it, are taken (TakeReadings), then the lost device is looked for or retried and the
    // read-outs' life checked.
    void Tick();
    // Closes the port an earlier start opened, then opens the one the line choice names. A
    // start that opened the port begins a session of the record; one that did not ends it.
    void Start();
    // Closes the port, blanks the read-outs and ends the record's session.
    void Stop();
    // Runs a tick, whose reading goes into the record, then appends to the log the read-outs'
    // texts as `shown` gives them after it.
    SaveOutcome Save(const std::function<ReadOutTexts()>& shown);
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
    // The device the running measurement has open, or had when it went away.
    QString OpenDevice() const { return m_openDevice; }
    // The status's longer description, for a tip or a screen reader: the device the running
    // measurement has open (or had when it went away), or the one the port setting would open
    // while none runs, with the reason. It asks the system about its serial devices, which
    // takes some 20 ms: ask when the status changed or when it is to be shown, not every tick.
    QString StatusDescription() const;
    // False while a measurement runs and no reading came for ConnectionWatch::kStaleAfter, and
    // from the loss of the device until the next reading.
    bool ReadOutsLive() const { return m_readOutsLive; }

    // The pieces of the line refused so far (pieceRefused).
    std::uint64_t PiecesRefused() const { return m_piecesRefused; }

    // The record of the session; its recording to a CSV file is started and stopped on it.
    MeasurementRecord& Record() { return m_record; }
    const MeasurementRecord& Record() const { return m_record; }

Q_SIGNALS:
    // A start, a stop, the loss of the device or its return set the status, with why after
    // COM CHYBA (empty otherwise). Every start tells, even one that leaves the text as it was.
    void statusChanged(const QString& status, const QString& reason);
    // The read-outs show `shown`, the newest reading taken; nothing: a stop blanked them.
    void readOutsChanged(const std::optional<hydravelon::Reading>& shown);
    // The read-outs became live or stale; what they show stays.
    void liveChanged(bool live);
    // A reading was taken, by a tick or a save's tick, stamped with when its last byte arrived.
    // Sent whether or not the record takes it; when it does, after the record's figures count it
    // and before its line is in the record's CSV file.
    void readingTaken(const hydravelon::StampedReading& reading);
    // The bytes of a piece of the line that made no reading because the reader of the line was
    // held up too long to tell whether the line fell quiet inside them (Frame::gapUnknown).
    void pieceRefused(const QByteArray& bytes);

private:
    // The one way of the readings, for the ticks and the line's notice alike: takes the frames
    // that wait (TakeFrames), then watches the line.
    void TakeReadings(FrameTake first);
    // Takes the frames that wait, `first` deciding the first one, then every one up to the last
    // whole reading, at most kMostAtOnce or for kLongestAtOnce; the rest is taken again after
    // the events that waited meanwhile. Each reading goes into the record with its own arrival
    // and the read-outs end on the newest. Returns when it ended, and how many frames it took
    // in `framesTaken`.
    Clock::time_point TakeFrames(FrameTake first, int* framesTaken = nullptr);
    // Tells a lost device or its return, checks the read-outs' life, plans the next wakes.
    void FollowLine(Clock::time_point now);
    void Taken(const Reading& reading, Clock::time_point arrival, Clock::time_point now);
    void SetStatus(const char16_t* status, const QString& reason);
    void SetLive(bool live);
    // Starts the ticks while they are needed, stops them when not, and sets the wait for the
    // read-outs to go stale.
    void PlanWakes(Clock::time_point now);

    RS232& m_line;
    QLocale m_locale;
    SessionClocks m_clocks;
    LineChoice m_lineChoice;
    double m_constant = 0;
    // The port the last start opened; a stop keeps it, so the ticks poll the closed port.
    std::int16_t m_port = 0;
    ConnectionWatch m_watch;
    MeasurementRecord m_record;
    QString m_status;
    QString m_statusReason;
    QString m_openDevice;
    bool m_readOutsLive = true;
    QTimer* m_ticker = nullptr; // the one StartTicking() made or TickWith() gave
    QTimer* m_staleWait = nullptr; // runs out when the read-outs go stale unless a reading came
    // The line told of frames the last take left: pieces of a flood, taken on the ticks.
    bool m_piecesWait = false;
    std::uint64_t m_piecesRefused = 0;
};

} // namespace hydravelon
