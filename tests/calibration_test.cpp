// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_run.h"
#include "conversions.h"
#include "stamped.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace hydravelon
{
namespace
{

using std::chrono::milliseconds;

const QLocale kCzech(QLocale::Czech, QLocale::Czechia);
const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);

using testing::At;

struct Timed {
    double at; // seconds
    double frequency;
};

// Readings once a second from `first` to `last` seconds at the frequency `at` gives.
std::vector<Timed> EverySecond(int first, int last, const std::function<double(double)>& at)
{
    std::vector<Timed> readings;
    for (int second = first; second <= last; ++second)
        readings.push_back({ double(second), at(second) });
    return readings;
}

std::vector<Timed> Joined(std::vector<Timed> first, const std::vector<Timed>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

double Steady(double)
{
    return 50;
}
double Ramp(double seconds)
{
    return 10 * std::max(seconds, 0.0);
}

// Plays the readings around a start and a stop, in the order of their times: a reading at the
// very moment of the start comes after it, one at the moment of the stop before it.
CalibrationRun Played(const std::vector<Timed>& readings, double start, double stop)
{
    CalibrationRun run;
    std::size_t next = 0;
    for (; next < readings.size() && readings[next].at < start; ++next)
        run.AddReading(At(readings[next].at), readings[next].frequency);
    run.Start(At(start));
    for (; next < readings.size() && readings[next].at <= stop; ++next)
        run.AddReading(At(readings[next].at), readings[next].frequency);
    run.Stop(At(stop));
    // Readings after the stop count no more.
    for (; next < readings.size(); ++next)
        run.AddReading(At(readings[next].at), readings[next].frequency);
    return run;
}

TEST(CalibrationRun, CountsThePulsesFromTheStartToTheStop)
{
    const struct {
        const char* what;
        std::vector<Timed> readings;
        double start;
        double stop;
        double pulses;
        std::size_t counted; // readings taken during the run
        std::optional<double> uncertainty;
    } cases[] = {
        // Half a spacing unknown at each end: a second against six.
        { "50 Hz for 6 s", EverySecond(-2, 8, Steady), 0, 6, 300, 7, 1.0 / 6 },
        // Straight lines between the readings: a ramp is counted exactly.
        { "a ramp from 0 to 60 Hz", EverySecond(-2, 8, Ramp), 0, 6, 180, 7, 1.0 / 6 },
        // Nothing is known of the flow in the gap; it adds nothing and counts as unknown.
        { "a gap of 6 s", Joined(EverySecond(0, 2, Steady), EverySecond(8, 10, Steady)), 0, 10, 200,
            6, (0.5 + 6) / 10 },
        { "a gap of just 5 s still counts", Joined(EverySecond(0, 1, Steady), { { 6, 50 } }), 0, 6,
            300, 3, 2.5 / 6 },
        // From 0.5 s, where the ramp was at 5 Hz, to 3 s: 5 * (3² - 0.5²).
        { "a start between two readings", EverySecond(-1, 5, Ramp), 0.5, 3, 43.75, 3, 1 / 2.5 },
        // The lead-in before the first reading counted nothing and is unknown.
        { "a start with no reading before it", { { 0.7, 50 }, { 1.7, 50 }, { 2.7, 50 } }, 0.2, 2.7,
            100, 3, (0.5 + 0.5) / 2.5 },
        { "a start 6 s after the last reading", { { -6, 80 }, { 1, 50 }, { 2, 50 }, { 3, 50 } }, 0,
            3, 100, 3, (1 + 0.5) / 3 },
        { "a stop before any reading", EverySecond(-1, 3, Steady), 0.2, 0.8, 0, 0, std::nullopt },
        { "a stop at once", EverySecond(-1, 3, Steady), 1, 1, 0, 1, std::nullopt },
        // The newest reading's frequency holds until the stop.
        { "a stop between two readings", EverySecond(-1, 5, Ramp), 0, 2.5, 20 + 10, 3,
            (0.5 + 0.5) / 2.5 },
        { "a stop 6 s after the last reading", EverySecond(0, 1, Steady), 0, 7, 50, 2, 6.0 / 7 },
        { "no readings at all", {}, 0, 10, 0, 0, std::nullopt },
        // A negative frequency counts as none: it takes no pulses away.
        { "a negative reading", { { -1, 50 }, { 0, 50 }, { 1, -50 }, { 2, 50 }, { 3, 50 } }, 0, 3,
            25 + 25 + 50, 4, 1.0 / 3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CalibrationRun run = Played(c.readings, c.start, c.stop);
        EXPECT_EQ(run.CurrentState(), CalibrationRun::State::Stopped);
        EXPECT_NEAR(run.Pulses(), c.pulses, 1e-9);
        EXPECT_EQ(run.Readings(), c.counted);
        EXPECT_EQ(run.Length(At(100)), At(c.stop) - At(c.start));
        ASSERT_EQ(run.Uncertainty().has_value(), c.uncertainty.has_value());
        if (c.uncertainty) {
            EXPECT_NEAR(*run.Uncertainty(), *c.uncertainty, 1e-9);
        }
    }
}

TEST(CalibrationRun, ShowsTheCountSoFarAndStartsAfreshWhenStartedAgain)
{
    CalibrationRun run;
    EXPECT_EQ(run.CurrentState(), CalibrationRun::State::NotStarted);
    EXPECT_EQ(run.Length(At(5)), MonotonicTime {});
    run.Stop(At(1)); // stops nothing
    EXPECT_EQ(run.CurrentState(), CalibrationRun::State::NotStarted);
    run.AddReading(At(0), 50);
    EXPECT_EQ(run.Pulses(), 0);

    run.Start(At(0.5));
    EXPECT_TRUE(run.Counting());
    for (int second = 1; second <= 4; ++second)
        run.AddReading(At(second), 50);
    // Up to the newest reading while counting; the time runs on to now.
    EXPECT_DOUBLE_EQ(run.Pulses(), 175);
    EXPECT_EQ(run.Length(At(4.2)), At(3.7));
    EXPECT_FALSE(run.Uncertainty());

    // Again: the count begins anew at the new start, between the readings at 4 and 5 s.
    run.Start(At(4.5));
    EXPECT_EQ(run.Pulses(), 0);
    EXPECT_EQ(run.Readings(), 0U);
    run.AddReading(At(5), 40);
    run.AddReading(At(6), 40);
    run.Stop(At(6));
    // From 45 Hz at the start (halfway between 50 and 40) to 40 Hz at 5 s, then 40 Hz.
    EXPECT_DOUBLE_EQ(run.Pulses(), 42.5 / 2 + 40);
    EXPECT_EQ(run.Length(At(100)), At(1.5));

    // A stopped run stays as it was; stopping again changes nothing.
    run.AddReading(At(7), 40);
    run.Stop(At(8));
    EXPECT_DOUBLE_EQ(run.Pulses(), 42.5 / 2 + 40);
    EXPECT_EQ(run.Length(At(100)), At(1.5));

    // A reading stamped before the previous one is taken as at the previous one's time.
    run.Start(At(7));
    run.AddReading(At(6.5), 40);
    run.AddReading(At(8), 40);
    run.Stop(At(8));
    EXPECT_DOUBLE_EQ(run.Pulses(), 40);
}

// A run across a stop of the measurement, the loss of its device or a gap in the readings knows
// nothing of the flow meanwhile: it says what broke it and gives no constant, however sure the
// rest of it would make it.
TEST(CalibrationRun, SaysWhatBrokeItAndGivesNoConstant)
{
    using Kind = Interruption;
    const struct {
        const char* what;
        std::vector<Timed> readings;
        double start;
        double stop;
        std::vector<std::pair<double, Kind>> interruptions; // at a time, among the readings
        CalibrationBreak broken;
        const char16_t* text;
    } cases[] = {
        { "a sound run", EverySecond(-1, 60, Steady), 0, 60, {}, {}, u"" },
        { "the measurement stopped for 7 s",
            Joined(EverySecond(-1, 20, Steady), EverySecond(27, 60, Steady)), 0, 60,
            { { 20.5, Kind::Stopped } }, { true, false, std::chrono::seconds(7) },
            u"Běh byl přerušen: měření bylo zastaveno, odečty chyběly 7,0 s." },
        { "a stop and a start within a second", EverySecond(-1, 60, Steady), 0, 60,
            { { 20.5, Kind::Stopped } }, { true, false, {} },
            u"Běh byl přerušen: měření bylo zastaveno." },
        { "the device lost and back", EverySecond(-1, 60, Steady), 0, 60, { { 30.2, Kind::Lost } },
            { false, true, {} }, u"Běh byl přerušen: zařízení bylo odpojeno." },
        { "readings missing for 5.5 s",
            Joined(EverySecond(-1, 20, Steady), { { 25.5, 50 }, { 26.5, 50 } }), 0, 26.5, {},
            { false, false, std::chrono::milliseconds(5500) },
            u"Běh byl přerušen: odečty chyběly 5,5 s." },
        { "readings missing for just 5 s", Joined(EverySecond(-1, 20, Steady), { { 25, 50 } }), 0,
            25, {}, {}, u"" },
        { "the longest of two gaps", { { 0, 50 }, { 6, 50 }, { 15, 50 }, { 16, 50 } }, 0, 16, {},
            { false, false, std::chrono::seconds(9) }, u"Běh byl přerušen: odečty chyběly 9,0 s." },
        { "a stop 6 s after the last reading", EverySecond(-1, 20, Steady), 0, 26, {},
            { false, false, std::chrono::seconds(6) }, u"Běh byl přerušen: odečty chyběly 6,0 s." },
        { "a first reading 6 s after the start", EverySecond(6, 20, Steady), 0, 20, {},
            { false, false, std::chrono::seconds(6) }, u"Běh byl přerušen: odečty chyběly 6,0 s." },
        { "all at once", Joined(EverySecond(-1, 20, Steady), EverySecond(28, 60, Steady)), 0, 60,
            { { 20.5, Kind::Lost }, { 25, Kind::Stopped } },
            { true, true, std::chrono::seconds(8) },
            u"Běh byl přerušen: měření bylo zastaveno, zařízení bylo odpojeno, odečty chyběly "
            u"8,0 s." },
        // Only what happens while the run counts breaks it.
        { "a stop before the start and after the stop", EverySecond(-1, 60, Steady), 0, 50,
            { { -0.5, Kind::Stopped }, { 55, Kind::Lost } }, {}, u"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CalibrationRun run;
        std::size_t next = 0;
        std::size_t interruption = 0;
        bool started = false;
        bool stopped = false;
        // Everything in the order of its time.
        for (;;) {
            const double reading = next < c.readings.size() ? c.readings[next].at : 1e9;
            const double interrupted
                = interruption < c.interruptions.size() ? c.interruptions[interruption].first : 1e9;
            if (!started && c.start <= std::min(reading, interrupted)) {
                run.Start(At(c.start));
                started = true;
            } else if (!stopped && c.stop < std::min(reading, interrupted)) {
                run.Stop(At(c.stop));
                stopped = true;
            } else if (interrupted < reading) {
                run.Interrupt(c.interruptions[interruption++].second);
            } else if (next < c.readings.size()) {
                run.AddReading(At(reading), c.readings[next++].frequency);
            } else {
                break;
            }
        }
        EXPECT_EQ(run.Break().stopped, c.broken.stopped);
        EXPECT_EQ(run.Break().lost, c.broken.lost);
        EXPECT_EQ(run.Break().longestGap, c.broken.longestGap);
        ASSERT_TRUE(run.Uncertainty());
        EXPECT_EQ(
            CalibrationResultOf(run, 4.0, FlowUnit::PerMinute).has_value(), !c.broken.Broken());
        if (c.broken.Broken()) {
            const QString text = BreakText(run.Break(), kCzech);
            EXPECT_TRUE(text.startsWith(QString::fromUtf16(c.text))) << text.toStdString();
            EXPECT_TRUE(text.endsWith(u"konstantu z tohoto běhu nelze použít; začněte znovu."))
                << text.toStdString();
        }
    }

    // A new start forgets what broke the last run.
    CalibrationRun run = Played(EverySecond(-1, 10, Steady), 0, 3);
    run.Start(At(3));
    run.Interrupt(Interruption::Lost);
    EXPECT_TRUE(run.Break().lost);
    run.Start(At(4));
    EXPECT_FALSE(run.Break().Broken());
}

// A run of 60 s at 50 Hz that the volume is then typed for.
CalibrationRun AMinuteAt50Hz()
{
    return Played(EverySecond(-1, 61, Steady), 0, 60);
}

TEST(CalibrationResult, GivesTheConstantForTheFlowUnit)
{
    const CalibrationRun run = AMinuteAt50Hz();
    ASSERT_DOUBLE_EQ(run.Pulses(), 3000);
    const struct {
        FlowUnit unit;
        double constant;
        const char16_t* typed;
    } cases[] = {
        { FlowUnit::PerSecond, 750, u"750" },
        { FlowUnit::PerMinute, 12.5, u"12.5" },
        { FlowUnit::PerHour, 750.0 / 3600, u"0.20833" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.unit));
        // 3000 pulses in 4 litres: 750 pulses a litre.
        const auto result = CalibrationResultOf(run, 4.0, c.unit);
        ASSERT_TRUE(result);
        EXPECT_DOUBLE_EQ(result->pulses, 3000);
        EXPECT_DOUBLE_EQ(result->pulsesPerLitre, 750);
        EXPECT_DOUBLE_EQ(result->constant, c.constant);
        EXPECT_EQ(ConstantText(result->constant), QString::fromUtf16(c.typed));
        // Half a second unknown at each end of a minute.
        EXPECT_DOUBLE_EQ(result->uncertainty, 1.0 / 60);
        // The flow the constant gives for 50 Hz is the 4 litres over the minute, in the unit.
        EXPECT_NEAR(50 / result->constant * 60 / SecondsPer(c.unit), 4, 1e-12);
    }
}

TEST(CalibrationResult, NeedsAVolumeAbove0AndAStoppedRunThatCountedPulses)
{
    const struct {
        const char* what;
        std::u16string volume;
    } volumes[] = { { "zero", u"0" }, { "zero with a comma", u"0,0" }, { "negative", u"-4" },
        { "not a number", u"čtyři" }, { "empty", u"" }, { "blanks", u"  " },
        { "an exponent", u"4e0" }, { "nan", u"nan" }, { "inf", u"inf" },
        { "two separators", u"4,0,0" }, { "less than a millilitre", u"0,0009" },
        { "more than a thousand cubic metres", u"1000000,001" },
        { "1e300 written out", u"1" + std::u16string(300, u'0') },
        { "1e-300 written out", u"0," + std::u16string(299, u'0') + u"1" }, { "1e300", u"1e300" },
        { "1e-300", u"1e-300" } };
    const CalibrationRun run = AMinuteAt50Hz();
    for (const auto& v : volumes) {
        SCOPED_TRACE(v.what);
        EXPECT_FALSE(CalibrationResultOf(
            run, VolumeFromText(QString::fromStdU16String(v.volume), kCzech), FlowUnit::PerMinute));
    }

    // The same volume, but a run that did not stop or counted nothing.
    CalibrationRun counting;
    counting.AddReading(At(0), 50);
    counting.Start(At(0));
    counting.AddReading(At(1), 50);
    EXPECT_FALSE(CalibrationResultOf(counting, 4.0, FlowUnit::PerMinute));
    EXPECT_FALSE(CalibrationResultOf(CalibrationRun(), 4.0, FlowUnit::PerMinute));
    const CalibrationRun still = Played(EverySecond(-1, 10, [](double) { return 0.0; }), 0, 10);
    EXPECT_FALSE(CalibrationResultOf(still, 4.0, FlowUnit::PerMinute));
    EXPECT_FALSE(CalibrationResultOf(
        Played(EverySecond(-1, 3, Steady), 0.2, 0.8), 4.0, FlowUnit::PerMinute));
    EXPECT_TRUE(CalibrationResultOf(run, 4.0, FlowUnit::PerMinute));
    // The ends of the range are taken.
    for (const double litres : { kSmallestVolumeLitres, kLargestVolumeLitres }) {
        SCOPED_TRACE(litres);
        EXPECT_TRUE(CalibrationResultOf(run, litres, FlowUnit::PerMinute));
    }
    EXPECT_EQ(VolumeRangeText(kCzech),
        u"Objem musí být číslo od 0,001 do " + kCzech.toString(1000000) + u" l.");
    EXPECT_EQ(VolumeRangeText(kEnglish), u"Objem musí být číslo od 0.001 do 1,000,000 l.");
}

TEST(CalibrationResult, ReadsTheVolumeInTheLocalesConventionOrWithAPoint)
{
    const struct {
        const char16_t* text;
        const QLocale& locale;
        std::optional<double> volume;
    } cases[] = {
        { u"10", kCzech, 10 },
        { u"10,5", kCzech, 10.5 },
        { u"10.5", kCzech, 10.5 },
        { u" 2,25 ", kCzech, 2.25 },
        { u"0", kCzech, 0 },
        { u"-1,5", kCzech, -1.5 },
        { u"10.5", kEnglish, 10.5 },
        // A comma is no decimal separator in English, nor a thousands separator here.
        { u"10,5", kEnglish, std::nullopt },
        { u"1 000", kCzech, std::nullopt },
        { u"10 l", kCzech, std::nullopt },
        { u"", kCzech, std::nullopt },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(
            QString::fromUtf16(c.text).toStdString() + " " + c.locale.name().toStdString());
        EXPECT_EQ(VolumeFromText(QString::fromUtf16(c.text), c.locale), c.volume);
    }
}

TEST(CalibrationResult, TheConstantIsTypedWithAPointAndAtMostFiveDecimals)
{
    const struct {
        double constant;
        const char16_t* text;
    } cases[] = {
        { 0.5, u"0.5" },
        { 1, u"1" },
        { 7.33333, u"7.33333" },
        { 123.45678, u"123.45678" },
        { 22.0 / 3, u"7.33333" },
        { 2.000004, u"2" },
        { 0.000016, u"0.00002" },
        { 0.000004, u"0" },
        { 450, u"450" },
        { 1234567.25, u"1234567.25" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.constant);
        const QString text = ConstantText(c.constant);
        EXPECT_EQ(text, QString::fromUtf16(c.text));
        // The constant's box reads it back as the rounded constant, whatever the locale.
        EXPECT_EQ(LeadingNumber(text), RoundToPlaces(c.constant, 5));
    }
}

TEST(CalibrationResult, TellsHowSureItIs)
{
    const struct {
        double share;
        const QLocale& locale;
        const char16_t* text;
    } cases[] = {
        { 1.0 / 61, kCzech, u"± 1,6 %, delší běh zpřesní" },
        { 1.0 / 61, kEnglish, u"± 1.6 %, delší běh zpřesní" },
        { 0.004, kCzech, u"± 0,4 %" },
        { 0.01, kCzech, u"± 1,0 %" },
        { 0.00001, kCzech, u"± 0,1 %" },
        { 6.0 / 7, kCzech, u"± 85,7 %, delší běh zpřesní" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.share);
        EXPECT_EQ(UncertaintyText(c.share, c.locale), QString::fromUtf16(c.text));
    }
}

} // namespace
} // namespace hydravelon
