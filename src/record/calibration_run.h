// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "flow_unit.h"
#include "interruption.h"
#include "stamped_reading.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <cstddef>
#include <optional>

namespace hydravelon
{

// A calibration run: counts the meter's pulses from a start to a stop, so that the volume that
// flowed meanwhile gives the meter's constant. It is fed every reading, counting or not, and
// told when the user starts and stops; times come from the same steady clock as the readings'.
//
// The pulses are the frequency integrated over time, as the volume integrates the flow: a
// trapezoid between two readings, nothing over a stretch of more than kLongestVolumeStep
// without one. The run covers the time from its start to its stop, not only from reading to
// reading, so that a run during a steady flow does not come out short by a reading's spacing:
// - A start between two readings counts from the start itself, at the frequency interpolated
//   between the reading before it and the one after. Without a reading before it (or one more
//   than kLongestVolumeStep before the next), counting begins at the first reading after it.
// - A stop after the last reading counts on to the stop at that reading's frequency, the
//   meter's newest word on it, unless the stop came more than kLongestVolumeStep after it.
// - A run that took no reading counts nothing.
//
// A run across a stop of the measurement, a loss of its device or a stretch of more than
// kLongestVolumeStep without a reading is broken: the flow in such a stretch is unknown, so its
// pulses give no constant, however long the rest of the run.

// What broke a run.
struct CalibrationBreak {
    bool stopped = false; // the measurement stopped, or started afresh
    bool lost = false; // the device went away
    MonotonicTime longestGap {}; // without a reading, when longer than kLongestVolumeStep

    bool Broken() const { return stopped || lost || longestGap.count() > 0; }
};

class CalibrationRun
{
public:
    enum class State { NotStarted, Counting, Stopped };

    // A reading taken at `time` (not before the previous one's; an earlier time is taken as the
    // previous one's).
    void AddReading(MonotonicTime time, double frequency);
    // Starts counting afresh at `now`, also while a run counts.
    void Start(MonotonicTime now);
    // Stops counting at `now`; nothing happens unless a run counts.
    void Stop(MonotonicTime now);
    // The measurement broke off; that breaks a run that counts.
    void Interrupt(Interruption what);

    State CurrentState() const { return m_state; }
    bool Counting() const { return m_state == State::Counting; }
    // The pulses counted: while counting, up to the newest reading; once stopped, up to the
    // stop.
    double Pulses() const { return m_pulses; }
    // The readings taken since the start.
    std::size_t Readings() const { return m_readings; }
    MonotonicTime StartTime() const { return m_start; }
    // What broke the run since its start; a gap is known once a reading or the stop ends it.
    const CalibrationBreak& Break() const { return m_break; }
    // From the start to the stop, or to `now` while counting; 0 before the first start.
    MonotonicTime Length(MonotonicTime now) const;

    // How far the pulses of a stopped run may be off, as a share of them: the time in which
    // the readings do not tell the flow, against the run's length. That is half the readings'
    // spacing at each end (between the readings either side of the start; between the last two
    // readings, or from the last reading to the stop when that is longer), where the frequency
    // is interpolated or held, and every stretch that counted nothing for want of readings (a
    // start without a reading before it, a gap, a stop long after the last reading). Empty
    // unless the run stopped after a reading, and after some time.
    std::optional<double> Uncertainty() const;

private:
    struct Timed {
        MonotonicTime time {};
        double frequency = 0;
    };

    State m_state = State::NotStarted;
    std::optional<Timed> m_newest; // the newest reading, counted or not
    std::optional<Timed> m_beforeStart; // the newest reading before the start
    MonotonicTime m_start {};
    MonotonicTime m_stop {};
    double m_pulses = 0;
    std::size_t m_readings = 0;
    MonotonicTime m_startSpacing {};
    MonotonicTime m_lastSpacing {}; // between the last two readings of the run
    MonotonicTime m_uncounted {}; // inside the run, for want of readings
    CalibrationBreak m_break;

    void NoteStretchWithoutReadings(MonotonicTime length);
};

// What a stopped run and the volume that flowed give.
struct CalibrationResult {
    double pulses = 0;
    double pulsesPerLitre = 0;
    // The constant for the flow unit: flow = frequency / constant.
    double constant = 0;
    double uncertainty = 0; // a share of the pulses, as CalibrationRun::Uncertainty()
};

// The volumes a run is taken for: from a millilitre to a thousand cubic metres. Beyond them a
// volume is a typing error, and a constant from it would be meaningless.
inline constexpr double kSmallestVolumeLitres = 0.001;
inline constexpr double kLargestVolumeLitres = 1e6;

// Empty unless the run stopped unbroken with pulses counted and an uncertainty, and the volume
// is within kSmallestVolumeLitres to kLargestVolumeLitres.
std::optional<CalibrationResult> CalibrationResultOf(
    const CalibrationRun& run, std::optional<double> volumeLitres, FlowUnit unit);

// The volume as typed: a number in the locale's decimal convention or with a point, blanks
// around it allowed. Empty for any other text.
std::optional<double> VolumeFromText(QStringView text, const QLocale& locale);

// The constant as it is typed into the constant's box: a decimal point, at most five decimal
// places, no trailing zeros ("7.33333", "0.5", "1").
QString ConstantText(double constant);

// What broke a run, for the user, in the locale's convention: "Běh byl přerušen: měření bylo
// zastaveno, odečty chyběly 7,0 s. …".
QString BreakText(const CalibrationBreak& broken, const QLocale& locale);

// The volumes a run is taken for, for the user: "Objem musí být číslo od 0,001 do 1 000 000 l.".
QString VolumeRangeText(const QLocale& locale);

// How sure a result is, in the locale's convention: "± 1,6 %", with ", delší běh zpřesní" where
// a longer run would tell it better.
QString UncertaintyText(double share, const QLocale& locale);

} // namespace hydravelon
