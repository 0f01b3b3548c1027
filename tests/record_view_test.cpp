// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// What the record window shows, computed without it: the session's steady times on the clock of
// the day, the stretch the plot follows, the value axis of the points drawn and the figures'
// texts.

#include "figure_texts.h"
#include "plot_time.h"
#include "value_axis.h"

#include <QDateTime>
#include <clocale>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <ostream>
#include <string>

namespace hydravelon
{

void PrintTo(const MonotonicSpan& span, std::ostream* out)
{
    *out << "{ " << span.from.count() << " ns, " << span.to.count() << " ns }";
}

void PrintTo(const FigureTexts& texts, std::ostream* out)
{
    *out << "{ " << texts.readings.toStdString() << " | " << texts.duration.toStdString() << " | "
         << texts.start.toStdString() << " | " << texts.end.toStdString() << " |";
    for (const auto* figures : { &texts.frequency, &texts.flow }) {
        for (const QString& figure : *figures)
            *out << ' ' << figure.toStdString();
        *out << " |";
    }
    *out << ' ' << texts.volume.toStdString() << " }";
}

namespace
{

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Local time, as the main window stamps its readings.
const QDateTime kStart(QDate(2026, 12, 12), QTime(14, 5, 0));
// The steady clock counts from whenever the machine started, not from the session.
constexpr MonotonicTime kUptime = hours(30) + milliseconds(417);

double At(const QDateTime& time)
{
    return double(time.toMSecsSinceEpoch());
}

Reading ReadingOf(double frequency, double constant)
{
    Reading reading { frequency, std::nullopt, constant };
    if (constant != 0)
        reading.flow = std::round(frequency / constant * 1e5) / 1e5;
    return reading;
}

TEST(SessionClock, LaysTheSteadyTimesOnTheDayFromTheFirstReadingOnly)
{
    // The clock of the day jumps back an hour within the session (summer time ends, or the
    // machine's clock is set): the plot goes on by the steady clock, and its stretches keep
    // their lengths.
    FiguresTally tally;
    tally.Add(ReadingOf(50, 5), kStart, kUptime);
    tally.Add(ReadingOf(50, 5), kStart.addSecs(-3600 + 1), kUptime + seconds(1));
    const SessionClock clock(tally.Figures());

    const struct {
        const char* what;
        MonotonicTime time;
        double wall;
    } cases[] = {
        { "the first reading", kUptime, At(kStart) },
        { "the second reading, by the steady clock", kUptime + seconds(1), At(kStart) + 1000 },
        { "a day later", kUptime + hours(24), At(kStart) + 86'400'000 },
        { "before the session", kUptime - milliseconds(250), At(kStart) - 250 },
        { "within a millisecond", kUptime + nanoseconds(1'500'000), At(kStart) + 1.5 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_DOUBLE_EQ(clock.WallMilliseconds(c.time), c.wall);
        // Back again, to the microsecond (a double of milliseconds since the epoch keeps no
        // more).
        EXPECT_NEAR(double(clock.MonotonicAt(c.wall).count()), double(c.time.count()), 1000);
    }

    const MonotonicSpan span { kUptime + seconds(10), kUptime + minutes(2) };
    const TimeRange range = clock.WallRange(span);
    EXPECT_EQ(range, (TimeRange { At(kStart) + 10'000, At(kStart) + 120'000 }));
    const MonotonicSpan back = clock.MonotonicSpanOf(range);
    EXPECT_NEAR(double(back.from.count()), double(span.from.count()), 1000);
    EXPECT_NEAR(double(back.to.count()), double(span.to.count()), 1000);
}

TEST(FollowingSpan, FillsFromTheStartThenMovesAlongWithTheNewestReading)
{
    const struct {
        const char* what;
        MonotonicTime last; // after the first reading
        std::optional<MonotonicTime> length;
        MonotonicSpan shown; // from the first reading
    } cases[] = {
        { "a minute of ten seconds", seconds(10), minutes(1), { {}, minutes(1) } },
        { "a minute of exactly a minute", minutes(1), minutes(1), { {}, minutes(1) } },
        { "a minute of two", minutes(2), minutes(1), { minutes(1), minutes(2) } },
        { "an hour of two minutes", minutes(2), hours(1), { {}, hours(1) } },
        { "the whole session", minutes(2), std::nullopt, { {}, minutes(2) } },
        { "the whole of one reading", {}, std::nullopt, { {}, seconds(1) } },
        { "the whole of less than a second", milliseconds(400), std::nullopt, { {}, seconds(1) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const MonotonicSpan shown = FollowingSpan(kUptime, kUptime + c.last, c.length);
        EXPECT_EQ(shown, (MonotonicSpan { kUptime + c.shown.from, kUptime + c.shown.to }));
    }
}

TEST(ValueAxisOfPoints, FitsWhatIsDrawnOrElseTheNeighboursLevel)
{
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    const auto points = [](std::initializer_list<double> values) {
        std::vector<PlotPoint> list;
        MonotonicTime time = kUptime;
        for (const double value : values) {
            list.push_back({ time, value });
            time += seconds(1);
        }
        return list;
    };
    const struct {
        const char* what;
        std::vector<PlotPoint> drawn;
        std::vector<PlotPoint> neighbours;
        double low;
        double high;
    } cases[] = {
        { "the points drawn", points({ 52, 48, 50 }), points({ 10, 90 }), 48, 52 },
        { "a level line", points({ 57, 57 }), {}, 57, 57 },
        { "what is not a number left out", points({ kNaN, 48, kInfinity, 52, -kInfinity }), {}, 48,
            52 },
        { "nothing drawn: the neighbours", {}, points({ 60, 50 }), 50, 60 },
        { "nothing at all", {}, {}, 0, 1 },
        { "nothing that is a number", points({ kNaN }), points({ 10, 90 }), 0, 1 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const Band band : { Band::Upper, Band::Lower }) {
            const ValueScale fitted = FitValueScale(c.drawn, c.neighbours, band);
            const ValueScale expected = FitValueScale(c.low, c.high, band);
            EXPECT_EQ(fitted.minimum, expected.minimum);
            EXPECT_EQ(fitted.maximum, expected.maximum);
            EXPECT_EQ(fitted.step, expected.step);
            EXPECT_EQ(fitted.LabelFormat(), expected.LabelFormat());
            EXPECT_LE(fitted.minimum, c.low);
            EXPECT_GE(fitted.maximum, c.high);
        }
    }
}

// The figures stand among Czech texts: whatever the desktop's locale, numbers take a decimal comma
// and a count groups its digits with a space, never with a comma that reads as a decimal one.
TEST(FigureTexts, ShowTheSessionInCzechFormsAtTheReadOutsPlacesWhateverTheLocale)
{
    // 40 and 50 Hz by turns for a minute, constant 5: 8 and 10 l/min, so nine litres; one
    // reading of 45.1234567 Hz at the end shows the places each figure is rounded to.
    FiguresTally tally;
    for (int second = 0; second <= 60; ++second)
        tally.Add(ReadingOf(second % 2 == 0 ? 40 : 50, 5), kStart.addSecs(second),
            kUptime + seconds(second));
    tally.Add(ReadingOf(45.1234567, 5), kStart.addMSecs(61'499), kUptime + milliseconds(61'499));
    const SessionFigures& figures = tally.Figures();
    const double volume = figures.VolumeLitres(FlowUnit::PerMinute);
    // Two hours at a reading a second: a count with a group of digits.
    FiguresTally hours;
    for (int second = 0; second < 7200; ++second)
        hours.Add(ReadingOf(1234.5, 1), kStart.addSecs(second), kUptime + seconds(second));

    const struct {
        const char* what;
        QLocale locale;
        const char* cLocale; // setlocale()'s name
    } locales[] = {
        { "Czech", QLocale(QLocale::Czech, QLocale::Czechia), "C.UTF-8" },
        { "C", QLocale::c(), "C" },
        { "English", QLocale(QLocale::English, QLocale::UnitedStates), "C.UTF-8" },
        { "German", QLocale(QLocale::German, QLocale::Germany), "C.UTF-8" },
    };
    const QLocale before;
    const std::string cBefore = std::setlocale(LC_ALL, nullptr);
    for (const auto& tried : locales) {
        SCOPED_TRACE(tried.what);
        QLocale::setDefault(tried.locale);
        std::setlocale(LC_ALL, tried.cLocale);
        EXPECT_EQ(TextsOfFigures(figures, volume),
            (FigureTexts { u"62"_qs, u"0:01:01"_qs, u"12.12.26 14:05:00"_qs,
                u"12.12.26 14:06:01"_qs, { u"40"_qs, u"44,921"_qs, u"50"_qs },
                { u"8"_qs, u"8,98427"_qs, u"10"_qs }, u"9,213"_qs }));
        const FigureTexts twoHours
            = TextsOfFigures(hours.Figures(), hours.Figures().VolumeLitres(FlowUnit::PerMinute));
        EXPECT_EQ(twoHours.readings, u"7\u00a0200"_qs) << twoHours.readings.toStdString();
        EXPECT_EQ(twoHours.frequency[1], u"1\u00a0234,5"_qs) << twoHours.frequency[1].toStdString();
        EXPECT_EQ(twoHours.end, u"12.12.26 16:04:59"_qs);
        // Before the first reading there is nothing to tell but the count.
        EXPECT_EQ(TextsOfFigures({}, 0),
            (FigureTexts { u"0"_qs, {}, {}, {}, { u"–"_qs, u"–"_qs, u"–"_qs },
                { u"–"_qs, u"–"_qs, u"–"_qs }, u"0"_qs }));
    }
    QLocale::setDefault(before);
    std::setlocale(LC_ALL, cBefore.c_str());
}

TEST(FigureTexts, RoundToTheirPlacesAndWriteNoTrailingZeros)
{
    const QLocale czech(QLocale::Czech, QLocale::Czechia);
    const struct {
        double value;
        int decimals;
        const char16_t* text;
    } cases[] = {
        { 44.9180327, 3, u"44,918" },
        { 2.5, 3, u"2,5" },
        { 0.0004, 3, u"0" },
        { 0.0005, 3, u"0,001" },
        { 8.983734, 5, u"8,98373" },
        { 1e-9, 5, u"0" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(FigureText(c.value, c.decimals, czech), QString::fromUtf16(c.text));
    }
    const struct {
        FlowUnit unit;
        const char16_t* title;
    } units[] = { { FlowUnit::PerSecond, u"Průtok (l/s)" },
        { FlowUnit::PerMinute, u"Průtok (l/min)" }, { FlowUnit::PerHour, u"Průtok (l/h)" } };
    ASSERT_EQ(std::size(units), kFlowUnits.size());
    for (std::size_t i = 0; i < kFlowUnits.size(); ++i) {
        EXPECT_EQ(kFlowUnits[i], units[i].unit); // offered from the shortest
        EXPECT_EQ(FlowTitle(units[i].unit), QString::fromUtf16(units[i].title));
    }
}

} // namespace
} // namespace hydravelon
