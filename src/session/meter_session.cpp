// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "meter_session.h"

#include "conversions.h"
#include "failure_text.h"
#include "rs232.h"

#include <QTimer>
#include <algorithm>
#include <utility>

namespace hydravelon
{

// The view's texts as the operations see them: reads and writes go to the view, and the
// session learns which of the texts an operation set, to tell it afterwards.
class MeterSession::Texts final : public FormTexts
{
public:
    explicit Texts(FormTexts& view)
        : m_view(view)
    {
    }

    QString FrequencyText() const override { return m_view.FrequencyText(); }
    QString FlowText() const override { return m_view.FlowText(); }
    QString ConstantText() const override { return m_view.ConstantText(); }
    QString LineSettingText(int list) const override { return m_view.LineSettingText(list); }
    void SetFrequencyText(const QString& text) override
    {
        m_view.SetFrequencyText(text);
        readOutsSet = true;
    }
    void SetFlowText(const QString& text) override
    {
        m_view.SetFlowText(text);
        readOutsSet = true;
    }
    void SetStatusText(const QString& text) override
    {
        m_view.SetStatusText(text);
        status = text;
        statusSet = true;
    }

    QString status;
    bool statusSet = false;
    bool readOutsSet = false;

private:
    FormTexts& m_view;
};

MeterSession::MeterSession(
    RS232& line, FormTexts& texts, const QLocale& locale, SessionClocks clocks, QObject* parent)
    : QObject(parent)
    , m_line(line)
    , m_view(texts)
    , m_texts(std::make_unique<Texts>(texts))
    , m_locale(locale)
    , m_clocks(std::move(clocks))
    , m_status(QString::fromUtf16(kStatusAtStartUp))
{
    // A whole reading is taken as soon as the line has it; the ticks go on for everything else.
    m_line.WhenReadingWaits([this] { TakeWaitingReadings(); });
}

MeterSession::~MeterSession()
{
    m_line.WhenReadingWaits({});
}

void MeterSession::StartTicking()
{
    if (!m_timer) {
        m_timer = new QTimer(this);
        m_timer->setObjectName(QStringLiteral("SessionTick"));
        connect(m_timer, &QTimer::timeout, this, &MeterSession::Tick);
    }
    m_timer->start(kTickInterval);
}

void MeterSession::Tick()
{
    const auto now = m_clocks.steady();
    Shown(ReadingTick(m_state, m_line, *m_texts, m_locale), now);
    AnnounceReadOuts();
    switch (m_watch.Tick(m_line, *m_texts, now)) {
    case ConnectionWatch::Change::Lost:
        m_record.DeviceLost();
        m_statusReason = FailureText(m_watch.Port(), m_line.LastFailure(m_watch.Port()));
        AnnounceStatus();
        break;
    case ConnectionWatch::Change::Restored:
        m_openDevice = m_line.LastFailure(m_watch.Port()).device;
        m_statusReason.clear();
        AnnounceStatus();
        break;
    case ConnectionWatch::Change::None:
        break;
    }
    SetLive(m_watch.ReadOutsLive(now));
}

void MeterSession::TakeWaitingReadings()
{
    // A tick each, oldest first, so each reading goes into the record with its own time and the
    // read-outs end on the newest. Bounded in number and in time, so that a line that floods with
    // readings cannot hold the program (a repaint, a click, a timer wait for at most a few ms);
    // what is left is taken after the events that waited meanwhile, as the line may have nothing
    // new to tell of it.
    constexpr int kMostAtOnce = 1000;
    constexpr auto kLongestAtOnce = std::chrono::milliseconds(5);
    const std::int16_t port = ToInt16(m_state.port).value_or(0);
    const auto began = m_clocks.steady();
    for (int taken = 0; taken < kMostAtOnce && m_line.ReadingWaits(port)
         && m_clocks.steady() - began < kLongestAtOnce;
         ++taken)
        Tick();
    if (m_line.ReadingWaits(port))
        QMetaObject::invokeMethod(this, &MeterSession::TakeWaitingReadings, Qt::QueuedConnection);
}

void MeterSession::Start()
{
    const StartOutcome outcome = StartMeasurement(m_state, m_line, *m_texts);
    if (outcome.result == StartOutcome::Result::Opened) {
        m_watch.Started(outcome.settings, m_clocks.steady());
        m_openDevice = m_line.LastFailure(outcome.settings.port).device;
        m_record.BeginSession();
    } else {
        // The start closed whatever port an earlier one had opened.
        m_watch.Stopped();
        m_record.EndSession();
    }
    m_statusReason = StartFailureText(outcome, m_line);
    AnnounceStatus();
    SetLive(true);
}

void MeterSession::Stop()
{
    StopMeasurement(m_state, m_line, *m_texts);
    m_watch.Stopped();
    m_record.EndSession();
    m_statusReason.clear();
    AnnounceReadOuts();
    AnnounceStatus();
    SetLive(true);
}

SaveOutcome MeterSession::Save()
{
    SaveOutcome outcome = SaveReading(m_state, m_line, *m_texts, m_locale, m_clocks.timeOfDay);
    Shown(outcome.shown, m_clocks.steady());
    AnnounceReadOuts();
    return outcome;
}

void MeterSession::Exit(const std::function<void()>& endProgram)
{
    ExitProgram(m_state, m_line, endProgram);
}

void MeterSession::Unload()
{
    WindowUnload(m_state, m_line);
}

QString MeterSession::StatusDescription() const
{
    // Once a port is open the status names the device actually open, whatever the first line
    // setting and the links say now.
    return m_watch.Port() != 0 ? StatusToolTip(m_watch.Port(), m_openDevice, m_statusReason)
                               : StatusToolTip(m_view.LineSettingText(1), m_statusReason);
}

void MeterSession::Shown(const std::optional<Reading>& reading, Clock::time_point now)
{
    if (!reading)
        return;
    // A reading that waited for the program (a busy or stalled event loop) goes into the record
    // with the time its last byte arrived.
    const std::int16_t port = ToInt16(m_state.port).value_or(0);
    const auto arrival = std::min(now, m_line.FrameArrival(port).value_or(now));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - arrival);
    const StampedReading stamped { *reading, m_clocks.wall().addMSecs(-waited.count()),
        arrival.time_since_epoch() };
    m_watch.ReadingShown(now);
    m_record.AddReading(stamped);
    Q_EMIT readingTaken(stamped);
}

void MeterSession::SetLive(bool live)
{
    if (live == m_readOutsLive)
        return;
    m_readOutsLive = live;
    Q_EMIT liveChanged(live);
}

void MeterSession::AnnounceStatus()
{
    if (m_texts->statusSet)
        m_status = m_texts->status;
    m_texts->statusSet = false;
    Q_EMIT statusChanged(m_status, m_statusReason);
}

void MeterSession::AnnounceReadOuts()
{
    if (!std::exchange(m_texts->readOutsSet, false))
        return;
    Q_EMIT readOutsChanged(m_view.FrequencyText(), m_view.FlowText());
}

} // namespace hydravelon
