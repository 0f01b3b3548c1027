// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "time_axis.h"
#include "value_axis.h"

#include <QDateTime>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace hydravelon
{
namespace
{

// Tests the plot's axis helpers: where the time axis puts its labels and how wide their steps are,
// how the wheel zooms a time range, and how a value scale is fitted to a run of values. Each test
// walks a table of cases through one free function. Where it can, it checks rules that hold for
// any input rather than fixed outputs: labels lie inside the range, sit exactly one step apart,
// are written with the step's format and never repeat, and zoom keeps the pointer's share of the
// range fixed. The millisecond constants let the cases give spans in readable units.
constexpr double kSecond = 1000;
constexpr double kMinute = 60 * kSecond;
constexpr double kHour = 60 * kMinute;
constexpr double kDay = 24 * kHour;

// Turns a local QDateTime into milliseconds since the epoch as a double, the unit a TimeRange
// holds.
double At(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch());
}

TEST(TimeAxis, LabelsStandAtRoundTimesAndNeverMoreThanAScreenful)
{
    // The start lies off every round time, so each first label shows how the step rounds up: with
    // 200 ms steps, 09.123 becomes 09.200.
    const QDateTime start(QDate(2026, 12, 12), QTime(14, 5, 9, 123));
    const struct {
        const char* what;
        double span;
        double pixels;
        qint64 step;
        const char16_t* first; // the first label, empty for none
    } cases[] = {
        { "a second", kSecond, 800, 200, u"14:05:09.200" },
        { "a minute", kMinute, 800, 10'000, u"14:05:10" },
        { "an hour on a narrow axis", kHour, 300, 30 * 60'000, u"14:30" },
        { "a day", kDay, 800, 6 * 3'600'000, u"12.12. 18:00" },
        { "a day and a half on a wide axis", 1.5 * kDay, 2000, 2 * 3'600'000, u"12.12. 16:00" },
        { "a week", 7 * kDay, 800, 86'400'000, u"13.12. 00:00" },
        { "a year", 365 * kDay, 800, 53 * 86'400'000LL, u"" },
        { "ten thousand years", 3.65e6 * kDay, 800, 0, u"" },
    };
    // A step of 0 in the table leaves the step unchecked, and an empty first text leaves the first
    // label unchecked.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TimeRange range { At(start), At(start) + c.span };
        // MostTimeLabels is the number of kTimeLabelPixels that fit in the width, truncated, but
        // never fewer than 2.
        const int most = MostTimeLabels(c.pixels);
        EXPECT_EQ(most, std::max(2, int(c.pixels / kTimeLabelPixels)));
        const TimeStep step = TimeLabelStep(c.span, c.pixels);
        if (c.step != 0) {
            EXPECT_EQ(step.milliseconds, c.step);
        }
        const QList<TimeLabel> labels = TimeLabels(range, c.pixels);
        // Beyond a day every label names its day.
        QString format = step.format;
        if (c.span >= kDay && !format.contains(u'd'))
            format.prepend(u"d.M. ");
        // The count may be one more than MostTimeLabels, which leaves room for a label at each end
        // of the range.
        EXPECT_LE(labels.size(), most + 1);
        ASSERT_GE(labels.size(), 1);
        if (*c.first) {
            EXPECT_EQ(labels.first().text, QString::fromUtf16(c.first));
        }
        QStringList texts;
        for (qsizetype i = 0; i < labels.size(); ++i) {
            EXPECT_GE(labels[i].at, range.from);
            EXPECT_LE(labels[i].at, range.to);
            // fromMSecsSinceEpoch gives local time, so each text must match the label's own time
            // in the step's format, with the day added beyond a day.
            EXPECT_EQ(labels[i].text,
                QDateTime::fromMSecsSinceEpoch(qint64(labels[i].at)).toString(format));
            if (i > 0) {
                // Labels are spaced by exactly the step, so none is skipped and none is doubled.
                EXPECT_EQ(labels[i].at - labels[i - 1].at, double(step.milliseconds));
            }
            texts << labels[i].text;
        }
        // No two labels read the same.
        texts.removeDuplicates();
        EXPECT_EQ(texts.size(), labels.size());
    }
}

TEST(TimeAxis, ARangeThatIsNoTimeHasNoLabels)
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // A reversed range, NaN at either end, an infinite end and a span of 1e300 ms, which is beyond
    // any qint64 time, must all give no labels.
    const TimeRange ranges[]
        = { { 10, 0 }, { nan, 0 }, { 0, nan }, { 0, infinity }, { -infinity, 0 }, { 0, 1e300 } };
    for (const TimeRange& range : ranges) {
        SCOPED_TRACE(range.to);
        EXPECT_TRUE(TimeLabels(range, 800).isEmpty());
    }
    // Before the epoch the steps still fall on round times.
    const QList<TimeLabel> early = TimeLabels({ -10'500, -500 }, 800);
    ASSERT_FALSE(early.isEmpty());
    for (const TimeLabel& label : early)
        EXPECT_EQ(std::fmod(label.at, 1000), 0);
}

TEST(TimeAxis, TheWheelZoomsByItsAngleAroundThePointerWithinItsLimits)
{
    // The widest span is the given span and half as much again, but never less than a minute: a
    // day gives 1.5 days, and 10 s gives a minute.
    EXPECT_EQ(WidestTimeSpan(0), kMinute);
    EXPECT_EQ(WidestTimeSpan(10 * kSecond), kMinute);
    EXPECT_EQ(WidestTimeSpan(kDay), 1.5 * kDay);
    // One notch of 120 zooms in to 0.8 of the span, and a negative angle zooms out by its inverse,
    // 1.25. Parts of a notch compound as powers, so 15 gives 0.8 to the power 0.125.
    EXPECT_DOUBLE_EQ(WheelZoomFactor(120), 0.8);
    EXPECT_DOUBLE_EQ(WheelZoomFactor(-120), 1.25);
    EXPECT_DOUBLE_EQ(WheelZoomFactor(240), 0.64);
    EXPECT_DOUBLE_EQ(WheelZoomFactor(15), std::pow(0.8, 0.125));
    EXPECT_EQ(WheelZoomFactor(0), 1);

    // Worked case: a minute is 60000 ms, a notch in makes it 48000, and share 0.5 keeps the point
    // 30000 in the middle, giving 6000 to 54000. At the left edge, share 0 holds the start at 0.
    // Zooming 110 ms in would give 88, so it clamps to 100 around 55, giving 5 to 105.
    const TimeRange minute { 0, kMinute };
    const struct {
        const char* what;
        TimeRange shown;
        double share;
        int angle;
        double widest;
        TimeRange expected;
    } cases[] = {
        { "a notch in around the middle", minute, 0.5, 120, kHour, { 6000, 54'000 } },
        { "a notch in at the left edge", minute, 0, 120, kHour, { 0, 48'000 } },
        { "a notch out at the right edge", minute, 1, -120, kHour, { -15'000, kMinute } },
        { "out no further than the widest", minute, 0.5, -120, 70'000, { -5000, 65'000 } },
        { "out from wider than the widest: as it is", { 0, kHour }, 0.5, -120, kMinute,
            { 0, kHour } },
        { "in no further than a tenth of a second", { 0, 110 }, 0.5, 120, kHour, { 5, 105 } },
        { "in from narrower than that: as it is", { 0, 50 }, 0.5, 120, kHour, { 0, 50 } },
        { "a touchpad's step out", { 0, 80'000 }, 0.5, -15, kHour,
            { 40'000 - 40'000 * std::pow(1.25, 0.125), 40'000 + 40'000 * std::pow(1.25, 0.125) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TimeRange zoomed = ZoomTimeRange(c.shown, c.share, c.angle, c.widest);
        EXPECT_NEAR(zoomed.from, c.expected.from, 1e-6);
        EXPECT_NEAR(zoomed.to, c.expected.to, 1e-6);
    }

    // A storm of notches ends at the widest span, in the same place.
    TimeRange range = minute;
    // A thousand notches out stop at 1.5 minutes, 90000 ms, and share 0.5 keeps the centre at
    // 30000.
    for (int turn = 0; turn < 1000; ++turn)
        range = ZoomTimeRange(range, 0.5, -120, WidestTimeSpan(kMinute));
    EXPECT_DOUBLE_EQ(range.Width(), 90'000);
    EXPECT_DOUBLE_EQ(range.from + range.Width() / 2, kMinute / 2);
}

TEST(ValueAxis, PutsTheValuesInTheirBandAndWritesThemSoTheyFit)
{
    const struct {
        const char* what;
        double low;
        double high;
        Band band;
        double step;
        const char* format;
    } cases[] = {
        { "the meter's frequency", 54.3, 59.7, Band::Upper, 2.5, "%.1f" },
        { "its flow", 7.24, 7.96, Band::Lower, 0.5, "%.1f" },
        { "a single value", 57, 57, Band::Upper, 1, "%.0f" },
        { "thousands", 1200, 1800, Band::Upper, 250, "%.0f" },
        { "a million", 1.2e6, 1.8e6, Band::Upper, 2.5e5, "%.0f" },
        { "ten million and more", 1.2e7, 1.8e7, Band::Upper, 2.5e6, "%.2e" },
        { "fifteen thousand million million", 1.5e16, 1.62e16, Band::Upper, 5e14, "%.2e" },
        { "small", 0.0012, 0.0018, Band::Lower, 0.00025, "%.5f" },
        { "tiny", 1.2e-9, 1.8e-9, Band::Lower, 2.5e-10, "%.2e" },
        { "negative millions", -1.8e7, -1.2e7, Band::Upper, 2.5e6, "%.2e" },
        { "no number", std::numeric_limits<double>::quiet_NaN(), 1, Band::Upper, 0.5, "%.1f" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Band::Upper places the values in the upper half of the scale and Band::Lower in the
        // lower half. The NaN case still yields a step and format, but its containment checks are
        // skipped.
        const ValueScale scale = FitValueScale(c.low, c.high, c.band);
        EXPECT_DOUBLE_EQ(scale.step, c.step);
        // LabelFormat is printf style: values from ten million up, and tiny ones, switch to
        // "%.2e".
        EXPECT_EQ(scale.LabelFormat(), QLatin1StringView(c.format));
        if (std::isfinite(c.low)) {
            EXPECT_LE(scale.minimum, c.low);
            EXPECT_GE(scale.maximum, c.high);
            // The values take a little less than half of the height, on their own side.
            const double height = scale.maximum - scale.minimum;
            const double middle = (c.low + c.high) / 2;
            if (c.band == Band::Upper) {
                EXPECT_GT(middle, scale.minimum + height / 2);
            } else {
                EXPECT_LT(middle, scale.minimum + height / 2);
            }
        }
        // The minimum sits on a whole multiple of the step; std::remainder gives exactly 0 there.
        EXPECT_EQ(std::remainder(scale.minimum, scale.step), 0);
        // No scale spans more than 13 steps.
        EXPECT_LE((scale.maximum - scale.minimum) / scale.step, 13);
        // Every tick's label is short, and tells the ticks apart.
        QStringList labels;
        // Running to half a step past the maximum lets the top tick through, even when the sums
        // drift a little.
        for (double tick = scale.minimum; tick <= scale.maximum + scale.step / 2;
             tick += scale.step) {
            labels << QString::number(tick, scale.notation, scale.decimals);
            EXPECT_LE(labels.last().size(), 10) << labels.last().toStdString();
        }
        labels.removeDuplicates();
        // After the duplicates are removed, every tick from minimum to maximum must still have its
        // own text.
        EXPECT_EQ(labels.size(),
            qsizetype(std::llround((scale.maximum - scale.minimum) / scale.step)) + 1);
    }
}

} // namespace
} // namespace hydravelon
