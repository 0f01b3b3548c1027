// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "meter_session.h"

#include "conversions.h"
#include "failure_text.h"
#include "local_time.h"
#include "rs232.h"

#include <QTimer>
#include <algorithm>
#include <utility>

namespace hydravelon
{

MeterSession::MeterSession(
    RS232& line, const QLocale& locale, SessionClocks clocks, QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_locale(locale)
    , m_clocks(std::move(clocks))
    , m_status(QString::fromUtf16(kStatusAtStartUp))
{
    // A whole reading is taken as soon as the line has it. A notice that finds none told of a
    // piece of a flood, taken on the ticks, or of a device gone, which TakeReadings() sees.
    m_line.WhenReadingWaits([this] {
        int taken = 0;
        const auto now = TakeFrames(FrameTake::UpToReading, &taken);
        m_piecesWait = m_piecesWait || taken == 0;
        FollowLine(now);
    });
    m_staleWait = new QTimer(this);
    m_staleWait->setSingleShot(true);
    connect(m_staleWait, &QTimer::timeout, this, &MeterSession::Tick);
}

MeterSession::~MeterSession()
{
    m_line.WhenReadingWaits({});
}

void MeterSession::SetMeterSettings(const MeterSettings& settings)
{
    m_constant = settings.constant;
    m_record.SetFlowUnit(settings.flowUnit);
}

void MeterSession::StartTicking()
{
    auto* timer = new QTimer(this);
    timer->setObjectName(QStringLiteral("SessionTick"));
    timer->setInterval(kTickInterval);
    TickWith(*timer);
}

void MeterSession::TickWith(QTimer& timer)
{
    m_ticker = &timer;
    connect(m_ticker, &QTimer::timeout, this, &MeterSession::Tick);
    PlanWakes(m_clocks.steady());
}

void MeterSession::Tick()
{
    // A piece of a flooding line is no whole reading: a tick takes one, so that such a line
    // flows without holding the program.
    int taken = 0;
    const auto now = TakeFrames(FrameTake::Oldest, &taken);
    m_piecesWait = taken > 0;
    FollowLine(now);
}

void MeterSession::TakeReadings(FrameTake first)
{
    FollowLine(TakeFrames(first));
}

void MeterSession::FollowLine(Clock::time_point now)
{
    switch (m_watch.Tick(m_line, now)) {
    case ConnectionWatch::Change::Lost:
        m_record.DeviceLost();
        SetStatus(kStatusFailed, FailureText(m_watch.Port(), m_line.LastFailure(m_watch.Port())));
        break;
    case ConnectionWatch::Change::Restored:
        m_openDevice = m_watch.ReopenedDevice();
        SetStatus(kStatusOpen, {});
        break;
    case ConnectionWatch::Change::None:
        break;
    }
    SetLive(m_watch.ReadOutsLive(now));
    PlanWakes(now);
}

void MeterSession::PlanWakes(Clock::time_point now)
{
    if (m_ticker) {
        const bool needed = m_watch.Lost() || (m_piecesWait && Running());
        if (!needed)
            m_ticker->stop();
        else if (!m_ticker->isActive())
            m_ticker->start();
    }
    // One wait for the stale read-outs, not one for each reading: when it runs out early
    // because readings came meanwhile, it is set again for what is left. Read-outs already
    // stale need no wait until the next reading.
    const auto staleAt = m_watch.StaleAt();
    if (!staleAt || now > *staleAt) {
        m_staleWait->stop();
    } else if (!m_staleWait->isActive()) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*staleAt - now);
        m_staleWait->start(
            std::max(left, std::chrono::milliseconds(0)) + std::chrono::milliseconds(1));
    }
}

MeterSession::Clock::time_point MeterSession::TakeFrames(FrameTake first, int* framesTaken)
{
    const auto began = m_clocks.steady();
    auto now = began;
    std::optional<Reading> newest;
    bool bounded = false;
    int taken = 0;
    for (; m_port > 0; ++taken) {
        if (taken > 0) {
            now = m_clocks.steady();
            if (taken >= kMostAtOnce || now - began >= kLongestAtOnce) {
                bounded = true;
                break;
            }
        }
        const std::optional<Frame> frame
            = m_line.TakeFrame(m_port, taken == 0 ? first : FrameTake::UpToReading);
        if (!frame)
            break;
        // The reader could not tell where the line fell quiet in these bytes: a number made of
        // them may be one nobody sent.
        if (frame->gapUnknown) {
            ++m_piecesRefused;
            Q_EMIT pieceRefused(frame->bytes);
            continue;
        }
        if (const auto reading = ReadingOfFrame(frame->bytes, m_constant, m_locale)) {
            Taken(*reading, frame->arrival, now);
            newest = reading;
        }
    }
    if (framesTaken)
        *framesTaken = taken;
    if (newest)
        Q_EMIT readOutsChanged(newest);
    // What is left may be readings the line tells no more of.
    if (bounded)
        QMetaObject::invokeMethod(
            this, [this] { TakeReadings(FrameTake::UpToReading); }, Qt::QueuedConnection);
    return now;
}

void MeterSession::Start()
{
    const StartOutcome outcome = StartMeasurement(m_port, m_line, m_lineChoice);
    if (outcome.result == StartOutcome::Result::Opened) {
        m_watch.Started(outcome.settings, m_clocks.steady());
        m_openDevice = outcome.opening.device;
        m_record.BeginSession();
    } else {
        // The start closed whatever port an earlier one had opened.
        m_watch.Stopped();
        m_record.EndSession();
    }
    m_status = StatusAfterStart(outcome);
    m_statusReason = StartFailureText(outcome);
    Q_EMIT statusChanged(m_status, m_statusReason);
    SetLive(true);
    m_piecesWait = false;
    PlanWakes(m_clocks.steady());
}

void MeterSession::Stop()
{
    StopMeasurement(m_port, m_line);
    m_watch.Stopped();
    m_record.EndSession();
    Q_EMIT readOutsChanged(std::nullopt);
    SetStatus(kStatusStopped, {});
    SetLive(true);
    m_piecesWait = false;
    PlanWakes(m_clocks.steady());
}

SaveOutcome MeterSession::Save(const std::function<ReadOutTexts()>& shown)
{
    TakeFrames(FrameTake::Oldest);
    return SaveLogLine(LogLine(TimeOfDayText(m_clocks.timeOfDay()), shown()));
}

void MeterSession::Exit(const std::function<void()>& endProgram)
{
    ReleasePort(m_port, m_line);
    endProgram();
}

void MeterSession::Unload()
{
    ReleasePort(m_port, m_line);
}

QString MeterSession::StatusDescription() const
{
    // Once a port is open the status names the device actually open, whatever the port setting
    // and the links say now.
    return m_watch.Port() != 0 ? StatusToolTip(m_watch.Port(), m_openDevice, m_statusReason)
                               : StatusToolTip(m_lineChoice.port, m_statusReason);
}

void MeterSession::Taken(const Reading& reading, Clock::time_point arrival, Clock::time_point now)
{
    // A reading that waited for the program (a busy or stalled event loop) goes into the record
    // with the time its last byte arrived.
    arrival = std::min(now, arrival);
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - arrival);
    const StampedReading stamped { reading, LocalTimeAt(m_clocks.wall().addMSecs(-waited.count())),
        arrival.time_since_epoch() };
    m_watch.ReadingShown(now);
    // Those who hear of the reading (the broker's spool among them) have it before its CSV line
    // is written: a program killed in between has a reading the broker gets and the file lacks,
    // never one the file has and the broker never gets.
    const bool taken = m_record.TakeReading(stamped);
    Q_EMIT readingTaken(stamped);
    if (taken)
        m_record.RecordReading(stamped);
}

void MeterSession::SetStatus(const char16_t* status, const QString& reason)
{
    m_status = QString::fromUtf16(status);
    m_statusReason = reason;
    Q_EMIT statusChanged(m_status, m_statusReason);
}

void MeterSession::SetLive(bool live)
{
    if (live == m_readOutsLive)
        return;
    m_readOutsLive = live;
    Q_EMIT liveChanged(live);
}

} // namespace hydravelon
