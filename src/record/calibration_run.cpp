// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_run.h"

#include "conversions.h"
#include "session_figures.h"

#include <QStringList>
#include <algorithm>
#include <cmath>

namespace hydravelon
{

namespace
{

// Converts a steady-clock duration to fractional seconds, for the interpolation share and the
// uncertainty ratio.
double Seconds(MonotonicTime time)
{
    return std::chrono::duration<double>(time).count();
}

} // namespace

void CalibrationRun::AddReading(MonotonicTime time, double frequency)
{
    // Readings are kept in time order: one stamped earlier than the newest is moved up to the
    // newest's time, so every step below is zero or positive.
    if (m_newest)
        time = std::max(time, m_newest->time);
    // While no reading has been counted, a reading stamped before the start only replaces the
    // reference point for interpolation and adds no pulses.
    if (m_state == State::Counting && m_readings == 0 && time < m_start) {
        m_beforeStart = Timed { time, frequency };
    } else if (m_state == State::Counting && m_readings == 0) {
        const MonotonicTime leadIn = time - m_start;
        if (m_beforeStart && time - m_beforeStart->time <= kLongestVolumeStep) {
            // The frequency at the start lies on the line between the readings either side.
            const MonotonicTime spacing = time - m_beforeStart->time;
            // Example: a reading at 10 s with 100 Hz, a start at 10.4 s and the next reading at 11
            // s with 110 Hz give a share of 0.4 and 104 Hz at the start, counted over the 0.6 s
            // lead-in. Two readings at the same instant give a share of 1, and the lead-in is then
            // zero.
            const double share = spacing.count() == 0
                ? 1
                : Seconds(m_start - m_beforeStart->time) / Seconds(spacing);
            const double atStart
                = m_beforeStart->frequency + (frequency - m_beforeStart->frequency) * share;
            m_pulses += StepIntegral(atStart, frequency, leadIn);
            // Half of this spacing enters Uncertainty() as the time at the start in which the
            // readings do not tell the flow.
            m_startSpacing = spacing;
        } else {
            // Without a usable reading before the start, the lead-in counts no pulses but still
            // adds to the uncertainty. It breaks the run only when it is longer than
            // kLongestVolumeStep.
            m_uncounted += leadIn;
            NoteStretchWithoutReadings(leadIn);
        }
        ++m_readings;
    } else if (m_state == State::Counting) {
        const MonotonicTime step = time - m_newest->time;
        m_pulses += StepIntegral(m_newest->frequency, frequency, step);
        // A step longer than kLongestVolumeStep is added to the uncounted time and also breaks the
        // run through NoteStretchWithoutReadings().
        if (step > kLongestVolumeStep)
            m_uncounted += step;
        NoteStretchWithoutReadings(step);
        m_lastSpacing = step;
        ++m_readings;
    }
    // This is updated in every state, so the readings taken before Start() supply the start's
    // reference reading.
    m_newest = Timed { time, frequency };
}

void CalibrationRun::Start(MonotonicTime now)
{
    m_state = State::Counting;
    // The newest reading so far becomes the reading before the start. The start is moved up to
    // that reading's time when `now` is earlier, which keeps the share in AddReading() between 0
    // and 1.
    m_beforeStart = m_newest;
    m_start = m_beforeStart ? std::max(now, m_beforeStart->time) : now;
    m_stop = m_start;
    m_pulses = 0;
    m_readings = 0;
    // Every counter and the break are cleared, so calling Start() while a run counts discards that
    // run.
    m_startSpacing = m_lastSpacing = m_uncounted = MonotonicTime {};
    m_break = {};
}

void CalibrationRun::Stop(MonotonicTime now)
{
    if (m_state != State::Counting)
        return;
    m_state = State::Stopped;
    // The stop never lies before the last counted reading, or before the start when no reading was
    // counted, so the tail is never negative.
    m_stop = std::max(now, m_newest && m_readings > 0 ? m_newest->time : m_start);
    // A run without a counted reading keeps zero pulses, and Uncertainty() stays empty for it.
    if (m_readings == 0)
        return;
    const MonotonicTime tail = m_stop - m_newest->time;
    // The tail is held at the newest reading's frequency: with equal ends, the step is a constant
    // rate.
    m_pulses += StepIntegral(m_newest->frequency, m_newest->frequency, tail);
    NoteStretchWithoutReadings(tail);
    // A tail longer than kLongestVolumeStep is counted whole as uncounted time, so the end spacing
    // is set to zero to keep that time from being counted twice.
    if (tail > kLongestVolumeStep) {
        m_uncounted += tail;
        m_lastSpacing = MonotonicTime {};
    } else if (m_lastSpacing > kLongestVolumeStep) {
        m_lastSpacing = tail; // that gap is among the uncounted already
    } else {
        // Otherwise the wider of the last spacing and the tail sets the unknown time at the end.
        m_lastSpacing = std::max(m_lastSpacing, tail);
    }
}

void CalibrationRun::Interrupt(Interruption what)
{
    if (m_state != State::Counting)
        return;
    (what == Interruption::Lost ? m_break.lost : m_break.stopped) = true;
}

void CalibrationRun::NoteStretchWithoutReadings(MonotonicTime length)
{
    // Only a stretch longer than kLongestVolumeStep breaks the run, and the longest such stretch
    // is kept for BreakText().
    if (length > kLongestVolumeStep)
        m_break.longestGap = std::max(m_break.longestGap, length);
}

MonotonicTime CalibrationRun::Length(MonotonicTime now) const
{
    switch (m_state) {
    case State::NotStarted:
        return {};
    case State::Counting:
        // The start can lie after `now` when it was moved up to a reading's time; the length is
        // then zero rather than negative.
        return std::max(now - m_start, MonotonicTime {});
    case State::Stopped:
        return m_stop - m_start;
    }
    // Reached only for a value outside the enumeration.
    return {};
}

std::optional<double> CalibrationRun::Uncertainty() const
{
    const MonotonicTime length = m_stop - m_start;
    if (m_state != State::Stopped || m_readings == 0 || length.count() <= 0)
        return std::nullopt;
    // Example: a 60 s run with 1 s spacing at both ends and nothing uncounted gives (0.5 + 0.5) /
    // 60 ≈ 0.017, which UncertaintyText() shows as "± 1,7 %" in a locale with a decimal comma.
    const double unknown
        = Seconds(m_startSpacing) / 2 + Seconds(m_lastSpacing) / 2 + Seconds(m_uncounted);
    return unknown / Seconds(length);
}

std::optional<CalibrationResult> CalibrationResultOf(
    const CalibrationRun& run, std::optional<double> volumeLitres, FlowUnit unit)
{
    const std::optional<double> uncertainty = run.Uncertainty();
    const double pulses = run.Pulses();
    // The comparisons are negated so that a NaN pulse count or a NaN volume also fails them.
    if (!uncertainty || run.Break().Broken() || !(pulses > 0) || !std::isfinite(pulses)
        || !volumeLitres || !(*volumeLitres >= kSmallestVolumeLitres)
        || !(*volumeLitres <= kLargestVolumeLitres))
        return std::nullopt;
    const double perLitre = pulses / *volumeLitres;
    if (!std::isfinite(perLitre))
        return std::nullopt;
    // Example: 7200 pulses over 10 L give 720 pulses per litre; a unit with 60 seconds would make
    // the constant 12.
    return CalibrationResult { pulses, perLitre, perLitre / SecondsPer(unit), *uncertainty };
}

std::optional<double> VolumeFromText(QStringView text, const QLocale& locale)
{
    // The locale's own convention is tried first, then the C locale, which accepts a decimal
    // point.
    if (const auto number = TextAsNumber(text, locale))
        return number;
    return TextAsNumber(text, QLocale::c());
}

QString ConstantText(double constant)
{
    // QString::number always writes a point, whatever the locale. Rounding to five places and then
    // trimming turns 7.333333 into "7.33333" and 0.5 from "0.50000" into "0.5".
    QString text = QString::number(RoundToPlaces(constant, 5), 'f', 5);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u'.'))
        text.chop(1);
    // A tiny negative value is written as "-0.00000", which the trimming above leaves as "-0".
    return text == u"-0" ? QStringLiteral("0") : text;
}

QString BreakText(const CalibrationBreak& broken, const QLocale& locale)
{
    QStringList what;
    if (broken.stopped)
        what << QStringLiteral("měření bylo zastaveno");
    if (broken.lost)
        what << QStringLiteral("zařízení bylo odpojeno");
    if (broken.longestGap.count() > 0)
        what << u"odečty chyběly " + locale.toString(Seconds(broken.longestGap), 'f', 1) + u" s";
    return u"Běh byl přerušen: " + what.join(u", ")
        + u". Průtok v té době není známý, a tak konstantu z tohoto běhu nelze použít; "
          u"začněte znovu.";
}

QString VolumeRangeText(const QLocale& locale)
{
    return u"Objem musí být číslo od " + locale.toString(kSmallestVolumeLitres, 'f', 3) + u" do "
        + locale.toString(kLargestVolumeLitres, 'f', 0) + u" l.";
}

QString UncertaintyText(double share, const QLocale& locale)
{
    const double percent = share * 100;
    // Never "± 0,0 %": no run is that sure.
    const double shown = std::max(0.1, std::round(percent * 10) / 10);
    QString text = u"± " + locale.toString(shown, 'f', 1) + u" %";
    if (percent > 1)
        text += u", delší běh zpřesní";
    return text;
}

} // namespace hydravelon
