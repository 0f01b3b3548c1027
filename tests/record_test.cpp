// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "csv_format.h"
#include "decimation.h"
#include "local_time.h"
#include "measurement_record.h"
#include "stamped.h"
#include "test_seed.h"
#include "time_zone_setting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace hydravelon
{

// gtest looks up PrintTo by argument-dependent lookup in the namespace of PlotPoint. A failed
// comparison of points, or of vectors of them, therefore prints the time's tick count and the
// value instead of raw bytes.
void PrintTo(const PlotPoint& point, std::ostream* out)
{
    *out << "{ " << point.time.count() << " ns, " << point.value << " }";
}

namespace
{

using std::chrono::milliseconds;
using std::chrono::seconds;

// Locale with a decimal comma. The CSV tests expect ';' as its field separator, as in "7,5;0,125".
const QLocale kCzech(QLocale::Czech, QLocale::Czechia);
// Locale with a decimal point. The CSV tests expect ',' between fields in it.
const QLocale kC = QLocale::c();
// Start value for the minimum and maximum scans, so the first reading always replaces it.
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// 14:05:09.123 on a winter day in Central Europe.
const QDateTime kStart(QDate(2026, 12, 12), QTime(14, 5, 9, 123), Qt::OffsetFromUTC, 3600);

// A reading at `at` seconds into the session; its clock time runs along with it.
struct Step {
    // Seconds since the session began. Stamp turns this into both the monotonic time and the wall
    // time, which runs on from kStart.
    double at = 0;
    double frequency = 0;
    // nullopt means the reading came without a flow. The cases pair such steps with a constant of
    // 0.
    std::optional<double> flow = std::nullopt;
    // The cases keep frequency = flow × constant, so 7.6 l/min with 7.5 gives 57 Hz, as
    // EverySecond does too.
    double constant = 7.5;
};

// Builds the reading a Step stands for. A step at 60 s shows a clock time one minute after kStart,
// as the CSV expectations confirm.
StampedReading Stamp(const Step& step)
{
    return testing::Stamped(
        { step.frequency, step.flow, step.constant }, testing::At(step.at), kStart);
}

// Readings once a second from `first` to `last` with the flow given by `flowAt`.
std::vector<Step> EverySecond(int first, int last, const std::function<double(int)>& flowAt)
{
    // Both ends are included, so EverySecond(0, 60, …) gives 61 readings, one a second.
    std::vector<Step> steps;
    for (int second = first; second <= last; ++second)
        steps.push_back({ double(second), flowAt(second) * 7.5, flowAt(second) });
    return steps;
}

// `first` is taken by value, so the caller's vector is untouched and the appended copy can be
// returned.
std::vector<Step> Joined(std::vector<Step> first, const std::vector<Step>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(RecordFigures, CountTimesExtremesAndVolume)
{
    // Extremes are given as { minimum, mean, maximum }. For the ramp, frequencies 0 to 75 give a
    // mean of 37.5. The flow mean is a plain mean over readings: in the uneven case (4 + 8 + 8) /
    // 3 = 20/3, not a time-weighted one.
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::size_t readings;
        // Last monotonic time minus the first. In the silent-line case this is 9 s, although only
        // 5 readings were taken.
        MonotonicTime duration;
        Extremes frequency;
        std::optional<Extremes> flow;
        // Trapezoids of flow × seconds. The ramp gives 10 × 10 / 2 = 50. A gap of more than 5 s
        // adds nothing, while exactly 5 s still counts (4 × 5 = 20). A missing flow drops the
        // trapezoids on both sides of it. A negative flow counts as zero, so 7.6 → −7.6 → 7.6
        // gives 3.8 + 3.8. Readings sharing a time add zero-width trapezoids: 5 + 0 + 0 + 10.
        double flowSeconds;
    } cases[] = {
        { "a steady flow for a minute", EverySecond(0, 60, [](int) { return 7.6; }), 61,
            seconds(60), { 57, 57, 57 }, Extremes { 7.6, 7.6, 7.6 }, 7.6 * 60 },
        { "a ramp from 0 to 10", EverySecond(0, 10, [](int s) { return double(s); }), 11,
            seconds(10), { 0, 37.5, 75 }, Extremes { 0, 5, 10 }, 50 },
        { "a silent line for 6 s adds nothing in between",
            Joined(EverySecond(0, 2, [](int) { return 6.0; }),
                EverySecond(8, 9, [](int) { return 6.0; })),
            5, seconds(9), { 45, 45, 45 }, Extremes { 6, 6, 6 }, 6 * 2 + 6 * 1 },
        { "a step of exactly 5 s still counts", { { 0, 30, 4 }, { 5, 30, 4 } }, 2, seconds(5),
            { 30, 30, 30 }, Extremes { 4, 4, 4 }, 20 },
        { "readings without a flow break the trapezoids on both sides",
            { { 0, 45, 6 }, { 1, 45, {}, 0 }, { 2, 45, 6 }, { 3, 45, 6 } }, 4, seconds(3),
            { 45, 45, 45 }, Extremes { 6, 6, 6 }, 6 },
        { "no flow at all", { { 0, 57, {}, 0 }, { 1, 58, {}, 0 } }, 2, seconds(1), { 57, 57.5, 58 },
            std::nullopt, 0 },
        { "the constant changed mid-session: each end keeps the flow it showed",
            { { 0, 57, 7.6 }, { 1, 57, 7.6 }, { 2, 57, 3.8, 15 }, { 3, 57, 3.8, 15 } }, 4,
            seconds(3), { 57, 57, 57 }, Extremes { 3.8, 5.7, 7.6 }, 7.6 + 5.7 + 3.8 },
        { "uneven steps, milliseconds apart and seconds apart",
            { { 0, 30, 4 }, { 0.25, 30, 8 }, { 4.25, 30, 8 } }, 3, milliseconds(4250),
            { 30, 30, 30 }, Extremes { 4, 20.0 / 3, 8 }, 1.5 + 32 },
        { "readings that came in one read share its time and add only the step to them",
            { { 0, 30, 4 }, { 1, 30, 6 }, { 1, 30, 8 }, { 1, 30, 10 }, { 2, 30, 10 } }, 5,
            seconds(2), { 30, 30, 30 }, Extremes { 4, 7.6, 10 }, 5 + 10 },
        { "a single reading", { { 0, 57, 7.6 } }, 1, seconds(0), { 57, 57, 57 },
            Extremes { 7.6, 7.6, 7.6 }, 0 },
        // A meter has no negative flow: a negative reading counts as none, on each side.
        { "a negative reading between two others adds nothing",
            { { 0, 57, 7.6 }, { 1, -57, -7.6 }, { 2, 57, 7.6 } }, 3, seconds(2), { -57, 19, 57 },
            Extremes { -7.6, 7.6 / 3, 7.6 }, 7.6 / 2 + 7.6 / 2 },
        { "negative readings only", EverySecond(0, 10, [](int) { return -7.6; }), 11, seconds(10),
            { -57, -57, -57 }, Extremes { -7.6, -7.6, -7.6 }, 0 },
        { "a negative constant", { { 0, 57, -7.6, -7.5 }, { 1, 57, -7.6, -7.5 } }, 2, seconds(1),
            { 57, 57, 57 }, Extremes { -7.6, -7.6, -7.6 }, 0 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh record for each case, so no figures carry over from the case before.
        MeasurementRecord record;
        record.BeginSession();
        // AddReading returns true only while a session runs, and BeginSession has just started
        // one.
        for (const Step& step : c.steps)
            ASSERT_TRUE(record.AddReading(Stamp(step)));
        const SessionFigures& figures = record.Figures();
        EXPECT_EQ(figures.readings, c.readings);
        EXPECT_EQ(figures.Duration(), c.duration);
        // Wall times are compared with the stamps of the first and last steps as given.
        EXPECT_EQ(figures.firstTime, Stamp(c.steps.front()).wallTime);
        EXPECT_EQ(figures.lastTime, Stamp(c.steps.back()).wallTime);
        ASSERT_TRUE(figures.frequency);
        EXPECT_DOUBLE_EQ(figures.frequency->minimum, c.frequency.minimum);
        EXPECT_DOUBLE_EQ(figures.frequency->mean, c.frequency.mean);
        EXPECT_DOUBLE_EQ(figures.frequency->maximum, c.frequency.maximum);
        ASSERT_EQ(figures.flow.has_value(), c.flow.has_value());
        if (c.flow) {
            EXPECT_DOUBLE_EQ(figures.flow->minimum, c.flow->minimum);
            // A tolerance is used because means such as 7.6 / 3 need not come out bit-exact.
            EXPECT_NEAR(figures.flow->mean, c.flow->mean, 1e-12);
            EXPECT_DOUBLE_EQ(figures.flow->maximum, c.flow->maximum);
        }
        EXPECT_NEAR(figures.flowSeconds, c.flowSeconds, 1e-9);
        // Under the default per-minute unit, the volume is the flow integral divided by 60.
        EXPECT_NEAR(record.VolumeLitres(), c.flowSeconds / 60, 1e-9);
    }
}

// 6 l/min over 120 s is 720 flow-seconds. Only the divisor changes with the unit: 720/1 = 720 l
// per second, 720/60 = 12 l per minute, and 720/3600 = 0.2 l per hour.
TEST(RecordFigures, TheFlowUnitTurnsTheSameIntegralIntoLitres)
{
    MeasurementRecord record;
    int changes = 0;
    QObject::connect(&record, &MeasurementRecord::sessionChanged, [&] { ++changes; });
    record.BeginSession();
    // 6 l/min for two minutes: 12 litres.
    for (const Step& step : EverySecond(0, 120, [](int) { return 6.0; }))
        record.AddReading(Stamp(step));
    EXPECT_EQ(record.Unit(), FlowUnit::PerMinute);
    // Resets the counter so that only the unit changes below are counted, not the BeginSession.
    changes = 0;

    const struct {
        FlowUnit unit;
        double litres;
    } units[]
        = { { FlowUnit::PerSecond, 720 }, { FlowUnit::PerHour, 0.2 }, { FlowUnit::PerMinute, 12 } };
    for (const auto& u : units) {
        SCOPED_TRACE(SecondsPer(u.unit));
        record.SetFlowUnit(u.unit);
        EXPECT_EQ(record.Unit(), u.unit);
        EXPECT_DOUBLE_EQ(record.VolumeLitres(), u.litres);
        // The stored integral never changes with the unit; only VolumeLitres does.
        EXPECT_DOUBLE_EQ(record.Figures().flowSeconds, 720);
    }
    // Each of the three units differs from the one set before it (minute → second → hour →
    // minute), so each emits once.
    EXPECT_EQ(changes, 3);
    record.SetFlowUnit(FlowUnit::PerMinute);
    EXPECT_EQ(changes, 3); // the same unit again is no change
}

TEST(RecordSession, TakesReadingsOnlyWhileASessionRuns)
{
    MeasurementRecord record;
    int added = 0;
    int sessionChanges = 0;
    QObject::connect(&record, &MeasurementRecord::readingAdded, [&] { ++added; });
    QObject::connect(&record, &MeasurementRecord::sessionChanged, [&] { ++sessionChanges; });

    EXPECT_FALSE(record.SessionRuns());
    // Without a session the reading is rejected, and neither the figures nor readingAdded see it.
    EXPECT_FALSE(record.AddReading(Stamp({ 0, 57, 7.6 })));
    EXPECT_EQ(record.Figures().readings, 0U);
    EXPECT_FALSE(record.Figures().frequency);
    // With no readings there is no first time, so the QDateTime stays invalid.
    EXPECT_FALSE(record.Figures().firstTime.isValid());
    EXPECT_EQ(added, 0);

    record.BeginSession();
    EXPECT_TRUE(record.SessionRuns());
    EXPECT_TRUE(record.AddReading(Stamp({ 10, 45, 6 })));
    EXPECT_TRUE(record.AddReading(Stamp({ 11, 67.5, 9 })));
    EXPECT_EQ(added, 2);

    // After the stop the session stays to be looked at, and takes nothing more.
    record.EndSession();
    EXPECT_FALSE(record.SessionRuns());
    EXPECT_FALSE(record.AddReading(Stamp({ 12, 99, 13.2 })));
    EXPECT_EQ(added, 2);
    EXPECT_EQ(record.Readings().Size(), 2U);
    EXPECT_EQ(record.Figures().readings, 2U);
    // The mean of 45 and 67.5 is 56.25.
    EXPECT_EQ(record.Figures().frequency, (Extremes { 45, 56.25, 67.5 }));
    // (6 + 9) / 2 over the one second between the readings gives 7.5.
    EXPECT_DOUBLE_EQ(record.Figures().flowSeconds, 7.5);
    record.EndSession();
    // The two changes are the BeginSession and the first EndSession.
    EXPECT_EQ(sessionChanges, 2); // a second stop changes nothing

    // A new start begins from nothing.
    record.BeginSession();
    // BeginSession clears the history and the figures together.
    EXPECT_EQ(record.Readings().Size(), 0U);
    EXPECT_EQ(record.Figures().readings, 0U);
    EXPECT_FALSE(record.Figures().frequency);
    EXPECT_FALSE(record.Figures().flow);
    EXPECT_EQ(record.Figures().flowSeconds, 0);
    EXPECT_TRUE(record.AddReading(Stamp({ 100, 30, 4 })));
    EXPECT_EQ(record.Figures().firstTime, Stamp({ 100 }).wallTime);
    // A single reading spans no time, so the duration is zero.
    EXPECT_EQ(record.Figures().Duration(), seconds(0));

    // A start while a session runs begins a new one too.
    record.BeginSession();
    EXPECT_TRUE(record.SessionRuns());
    EXPECT_EQ(record.Figures().readings, 0U);
    // Begin, end, begin and begin make four changes; the repeated EndSession did not add one.
    EXPECT_EQ(sessionChanges, 4);
}

TEST(RecordSession, AReadingStampedBeforeThePreviousOneCountsAsAtItsTime)
{
    MeasurementRecord record;
    record.BeginSession();
    // The second reading, stamped at 9 s after one at 10 s, is stored at 10 s. That keeps the
    // times non-decreasing for the binary searches.
    record.AddReading(Stamp({ 10, 30, 4 }));
    record.AddReading(Stamp({ 9, 30, 4 }));
    record.AddReading(Stamp({ 11, 30, 4 }));
    EXPECT_EQ(record.Readings().TimeAt(1), seconds(10));
    EXPECT_EQ(record.Figures().Duration(), seconds(1));
    // The clamped reading makes a zero-width trapezoid from 10 s to 10 s. Only the step from 10 s
    // to 11 s adds 4 × 1.
    EXPECT_DOUBLE_EQ(record.Figures().flowSeconds, 4);
}

TEST(RecordColumns, KeepEveryReadingAcrossBlocksAndFindTimes)
{
    ReadingColumns columns;
    // Three whole blocks plus 5, so the appends cross block boundaries and the last block is
    // partly filled.
    const std::size_t count = 3 * ReadingColumns::kBlockSize + 5;
    for (std::size_t i = 0; i < count; ++i) {
        const std::optional<double> flow
            = i % 3 == 0 ? std::nullopt : std::optional(double(i) * 0.5);
        columns.Append(milliseconds(100 * i), double(i), flow);
    }
    ASSERT_EQ(columns.Size(), count);
    // The indices checked are the first reading, the last of a block, the first of the next, one
    // inside the third block and the very last.
    for (const std::size_t i : { std::size_t { 0 }, ReadingColumns::kBlockSize - 1,
             ReadingColumns::kBlockSize, 2 * ReadingColumns::kBlockSize + 1, count - 1 }) {
        SCOPED_TRACE(i);
        EXPECT_EQ(columns.TimeAt(i), milliseconds(100 * i));
        EXPECT_EQ(columns.FrequencyAt(i), double(i));
        if (i % 3 == 0)
            EXPECT_TRUE(std::isnan(columns.FlowAt(i)));
        else
            EXPECT_EQ(columns.FlowAt(i), double(i) * 0.5);
    }
    // Times are 100 ms apart. LowerBound gives the first index whose time is not less than the
    // argument: 4500 ms → 45, and 4550 ms → 46 because no reading has that time.
    EXPECT_EQ(columns.LowerBound(milliseconds(-1)), 0U);
    EXPECT_EQ(columns.LowerBound(milliseconds(4500)), 45U);
    EXPECT_EQ(columns.LowerBound(milliseconds(4550)), 46U);
    // UpperBound gives the first index whose time is greater, so 4500 ms → 46. A time past the
    // last reading gives count.
    EXPECT_EQ(columns.UpperBound(milliseconds(4500)), 46U);
    EXPECT_EQ(columns.UpperBound(milliseconds(100 * count)), count);

    // After Clear the columns start over, so the next append is index 0.
    columns.Clear();
    EXPECT_TRUE(columns.Empty());
    columns.Append(seconds(5), 1, 2);
    EXPECT_EQ(columns.TimeAt(0), seconds(5));
}

// from and to are seconds, converted with Point. columns is the number of pixel columns the span
// is split into. The expected vectors list the points in time order.
struct DecimationCase {
    const char* what;
    std::vector<Step> steps;
    double from;
    double to;
    int columns;
    std::vector<PlotPoint> frequency;
    std::vector<PlotPoint> flow;
};

// Rounds seconds to the nearest millisecond instead of truncating, since at × 1000 need not be an
// exact integer as a double.
PlotPoint Point(double at, double value)
{
    return { milliseconds(std::llround(at * 1000)), value };
}

TEST(RecordDecimation, GivesTheLowestAndHighestOfEachColumnInTimeOrder)
{
    // In the first case one column covers 0 to 4 s. Frequencies 5, 1, 3, 9, 7 give the low 1 at 1
    // s and the high 9 at 3 s, emitted in time order. With two columns of 2 s each, the constant
    // flow gives a single point per column, at 0 s and 2 s.
    const DecimationCase cases[] = {
        { "the lowest comes first",
            { { 0, 5, 1 }, { 1, 1, 2 }, { 2, 3, 3 }, { 3, 9, 4 }, { 4, 7, 5 } }, 0, 4, 1,
            { Point(1, 1), Point(3, 9) }, { Point(0, 1), Point(4, 5) } },
        { "the highest comes first",
            { { 0, 5, 5 }, { 1, 9, 4 }, { 2, 3, 3 }, { 3, 1, 2 }, { 4, 7, 1 } }, 0, 4, 1,
            { Point(1, 9), Point(3, 1) }, { Point(0, 5), Point(4, 1) } },
        { "two columns, each on its own", { { 0, 1, 1 }, { 1, 2, 1 }, { 2, 3, 1 }, { 3, 4, 1 } }, 0,
            4, 2, { Point(0, 1), Point(1, 2), Point(2, 3), Point(3, 4) },
            { Point(0, 1), Point(2, 1) } },
        { "readings outside the span are left out",
            { { 0, 100, 1 }, { 1, 2, 2 }, { 2, 3, 3 }, { 3, 100, 4 } }, 0.5, 2.5, 1,
            { Point(1, 2), Point(2, 3) }, { Point(1, 2), Point(2, 3) } },
        { "both ends of the span are in it", { { 1, 2, 2 }, { 3, 4, 4 } }, 1, 3, 4,
            { Point(1, 2), Point(3, 4) }, { Point(1, 2), Point(3, 4) } },
        { "columns without readings give no point", { { 0, 1, 1 }, { 9.5, 2, 2 } }, 0, 10, 10,
            { Point(0, 1), Point(9.5, 2) }, { Point(0, 1), Point(9.5, 2) } },
        { "readings without a flow are left out of the flow",
            { { 0, 1, {}, 0 }, { 1, 2, 3 }, { 2, 5, {}, 0 } }, 0, 2, 1,
            { Point(0, 1), Point(2, 5) }, { Point(1, 3) } },
        { "a column of equal values gives one point", { { 0, 4, 2 }, { 1, 4, 2 } }, 0, 1, 1,
            { Point(0, 4) }, { Point(0, 2) } },
        { "a span of no length holds the readings at its time",
            { { 0, 1, 1 }, { 2, 7, 2 }, { 4, 3, 3 } }, 2, 2, 100, { Point(2, 7) },
            { Point(2, 2) } },
        { "no columns", { { 0, 1, 1 } }, 0, 1, 0, {}, {} },
        { "a span that ends before it starts", { { 0, 1, 1 } }, 1, 0, 10, {}, {} },
        { "no readings in the span", { { 0, 1, 1 }, { 5, 1, 1 } }, 1, 4, 10, {}, {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadingColumns columns;
        for (const Step& step : c.steps) {
            const StampedReading stamped = Stamp(step);
            // The readings go straight into ReadingColumns, with Stamp's monotonic time, so no
            // MeasurementRecord is involved.
            columns.Append(stamped.monotonic, step.frequency, step.flow);
        }
        const DecimatedView view
            = Decimate(columns, Point(c.from, 0).time, Point(c.to, 0).time, c.columns);
        EXPECT_EQ(view.frequency, c.frequency);
        EXPECT_EQ(view.flow, c.flow);
    }
}

TEST(RecordDecimation, BreaksTheLineWhereTheVolumeLeavesReadingsOut)
{
    // Readings at 5, 6 and 7 s use the Step defaults: frequency 40 and no flow. The flow points
    // therefore jump from index 4 (4 s) to index 5 (8 s), while the frequency runs on.
    const std::vector<Step> noFlowFor3 = Joined(
        Joined(EverySecond(0, 4, [](int) { return 8.0; }), { { 5, 40 }, { 6, 40 }, { 7, 40 } }),
        EverySecond(8, 10, [](int) { return 8.0; }));
    // A break is the index of the first point of a new stretch of line. Readings 0, 1, 2, 7.001,
    // 8, 20 s break before index 3 (5.001 s after the one before) and index 5 (12 s after). The
    // gap from 2 s to 7 s is exactly 5 s and does not break. With one column, all equal values
    // give a single point, so there is nothing to break. With two 5.5 s columns there is a point
    // each, 7 s apart, so the break is at index 1.
    const struct {
        const char* what;
        std::vector<Step> steps;
        int columns;
        std::vector<std::size_t> frequencyBreaks;
        std::vector<std::size_t> flowBreaks;
    } cases[] = {
        { "readings a second apart", EverySecond(0, 10, [](int) { return 8.0; }), 100, {}, {} },
        { "five seconds apart at most",
            Joined(EverySecond(0, 2, [](int) { return 8.0; }),
                EverySecond(7, 9, [](int) { return 8.0; })),
            100, {}, {} },
        { "more than five seconds apart",
            Joined(EverySecond(0, 2, [](int) { return 8.0; }),
                { { 7.001, 60, 8 }, { 8, 60, 8 }, { 20, 60, 8 } }),
            100, { 3, 5 }, { 3, 5 } },
        { "readings without a flow between", noFlowFor3, 100, {}, { 5 } },
        { "a gap inside a pixel column breaks before the column",
            Joined(EverySecond(0, 2, [](int) { return 8.0; }),
                EverySecond(9, 11, [](int) { return 8.0; })),
            1, {}, {} },
        { "a gap across columns, of equal values: a point each",
            Joined(EverySecond(0, 2, [](int) { return 8.0; }),
                EverySecond(9, 11, [](int) { return 8.0; })),
            2, { 1 }, { 1 } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadingColumns columns;
        for (const Step& step : c.steps)
            columns.Append(Stamp(step).monotonic, step.frequency, step.flow);
        const DecimatedView view
            = Decimate(columns, columns.TimeAt(0), columns.TimeAt(columns.Size() - 1), c.columns);
        EXPECT_EQ(view.frequencyBreaks, c.frequencyBreaks);
        EXPECT_EQ(view.flowBreaks, c.flowBreaks);
    }
}

TEST(RecordDecimation, ToTheEdgesTheLineRunsOnFromTheReadingsJustOutside)
{
    // 50 Hz at 0 s, 60 Hz at 1 s, 70 Hz at 2 s, then 80 Hz at 10 s; the flow a tenth of that,
    // but none at 1 s.
    ReadingColumns columns;
    columns.Append(seconds(0), 50, 5);
    columns.Append(seconds(1), 60, std::nullopt);
    columns.Append(seconds(2), 70, 7);
    columns.Append(seconds(10), 80, 8);
    const auto at = [](double second) { return Point(second, 0).time; };
    // Edge points are interpolated only between readings at most 5 s apart: 50 → 60 Hz gives 52.5
    // at 0.25 s. A flow edge needs a flow on both sides, so the reading at 1 s without one blocks
    // it. Neighbours are the readings just before and just after the span, each given only if it
    // has that value, however far away it is (2 s and 10 s are 8 s apart).
    const struct {
        const char* what;
        double from;
        double to;
        std::vector<PlotPoint> frequency;
        std::vector<std::size_t> frequencyBreaks;
        std::vector<PlotPoint> frequencyNeighbours;
        std::vector<PlotPoint> flow;
        std::vector<PlotPoint> flowNeighbours;
    } cases[] = {
        { "between two readings", 0.25, 0.75, { Point(0.25, 52.5), Point(0.75, 57.5) }, {},
            { Point(0, 50), Point(1, 60) }, {}, { Point(0, 5) } },
        { "across a reading", 0.5, 1.5, { Point(0.5, 55), Point(1, 60), Point(1.5, 65) }, {},
            { Point(0, 50), Point(2, 70) }, {}, { Point(0, 5), Point(2, 7) } },
        { "on readings: no point of its own", 1, 2, { Point(1, 60), Point(2, 70) }, {},
            { Point(0, 50), Point(10, 80) }, { Point(2, 7) }, { Point(0, 5), Point(10, 8) } },
        { "between readings too far apart", 4, 6, {}, {}, { Point(2, 70), Point(10, 80) }, {},
            { Point(2, 7), Point(10, 8) } },
        { "from before the first reading", -5, 0.5, { Point(0, 50), Point(0.5, 55) }, {},
            { Point(1, 60) }, { Point(0, 5) }, {} },
        { "past the last reading", 9, 20, { Point(10, 80) }, {}, { Point(2, 70) }, { Point(10, 8) },
            { Point(2, 7) } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const DecimatedView view = DecimateToEdges(columns, at(c.from), at(c.to), 100);
        EXPECT_EQ(view.frequency, c.frequency);
        EXPECT_EQ(view.frequencyBreaks, c.frequencyBreaks);
        EXPECT_EQ(view.frequencyNeighbours, c.frequencyNeighbours);
        EXPECT_EQ(view.flow, c.flow);
        EXPECT_EQ(view.flowNeighbours, c.flowNeighbours);
    }

    // A line from a reading outside that breaks before the first one inside.
    ReadingColumns apart;
    apart.Append(seconds(0), 50, 5);
    apart.Append(seconds(10), 60, 6);
    apart.Append(seconds(11), 70, 7);
    const DecimatedView view = DecimateToEdges(apart, at(5), at(10.5), 100);
    EXPECT_EQ(view.frequency, (std::vector { Point(10, 60), Point(10.5, 65) }));
    EXPECT_TRUE(view.frequencyBreaks.empty());
}

TEST(RecordDecimation, AtMostSoManyStretchesKeepTheWidestBreaks)
{
    // Points at 0, 10, 12, 30, 31, 45 s: breaks before 10 (10 s wide), 30 (18 s), 45 (14 s).
    const std::vector<PlotPoint> points { Point(0, 1), Point(10, 1), Point(12, 1), Point(30, 1),
        Point(31, 1), Point(45, 1) };
    const std::vector<std::size_t> breaks { 1, 3, 5 };
    // The third argument caps the number of stretches, so at most that many minus one breaks stay.
    // With 3, the 18 s and 14 s breaks are kept in index order, and the 10 s one is joined.
    EXPECT_EQ(WidestBreaks(points, breaks, 10), breaks);
    EXPECT_EQ(WidestBreaks(points, breaks, 4), breaks);
    EXPECT_EQ(WidestBreaks(points, breaks, 3), (std::vector<std::size_t> { 3, 5 }));
    EXPECT_EQ(WidestBreaks(points, breaks, 2), (std::vector<std::size_t> { 3 }));
    EXPECT_EQ(WidestBreaks(points, breaks, 1), (std::vector<std::size_t> {}));
    // Breaks as wide as each other all join when they are too many.
    const std::vector<PlotPoint> even { Point(0, 1), Point(10, 1), Point(20, 1), Point(30, 1) };
    // Three breaks of 10 s each with room for only two cannot be split by width, so none is kept.
    EXPECT_EQ(WidestBreaks(even, { 1, 2, 3 }, 3), (std::vector<std::size_t> {}));
}

TEST(RecordFigures, TheDurationIsRoundedToTheNearestSecond)
{
    const struct {
        std::chrono::milliseconds duration;
        const char* text;
    } cases[] = {
        { milliseconds(0), "0:00:00" },
        { milliseconds(499), "0:00:00" },
        { milliseconds(500), "0:00:01" },
        { milliseconds(7999), "0:00:08" },
        { milliseconds(59'500), "0:01:00" },
        { milliseconds(3'599'499), "0:59:59" },
        { milliseconds(3'599'500), "1:00:00" },
        { std::chrono::hours(100) + milliseconds(1499), "100:00:01" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Halves round up (500 ms → 1 s, 3 599 500 ms → 1:00:00), and hours do not wrap at 24
        // (100:00:01).
        EXPECT_EQ(DurationText(c.duration), QLatin1StringView(c.text));
    }
}

// A day at ten readings a second, over many blocks of the columns.
class RecordDecimationOfADay : public ::testing::Test
{
protected:
    RecordDecimationOfADay()
    {
        // A fixed seed, so the same day is built on every run.
        QRandomGenerator random(7);
        for (int i = 0; i < kReadings; ++i) {
            // A slow sine of ±3 Hz around 57 Hz, with noise in [0, 1) on top, so each column has
            // its own extremes.
            const double frequency = 57 + 3 * std::sin(i / 5000.0) + random.bounded(1.0);
            const std::optional<double> flow
                = i % 1000 < 10 ? std::nullopt : std::optional(frequency / 7.5);
            columns.Append(milliseconds(100 * i), frequency, flow);
        }
    }

    // 864 000 readings at 100 ms each make 86 400 s, one day.
    static constexpr int kReadings = 864'000;
    ReadingColumns columns;
};

TEST_F(RecordDecimationOfADay, KeepsItsShapeInAFewPointsPerColumn)
{
    const struct {
        const char* what;
        std::size_t first;
        std::size_t last;
        int columns;
    } spans[] = {
        { "the whole day", 0, kReadings - 1, 800 },
        { "an hour across block ends", 4000, 40'000, 797 },
        { "a minute at the end", kReadings - 600, kReadings - 1, 1000 },
    };
    for (const auto& span : spans) {
        SCOPED_TRACE(span.what);
        const MonotonicTime from = columns.TimeAt(span.first);
        const MonotonicTime to = columns.TimeAt(span.last);
        const DecimatedView view = Decimate(columns, from, to, span.columns);

        double lowest = kInfinity;
        double highest = -kInfinity;
        // The true extremes of the span, found by a direct scan, which the decimated points must
        // reach exactly.
        for (std::size_t i = span.first; i <= span.last; ++i) {
            lowest = std::min(lowest, columns.FrequencyAt(i));
            highest = std::max(highest, columns.FrequencyAt(i));
        }
        std::vector<std::size_t> perColumn(std::size_t(span.columns));
        double shownLowest = kInfinity;
        double shownHighest = -kInfinity;
        for (std::size_t p = 0; p < view.frequency.size(); ++p) {
            const PlotPoint& point = view.frequency[p];
            if (p > 0) {
                EXPECT_LT(view.frequency[p - 1].time, point.time);
            }
            // Every point is a reading of the span, as it was.
            const std::size_t index = columns.LowerBound(point.time);
            ASSERT_EQ(columns.TimeAt(index), point.time);
            EXPECT_EQ(columns.FrequencyAt(index), point.value);
            EXPECT_GE(index, span.first);
            EXPECT_LE(index, span.last);
            // Maps the time to a column the same proportional way. The reading at `to` gives
            // exactly span.columns, so it is clamped into the last column.
            const std::int64_t column
                = (point.time - from).count() * span.columns / (to - from).count();
            ++perColumn[std::size_t(std::min<std::int64_t>(column, span.columns - 1))];
            shownLowest = std::min(shownLowest, point.value);
            shownHighest = std::max(shownHighest, point.value);
        }
        EXPECT_EQ(shownLowest, lowest);
        EXPECT_EQ(shownHighest, highest);
        for (const std::size_t points : perColumn)
            EXPECT_LE(points, 2U);
        // There are at least as many readings as columns in each span, spread evenly, so every
        // column holds one and yields at least one point.
        EXPECT_GE(view.frequency.size(),
            std::min<std::size_t>(span.last - span.first + 1, std::size_t(span.columns)));
        // Readings without a flow are left out of the flow rather than plotted as NaN.
        for (const PlotPoint& point : view.flow)
            EXPECT_FALSE(std::isnan(point.value));
    }
}

TEST_F(RecordDecimationOfADay, WithAColumnForEachReadingShowsEveryReading)
{
    // The span starts 100 readings before the end of the first block and ends 100 after the start
    // of the fourth, so it crosses block ends.
    const std::size_t first = ReadingColumns::kBlockSize - 100;
    const std::size_t last = 3 * ReadingColumns::kBlockSize + 100;
    // One column per reading, so each column holds a single reading and each reading comes back as
    // its own point.
    const DecimatedView view
        = Decimate(columns, columns.TimeAt(first), columns.TimeAt(last), int(last - first + 1));
    ASSERT_EQ(view.frequency.size(), last - first + 1);
    std::size_t flows = 0;
    for (std::size_t i = first; i <= last; ++i) {
        EXPECT_EQ(
            view.frequency[i - first], (PlotPoint { columns.TimeAt(i), columns.FrequencyAt(i) }));
        if (!std::isnan(columns.FlowAt(i))) {
            ASSERT_LT(flows, view.flow.size());
            EXPECT_EQ(view.flow[flows++], (PlotPoint { columns.TimeAt(i), columns.FlowAt(i) }));
        }
    }
    // The flow view holds exactly the readings that have a flow, in order, with none extra.
    EXPECT_EQ(flows, view.flow.size());
}

TEST(RecordCsv, NumbersReadBackExactlyInTheLocalesConvention)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        { 57, "57" },
        { 7.6, "7.6" },
        { 0.1 + 0.2, "0.30000000000000004" },
        { 7.59999, "7.59999" },
        { -2.5, "-2.5" },
        { 0, "0" },
        { 1e6, "1000000" },
        { 123456789.125, "123456789.125" },
        { 0.00001, "0.00001" },
        { 1e-6, "0.000001" },
        { 9007199254740993.0, "9007199254740992" },
        { 1e20, "1e+20" },
        { 2.5e-7, "2.5e-07" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // CsvNumber writes the shortest text that strtod reads back as the same double. 0.1 + 0.2
        // needs all 17 digits. The literal 9007199254740993 is not representable and rounds to
        // 2^53, which is what is printed.
        const QByteArray point = CsvNumber(c.value, '.');
        EXPECT_EQ(point, c.text);
        EXPECT_EQ(std::strtod(point.constData(), nullptr), c.value);
        // The other locale differs only in the decimal separator.
        EXPECT_EQ(CsvNumber(c.value, ','), QByteArray(c.text).replace('.', ','));
    }

    // Any number at all, from a seed printed for a failure to run again.
    const std::uint64_t seed = testing::TestSeed();
    // QRandomGenerator takes its seed as 32-bit words, so the 64-bit seed is split into its low
    // and high halves.
    const quint32 seedParts[] = { quint32(seed), quint32(seed >> 32) };
    QRandomGenerator random(seedParts);
    for (int i = 0; i < 10'000; ++i) {
        // A value in [−0.5, 0.5) scaled by 10^k, with k from 0 to 11, so magnitudes stay below 5 ×
        // 10^10.
        const double value = (random.generateDouble() - 0.5) * std::pow(10.0, random.bounded(12));
        const QByteArray text = CsvNumber(value, '.');
        ASSERT_EQ(std::strtod(text.constData(), nullptr), value) << text.constData();
        // At or above 1e-6 in magnitude the text is plain decimal. Smaller values may use an
        // exponent, as 2.5e-07 does above.
        if (std::fabs(value) >= 1e-6) {
            ASSERT_FALSE(text.contains('e')) << text.constData();
        }
    }
}

using testing::TimeZoneSetting;

// Times carry three millisecond digits and a ±HH:MM offset. St John's checks a half-hour offset,
// and the +05:45 case checks that a fixed offset is kept as given.
TEST(RecordCsv, TimesCarryMillisecondsAndTheirOffset)
{
    const QDate winter(2026, 12, 12);
    const QDate summer(2026, 7, 1);
    const QTime time(14, 5, 9, 123);
    const struct {
        const char* zone;
        QDateTime time;
        const char* text;
    } cases[] = {
        { "Europe/Prague", QDateTime(winter, time), "2026-12-12T14:05:09.123+01:00" },
        { "Europe/Prague", QDateTime(summer, time), "2026-07-01T14:05:09.123+02:00" },
        { "America/St_Johns", QDateTime(winter, time), "2026-12-12T14:05:09.123-03:30" },
        { "UTC", QDateTime(winter, time), "2026-12-12T14:05:09.123+00:00" },
        { "UTC", QDateTime(winter, QTime(0, 0), Qt::UTC), "2026-12-12T00:00:00.000+00:00" },
        { "UTC", QDateTime(winter, time, Qt::OffsetFromUTC, 5 * 3600 + 45 * 60),
            "2026-12-12T14:05:09.123+05:45" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TimeZoneSetting zone(c.zone);
        // The local times are made here, once the zone is set.
        const QDateTime stamped
            = c.time.timeSpec() == Qt::LocalTime ? QDateTime(c.time.date(), c.time.time()) : c.time;
        EXPECT_EQ(IsoTimeWithOffset(stamped), QLatin1StringView(c.text));
    }
}

// A reading is stamped with the local time of its own moment: the offset the zone has then,
// looked up once, rides with the stamp, also on either side of a change of the clocks.
TEST(RecordCsv, ALocalTimeCarriesTheOffsetOfItsOwnMoment)
{
    // Builds the moment in UTC, so each case names an instant independent of the zone under test.
    const auto utc = [](int month, int day, int hour, int minute, int second, int ms) {
        return QDateTime(QDate(2026, month, day), QTime(hour, minute, second, ms), Qt::UTC);
    };
    const struct {
        const char* zone;
        QDateTime time;
        const char* text;
    } cases[] = {
        { "Europe/Prague", utc(12, 12, 13, 5, 9, 123), "2026-12-12T14:05:09.123+01:00" },
        { "Europe/Prague", utc(7, 1, 12, 5, 9, 123), "2026-07-01T14:05:09.123+02:00" },
        // The clocks go forward at 01:00 UTC on 29 March and back at 01:00 UTC on 25 October.
        { "Europe/Prague", utc(3, 29, 0, 59, 59, 999), "2026-03-29T01:59:59.999+01:00" },
        { "Europe/Prague", utc(3, 29, 1, 0, 0, 0), "2026-03-29T03:00:00.000+02:00" },
        { "Europe/Prague", utc(10, 25, 0, 59, 59, 999), "2026-10-25T02:59:59.999+02:00" },
        { "Europe/Prague", utc(10, 25, 1, 0, 0, 0), "2026-10-25T02:00:00.000+01:00" },
        { "America/St_Johns", utc(12, 12, 17, 35, 9, 123), "2026-12-12T14:05:09.123-03:30" },
        { "UTC", utc(12, 12, 14, 5, 9, 123), "2026-12-12T14:05:09.123+00:00" },
        // Any zone the time is given in: only its moment counts.
        { "Europe/Prague",
            QDateTime(QDate(2026, 12, 12), QTime(9, 5, 9, 123), Qt::OffsetFromUTC, -4 * 3600),
            "2026-12-12T14:05:09.123+01:00" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const TimeZoneSetting zone(c.zone);
        const QDateTime local = LocalTimeAt(c.time);
        EXPECT_EQ(IsoTimeWithOffset(local), QLatin1StringView(c.text));
        // Only the offset shown changes; the instant stays the same.
        EXPECT_EQ(local.toMSecsSinceEpoch(), c.time.toMSecsSinceEpoch());
    }
}

// The zone given in TZ counts from the next reading on, whether or not anybody told the C library
// (tzset()), as with Qt's own look-up: a program that sets TZ itself gets that zone at once.
TEST(RecordCsv, ALocalTimeFollowsTZAtOnce)
{
    const QDateTime moment(QDate(2026, 12, 12), QTime(13, 5, 9, 123), Qt::UTC);
    const testing::TimeZoneSetting zone("Europe/Prague");
    EXPECT_EQ(IsoTimeWithOffset(LocalTimeAt(moment)), u"2026-12-12T14:05:09.123+01:00");
    for (const auto& [tz, text] :
        { std::pair { "America/St_Johns", "2026-12-12T09:35:09.123-03:30" },
            std::pair { "UTC", "2026-12-12T13:05:09.123+00:00" },
            std::pair { "Europe/Prague", "2026-12-12T14:05:09.123+01:00" } }) {
        SCOPED_TRACE(tz);
        // TZ is set in the environment without calling tzset(). The next LocalTimeAt must still
        // use it.
        qputenv("TZ", tz);
        EXPECT_EQ(IsoTimeWithOffset(LocalTimeAt(moment)), QLatin1StringView(text));
    }
}

// Each test records into a fresh folder of its own.
class RecordingTest : public ::testing::Test
{
protected:
    QString Path(const char* name = "record.csv") const
    {
        return workDir.filePath(QLatin1StringView(name));
    }
    // A missing or unreadable file gives a marker text, so a comparison fails visibly instead of
    // matching empty content.
    QByteArray Bytes(const char* name = "record.csv") const
    {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<no file>");
    }
    // ASSERT inside a void helper returns from it on failure, and the test goes on with the file
    // unwritten.
    void Write(const QByteArray& bytes, const char* name = "record.csv") const
    {
        QFile file(Path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // AddReading's result is ignored. Some tests add readings while no session runs, where it
    // returns false.
    void Add(const Step& step) { record.AddReading(Stamp(step)); }

    // A new temporary folder for each test, removed with the fixture.
    QTemporaryDir workDir;
    MeasurementRecord record;
};

// Four readings: a flow of 6 then 9 for one second is 7.5 l·s/min, 0.125 litres.
const Step kFourReadings[]
    = { { 0, 45, 6 }, { 1, 67.5, 9 }, { 2, 0.1, {}, 0 }, { 3.333, 57.3, 7.64 } };

TEST_F(RecordingTest, WritesAHeaderAndALinePerReadingInTheLocalesConvention)
{
    const struct {
        const char* what;
        QLocale locale;
        QByteArray header;
        QByteArray lines[4];
    } cases[] = {
        { "C", kC, "time,frequency_Hz,flow,constant,volume_L\r\n",
            { "2026-12-12T14:05:09.123+01:00,45,6,7.5,0\r\n",
                "2026-12-12T14:05:10.123+01:00,67.5,9,7.5,0.125\r\n",
                "2026-12-12T14:05:11.123+01:00,0.1,,0,0.125\r\n",
                "2026-12-12T14:05:12.456+01:00,57.3,7.64,7.5,0.125\r\n" } },
        { "Czech", kCzech, "time;frequency_Hz;flow;constant;volume_L\r\n",
            { "2026-12-12T14:05:09.123+01:00;45;6;7,5;0\r\n",
                "2026-12-12T14:05:10.123+01:00;67,5;9;7,5;0,125\r\n",
                "2026-12-12T14:05:11.123+01:00;0,1;;0;0,125\r\n",
                "2026-12-12T14:05:12.456+01:00;57,3;7,64;7,5;0,125\r\n" } },
        { "English", QLocale(QLocale::English, QLocale::UnitedKingdom),
            "time,frequency_Hz,flow,constant,volume_L\r\n",
            { "2026-12-12T14:05:09.123+01:00,45,6,7.5,0\r\n",
                "2026-12-12T14:05:10.123+01:00,67.5,9,7.5,0.125\r\n",
                "2026-12-12T14:05:11.123+01:00,0.1,,0,0.125\r\n",
                "2026-12-12T14:05:12.456+01:00,57.3,7.64,7.5,0.125\r\n" } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = QLatin1StringView(c.what) + u".csv";
        int changes = 0;
        // The lambda captures `changes`, which ends with this loop pass, so the connection is kept
        // and removed at the end of each case.
        const auto connection
            = QObject::connect(&record, &MeasurementRecord::recordingChanged, [&] { ++changes; });
        // Each case begins a new session, so the volume column starts again from 0.
        record.BeginSession();
        ASSERT_TRUE(record.StartRecording(workDir.filePath(name), c.locale));
        EXPECT_TRUE(record.IsRecording());
        EXPECT_EQ(record.RecordingPath(), workDir.filePath(name));
        EXPECT_TRUE(record.RecordingFailure().isEmpty());
        EXPECT_EQ(changes, 1);
        // This read handle stays open across the additions, so each readAll returns only the bytes
        // written since the last one.
        QFile file(workDir.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.header);
        // Each line is in the file as soon as its reading is taken.
        for (std::size_t i = 0; i < std::size(kFourReadings); ++i) {
            Add(kFourReadings[i]);
            EXPECT_EQ(file.readAll(), c.lines[i]);
        }
        record.StopRecording();
        EXPECT_FALSE(record.IsRecording());
        EXPECT_EQ(changes, 2);
        // The session still runs, but after StopRecording the reading reaches the figures only,
        // not the file.
        Add({ 4, 57, 7.6 });
        EXPECT_EQ(file.readAll(), QByteArray());
        QObject::disconnect(connection);
    }
}

TEST_F(RecordingTest, AnExistingFileGoesOnWithoutASecondHeader)
{
    const QByteArray header = "time,frequency_Hz,flow,constant,volume_L\r\n";
    const QByteArray czechHeader = "time;frequency_Hz;flow;constant;volume_L\r\n";
    const QByteArray older = "2026-12-11T10:00:00.000+01:00,50,,0,0";
    const QByteArray czechOlder = "2026-12-11T10:00:00.000+01:00;50,5;;0;0";
    const QByteArray line = "2026-12-12T14:05:09.123+01:00,45,6,7.5,0\r\n";
    const QByteArray czechLine = "2026-12-12T14:05:09.123+01:00;45;6;7,5;0\r\n";
    // The header, notes and `last` ending where a page of the file ends, the only place where a
    // kill can stop a write.
    const auto onPageEnd = [&](const QByteArray& last) -> QByteArray {
        // header + filler + CR LF + `last` comes to exactly 4096 bytes, so `last` ends exactly at
        // the page end.
        return header + QByteArray(4096 - header.size() - last.size() - 2, 'n') + "\r\n" + last;
    };
    // What the file ends with, and what a recording in the C locale makes of it: the user's
    // bytes all stay, and only the start of a line of ours cut before its last field goes.
    const struct {
        // "…,0," (chopped(1)) is a whole row with an empty last field and stays. "…,0" cut at its
        // last comma lacks the volume field and goes. At a page end, a complete row without its CR
        // is taken as cut inside its volume and goes. A row there that ends in CR only gets its
        // LF.
        const char* what;
        QByteArray before;
        QByteArray after;
    } cases[] = {
        { "an empty file gets the header", "", header + line },
        { "an earlier recording goes on", header + older + "\r\n", header + older + "\r\n" + line },
        { "a whole row without CR LF", header + older, header + older + "\r\n" + line },
        { "a whole row without its LF", header + older + "\r", header + older + "\r\n" + line },
        { "a whole row whose last field is empty", header + older.chopped(1),
            header + older.chopped(1) + "\r\n" + line },
        { "the header alone without CR LF", header.chopped(2), header + line },
        { "ours, cut within a number", header + older + "\r\n2026-12-11T10:00:01.000+01:00,5",
            header + older + "\r\n" + line },
        { "ours, cut within the time", header + "2026-12-1", header + line },
        { "ours, cut after the constant", header + older.left(older.lastIndexOf(',')),
            header + line },
        { "ours, cut within the volume where a page ends", onPageEnd(older + "12"),
            onPageEnd(older + "12").chopped(older.size() + 2) + line },
        { "a whole row but for its LF where a page ends", onPageEnd(older + "\r"),
            onPageEnd(older + "\r") + "\n" + line },
        { "foreign text where a page ends", onPageEnd("notes,1,2,3,4"),
            onPageEnd("notes,1,2,3,4") + "\r\n" + line },
        { "foreign text after the header", header + older + "\r\nnotes",
            header + older + "\r\nnotes\r\n" + line },
        { "foreign text like a row of ours", header + "2026-12-11 10:00,5",
            header + "2026-12-11 10:00,5\r\n" + line },
        { "a foreign row with fewer fields", header + "1,2", header + "1,2\r\n" + line },
        { "foreign text with a Unix line end", header + "notes\n", header + "notes\n" + line },
        { "the other locale's header goes on in its convention", czechHeader + czechOlder,
            czechHeader + czechOlder + "\r\n" + czechLine },
        { "the other locale's header, a row cut in its convention",
            czechHeader + "2026-12-11T10:00:01.000+01:00;5,2", czechHeader + czechLine },
        { "the other locale's header alone", czechHeader, czechHeader + czechLine },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.before);
        record.BeginSession();
        // The recording always starts in the C locale. A file whose header uses ';' goes on in
        // that file's own convention, as the cases with the other locale's header show.
        ASSERT_TRUE(record.StartRecording(Path(), kC));
        EXPECT_TRUE(record.RecordingFailure().isEmpty());
        Add({ 0, 45, 6 });
        record.StopRecording();
        EXPECT_EQ(Bytes(), c.after);
    }
}

TEST_F(RecordingTest, AFileWithOtherDataIsRefusedBeforeAnythingIsWritten)
{
    const struct {
        const char* what;
        QByteArray before;
    } cases[] = {
        { "foreign text", "notes\r\nno line end" },
        { "a foreign header", "Datum;Hodnota\r\n2026-12-11;5\r\n" },
        { "a header of ours with another column", "time,frequency_Hz,flow,constant\r\n" },
        { "our header after a line of notes",
            "notes\r\ntime,frequency_Hz,flow,constant,volume_L\r\n" },
        { "the start of our header", "time,freq" },
        { "a row of ours without the header", "2026-12-11T10:00:00.000+01:00,50,,0,0\r\n" },
        { "a log of the saves",
            " cas odectu : 14:05:09 frekvence  57 Hz  pr\xF9tok v litrech "
            "7,6 konstanta 7.5\r\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Write(c.before);
        record.BeginSession();
        for (const QLocale& locale : { kC, kCzech }) {
            EXPECT_FALSE(record.StartRecording(Path(), locale));
            EXPECT_FALSE(record.IsRecording());
            // The message names both headers that would be accepted, since the recording is
            // refused whatever the locale chosen.
            EXPECT_EQ(record.RecordingFailure(),
                u"Nahrávání se nespustilo: soubor už obsahuje jiná data: jeho první řádek není "
                u"záhlaví záznamu měření (time;frequency_Hz;flow;constant;volume_L nebo "
                u"time,frequency_Hz,flow,constant,volume_L); zvolte jiný soubor");
            Add({ 0, 45, 6 });
            // A refused start leaves the file byte for byte as it was, even after a reading
            // arrives.
            EXPECT_EQ(Bytes(), c.before);
        }
    }
}

TEST_F(RecordingTest, AFileThatCannotBeReadIsWrittenOnlyWhenEmpty)
{
    // Root bypasses file permissions, so the unreadable case could not be made.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    Write("older\r\n");
    // 0200 leaves the owner write access only, so the header check cannot read the file.
    ASSERT_EQ(::chmod(Path().toLocal8Bit(), 0200), 0);
    EXPECT_FALSE(record.StartRecording(Path(), kC));
    EXPECT_EQ(record.RecordingFailure(),
        u"Nahrávání se nespustilo: soubor nejde přečíst, a tak nelze ověřit, že je to záznam "
        u"měření");
    // An empty file needs no check of its first line, so it is accepted even while unreadable.
    ASSERT_EQ(::truncate(Path().toLocal8Bit(), 0), 0);
    EXPECT_TRUE(record.StartRecording(Path(), kC));
}

// The log lies in the working directory; the recording is refused whatever it is called there.
TEST_F(RecordingTest, TheLogOfTheSavesIsRefused)
{
    const QString previousDir = QDir::currentPath();
    // The log's bare name resolves against the current directory, so the directory is switched to
    // the test folder for these cases.
    ASSERT_TRUE(QDir::setCurrent(workDir.path()));
    ASSERT_TRUE(QDir(workDir.path()).mkdir(u"sub"_qs));
    const QByteArray log(" cas odectu : 14:05:09 frekvence  57 Hz  pr\xF9tok v litrech 7,6"
                         " konstanta 7.5\r\n");
    const QString refused = u"Nahrávání se nespustilo: to je soubor HYDRAVELON.TXT, do kterého se "
                            u"ukládají data tlačítkem ULOŽIT DATA; zvolte jiný soubor"_qs;
    const struct {
        const char* what;
        // A null QByteArray ({}) means no log file is made, while "" writes an empty one; isNull
        // tells the two apart.
        QByteArray before; // nothing: no log yet
        QString path;
        std::function<void()> make;
    } cases[] = {
        { "the log by its name", log, u"HYDRAVELON.TXT"_qs, [] {} },
        { "an empty log by its full path", "", Path("HYDRAVELON.TXT"), [] {} },
        { "a log not there yet", {}, Path("sub/../HYDRAVELON.TXT"), [] {} },
        { "the log through a link", log, Path("record.csv"),
            [this] { ASSERT_TRUE(QFile::link(Path("HYDRAVELON.TXT"), Path("record.csv"))); } },
        { "the log under a second name", "time,frequency_Hz,flow,constant,volume_L\r\n",
            Path("record.csv"),
            [this] {
                ASSERT_EQ(
                    ::link(Path("HYDRAVELON.TXT").toLocal8Bit(), Path("record.csv").toLocal8Bit()),
                    0);
            } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both names are removed first, so each case sets up its own files and links from nothing.
        QFile::remove(Path("HYDRAVELON.TXT"));
        QFile::remove(Path("record.csv"));
        if (!c.before.isNull())
            Write(c.before, "HYDRAVELON.TXT");
        c.make();
        record.BeginSession();
        EXPECT_FALSE(record.StartRecording(c.path, kC));
        EXPECT_FALSE(record.IsRecording());
        EXPECT_EQ(record.RecordingFailure(), refused);
        Add({ 0, 45, 6 });
        // A refused start creates no log where there was none.
        EXPECT_EQ(QFile::exists(Path("HYDRAVELON.TXT")), !c.before.isNull());
        if (!c.before.isNull()) {
            EXPECT_EQ(Bytes("HYDRAVELON.TXT"), c.before);
        }
    }

    // A file of that name in another folder is no log.
    EXPECT_TRUE(record.StartRecording(Path("sub/HYDRAVELON.TXT"), kC));
    // Restores the directory the test began in, so later tests see their usual working directory.
    QDir::setCurrent(previousDir);
}

TEST_F(RecordingTest, PausesBetweenSessionsAndGoesOnInTheSameFile)
{
    ASSERT_TRUE(record.StartRecording(Path(), kCzech));
    // The recording can start before any session, but readings without a session are not written.
    Add({ 0, 45, 6 }); // no session yet
    record.BeginSession();
    Add({ 0, 45, 6 });
    Add({ 1, 67.5, 9 });
    record.EndSession();
    // After EndSession the reading is refused. The recording stays open for the next session.
    Add({ 2, 67.5, 9 });
    EXPECT_TRUE(record.IsRecording());

    // The next session's volume starts from nothing again.
    record.BeginSession();
    Add({ 60, 45, 6 });
    Add({ 61, 45, 6 });
    // The new session's volume starts at 0. Then 6 l/min for 1 s gives 6/60 = 0.1.
    EXPECT_EQ(Bytes(),
        "time;frequency_Hz;flow;constant;volume_L\r\n"
        "2026-12-12T14:05:09.123+01:00;45;6;7,5;0\r\n"
        "2026-12-12T14:05:10.123+01:00;67,5;9;7,5;0,125\r\n"
        "2026-12-12T14:06:09.123+01:00;45;6;7,5;0\r\n"
        "2026-12-12T14:06:10.123+01:00;45;6;7,5;0,1\r\n");

    // A new recording elsewhere ends this one and uses its own locale's convention.
    ASSERT_TRUE(record.StartRecording(Path("second.csv"), kC));
    // Readings at 60, 61 and 62 s give 6 × 2 / 60 = 0.2. The new file picks up the running
    // session's volume.
    Add({ 62, 45, 6 });
    // The first file still has its header and four lines; nothing went there after the switch.
    EXPECT_EQ(Bytes().count('\n'), 5);
    EXPECT_EQ(Bytes("second.csv"),
        "time,frequency_Hz,flow,constant,volume_L\r\n"
        "2026-12-12T14:06:11.123+01:00,45,6,7.5,0.2\r\n");
}

// What the meter sent is recorded as it came, and the volume column never falls.
TEST_F(RecordingTest, ANegativeReadingIsRecordedAsSentAndAddsNoVolume)
{
    record.BeginSession();
    ASSERT_TRUE(record.StartRecording(Path(), kC));
    for (const Step& step : { Step { 0, 45, 6 }, Step { 1, -57, -7.6 }, Step { 2, 45, 6 } })
        Add(step);
    // The trapezoid 6 → 0 (the negative flow counts as zero) over 1 s is 3 l·s/min, or 0.05 l. The
    // 0 → 6 step adds the same again.
    EXPECT_EQ(Bytes(),
        "time,frequency_Hz,flow,constant,volume_L\r\n"
        "2026-12-12T14:05:09.123+01:00,45,6,7.5,0\r\n"
        "2026-12-12T14:05:10.123+01:00,-57,-7.6,7.5,0.05\r\n"
        "2026-12-12T14:05:11.123+01:00,45,6,7.5,0.1\r\n");
}

// Two recordings into one file would mix their lines, each with a volume of its own: the second
// is refused before it writes anything, whether it runs in this program or another, under the
// file's name or a link to it, until the first stops or its program ends.
TEST_F(RecordingTest, ASecondRecordingIntoAFileInUseIsRefused)
{
    const QString inUse = u"Nahrávání se nespustilo: do souboru už nahrává jiné okno nebo jiný "
                          u"program (soubor se používá); zvolte jiný soubor"_qs;
    // link.csv is a symbolic link to record.csv, so the same file can be reached under two names.
    ASSERT_TRUE(QFile::link(Path(), Path("link.csv")));
    const QByteArray header = "time,frequency_Hz,flow,constant,volume_L\r\n";
    const QByteArray first = "2026-12-12T14:05:09.123+01:00,45,6,7.5,0\r\n";

    // Two recordings in one program.
    MeasurementRecord other;
    other.BeginSession();
    ASSERT_TRUE(other.StartRecording(Path(), kC));
    for (const char* name : { "record.csv", "link.csv" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(record.StartRecording(Path(name), kCzech));
        EXPECT_EQ(record.RecordingFailure(), inUse);
        EXPECT_FALSE(record.IsRecording());
    }
    // The refused attempts wrote nothing, so the file holds only `other`'s header and line.
    other.AddReading(Stamp(kFourReadings[0]));
    EXPECT_EQ(Bytes(), header + first);
    // A recording that starts again into its own file is no second one.
    ASSERT_TRUE(other.StartRecording(Path(), kC));
    other.StopRecording();
    // Once `other` stops, the file is free, even when reached through the link.
    ASSERT_TRUE(record.StartRecording(Path("link.csv"), kCzech));
    record.StopRecording();

    // A program recording into the file, and a second program.
    QProcess recorder;
    // A helper program that records into the file. Its "ready" line is awaited before the refusal
    // is checked.
    recorder.start(QStringLiteral(HYDRAVELON_RECORD_LOOP), { Path() });
    ASSERT_TRUE(recorder.waitForReadyRead(20000));
    ASSERT_EQ(recorder.readLine(), "ready\n");
    EXPECT_FALSE(record.StartRecording(Path(), kC));
    EXPECT_EQ(record.RecordingFailure(), inUse);
    QProcess second;
    second.start(QStringLiteral(HYDRAVELON_RECORD_LOOP), { Path("link.csv") });
    // The second helper, given the link, is refused: it exits with 1 and writes the same in-use
    // message to standard error.
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardError()), inUse + u'\n');

    // The file is free once the program that held it is gone, even killed.
    ::kill(static_cast<pid_t>(recorder.processId()), SIGKILL);
    // The killed helper is waited for before the file is tried again.
    ASSERT_TRUE(recorder.waitForFinished(20000));
    EXPECT_TRUE(record.StartRecording(Path(), kC)) << record.RecordingFailure().toStdString();
}

TEST_F(RecordingTest, AFullDiskStopsTheRecordingWithoutAHalfLineAndTheSessionGoesOn)
{
    const QByteArray header = "time,frequency_Hz,flow,constant,volume_L\r\n";
    const QByteArray first = "2026-12-12T14:05:09.123+01:00,45,6,7.5,0\r\n";
    int changes = 0;
    QObject::connect(&record, &MeasurementRecord::recordingChanged, [&] { ++changes; });
    record.BeginSession();
    ASSERT_TRUE(record.StartRecording(Path(), kC));
    Add(kFourReadings[0]);

    // A file size limit stands in for a full disk: the second line stops part way.
    rlimit previous {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // With SIGXFSZ ignored, exceeding the limit makes the write fail with an error instead of the
    // signal ending the test process.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = previous;
    limit.rlim_cur = rlim_t(header.size() + first.size() + 20);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    Add(kFourReadings[1]);
    // Taken right after the failing write, before the limit is lifted again.
    const bool recordingAfterFailure = record.IsRecording();
    Add(kFourReadings[2]);
    // The limit and the handler are restored before any expectation, so the checks below run
    // without them.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(recordingAfterFailure);
    // The two changes are the start and the stop caused by the failure.
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(record.RecordingFailure().startsWith(u"Nahrávání se zastavilo: "))
        << record.RecordingFailure().toStdString();
    // The prefix is 24 characters long, so a longer message also carries a reason.
    EXPECT_GT(record.RecordingFailure().size(), 24);
    // The partly written second line was removed, leaving whole lines only.
    EXPECT_EQ(Bytes(), header + first);
    // Nothing is written once the recording stopped, though the disk has room again.
    Add(kFourReadings[3]);
    EXPECT_EQ(Bytes(), header + first);
    EXPECT_EQ(record.Figures().readings, 4U);
    // The session figures go on regardless of the recording. The fourth reading follows one
    // without a flow, so it adds nothing to the 0.125.
    EXPECT_DOUBLE_EQ(record.VolumeLitres(), 0.125);

    // A new start clears the failure.
    ASSERT_TRUE(record.StartRecording(Path(), kC));
    EXPECT_TRUE(record.RecordingFailure().isEmpty());
}

TEST_F(RecordingTest, ARemovedFolderStopsTheRecording)
{
    ASSERT_TRUE(QDir(workDir.path()).mkdir(QStringLiteral("sub")));
    record.BeginSession();
    ASSERT_TRUE(record.StartRecording(Path("sub/record.csv"), kC));
    Add(kFourReadings[0]);
    EXPECT_TRUE(record.IsRecording());
    ASSERT_TRUE(QDir(Path("sub")).removeRecursively());
    // The folder is gone, so this write fails and the recording stops.
    Add(kFourReadings[1]);
    EXPECT_FALSE(record.IsRecording());
    EXPECT_TRUE(record.RecordingFailure().startsWith(u"Nahrávání se zastavilo: "));
    Add(kFourReadings[2]);
    // The session keeps every reading, including the two taken after the recording stopped.
    EXPECT_EQ(record.Figures().readings, 3U);
}

TEST_F(RecordingTest, APathThatIsNoRegularFileIsRefusedAtOnce)
{
    // The read end of the FIFO, opened without blocking, so that it can be checked for bytes and
    // closed after its case.
    int reader = -1;
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        { "a FIFO nobody reads", [&] { ASSERT_EQ(mkfifo(Path().toLocal8Bit(), 0600), 0); } },
        { "a FIFO with a reader",
            [&] {
                ASSERT_EQ(mkfifo(Path().toLocal8Bit(), 0600), 0);
                reader = ::open(Path().toLocal8Bit(), O_RDONLY | O_NONBLOCK);
                ASSERT_GE(reader, 0);
            } },
        { "a link to a device", [&] { ASSERT_TRUE(QFile::link(u"/dev/null"_qs, Path())); } },
        { "a folder", [&] { ASSERT_TRUE(QDir(workDir.path()).mkdir(u"record.csv"_qs)); } },
        { "a folder that is not there", [] {} },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The missing-folder case is told apart by its text; it is the only case that needs a path
        // under a folder that does not exist.
        const QString path = std::string_view(c.what) == "a folder that is not there"
            ? Path("missing/record.csv")
            : Path();
        c.make();
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(record.StartRecording(path, kC));
        EXPECT_LT(timer.elapsed(), 5000); // it came back, which a blocking open would not
        EXPECT_FALSE(record.IsRecording());
        EXPECT_TRUE(record.RecordingFailure().startsWith(u"Nahrávání se nespustilo: "))
            << record.RecordingFailure().toStdString();
        // The prefix is 25 characters long, so a longer message also carries a reason.
        EXPECT_GT(record.RecordingFailure().size(), 25);
        if (reader >= 0) {
            char byte = 0;
            // A read of 0 or −1 on the non-blocking read end means nothing was written into the
            // FIFO.
            EXPECT_LE(::read(reader, &byte, 1), 0); // nothing went down the pipe
            ::close(reader);
            reader = -1;
        }
        // Removes whatever this case made at the path (the FIFO, the link or the folder), so the
        // next case can create its own there.
        QFile::remove(Path());
        QDir(workDir.path()).rmdir(u"record.csv"_qs);
    }
}

} // namespace
} // namespace hydravelon
