// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "decimation.h"
#include "measurement_record.h"
#include "stamped.h"
#include "test_seed.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <malloc.h>
#include <random>
#include <vector>

namespace hydravelon
{
namespace
{

using std::chrono::seconds;

// A session far longer than its history holds: a reading a second, as the meter sends, for
// over two weeks, with marks planted among old readings that a zoom must still find.
class LongSession : public ::testing::Test
{
protected:
    static constexpr std::size_t kCeiling = std::size_t { 4 } << 20;
    static constexpr std::size_t kReadings = 1'500'000;
    // Marks among the readings that are thinned long before the end.
    static constexpr std::size_t kHighFrequency = 200'000;
    static constexpr std::size_t kLowFrequency = 400'000;
    static constexpr std::size_t kHighFlow = 250'000;
    static constexpr std::size_t kLowFlow = 350'000;
    // Readings 300'000 to 300'009 have no flow; the line falls silent for 10 s after 500'000.
    static constexpr std::size_t kNoFlow = 300'000;
    static constexpr std::size_t kSilence = 500'000;

    static MonotonicTime TimeOf(std::size_t index)
    {
        return seconds(index) + (index > kSilence ? seconds(10) : seconds(0));
    }

    void SetUp() override
    {
        std::mt19937_64 random(testing::TestSeed());
        std::uniform_real_distribution<double> noise(-1, 1);
        record.KeepHistory(kCeiling);
        record.BeginSession();
        const auto heldBefore = mallinfo2().uordblks;
        std::optional<double> previousFlow;
        for (std::size_t i = 0; i < kReadings; ++i) {
            double frequency = 50 + noise(random);
            std::optional<double> flow = 6 + noise(random);
            if (i == kHighFrequency)
                frequency = 90;
            if (i == kLowFrequency)
                frequency = 10;
            if (i == kHighFlow)
                flow = 20;
            if (i == kLowFlow)
                flow = -1;
            if (i >= kNoFlow && i < kNoFlow + 10)
                flow.reset();
            record.AddReading(testing::Stamped({ frequency, flow, 7.5 }, TimeOf(i)));

            ++expected.readings;
            expected.frequencyLow = std::min(expected.frequencyLow, frequency);
            expected.frequencyHigh = std::max(expected.frequencyHigh, frequency);
            expected.frequencySum += frequency;
            if (flow) {
                expected.flowLow = std::min(expected.flowLow, *flow);
                expected.flowHigh = std::max(expected.flowHigh, *flow);
                expected.flowSum += *flow;
                ++expected.flows;
                if (previousFlow)
                    expected.flowSeconds
                        += StepIntegral(*previousFlow, *flow, TimeOf(i) - TimeOf(i - 1));
            }
            previousFlow = flow;
            if (i % ReadingColumns::kBlockSize == 0)
                mostHeld = std::max(mostHeld, record.Readings().BytesHeld());
        }
        heapGrowth
            = static_cast<long long>(mallinfo2().uordblks) - static_cast<long long>(heldBefore);
    }

    // The view of [from, to] over `columns`, the points of its frequency or flow.
    static const PlotPoint& Highest(const std::vector<PlotPoint>& points)
    {
        return *std::max_element(points.begin(), points.end(),
            [](const PlotPoint& a, const PlotPoint& b) { return a.value < b.value; });
    }
    static const PlotPoint& Lowest(const std::vector<PlotPoint>& points)
    {
        return *std::min_element(points.begin(), points.end(),
            [](const PlotPoint& a, const PlotPoint& b) { return a.value < b.value; });
    }

    MeasurementRecord record;
    struct {
        std::size_t readings = 0;
        std::size_t flows = 0;
        double frequencyLow = INFINITY, frequencyHigh = -INFINITY, frequencySum = 0;
        double flowLow = INFINITY, flowHigh = -INFINITY, flowSum = 0;
        double flowSeconds = 0;
    } expected;
    std::size_t mostHeld = 0;
    long long heapGrowth = 0;
};

TEST_F(LongSession, HoldsUnderItsCeilingAndTheFiguresStayExact)
{
    const ReadingHistory& history = record.Readings();
    EXPECT_LE(mostHeld, kCeiling);
    EXPECT_LE(history.BytesHeld(), kCeiling);
    // What the allocator handed out, not only what the history says it holds.
    EXPECT_LT(heapGrowth, static_cast<long long>(kCeiling));
    EXPECT_LT(history.Size(), kReadings / 10);
    // The newest stretch is every reading.
    ASSERT_GT(history.RecentSize(), 0U);
    EXPECT_EQ(history.TimeAt(history.Size() - 1), TimeOf(kReadings - 1));
    EXPECT_EQ(history.TimeAt(history.Size() - history.RecentSize()),
        TimeOf(kReadings - history.RecentSize()));
    EXPECT_EQ(history.TimeAt(0), TimeOf(0));

    const SessionFigures& figures = record.Figures();
    EXPECT_EQ(figures.readings, kReadings);
    EXPECT_EQ(figures.firstMonotonic, TimeOf(0));
    EXPECT_EQ(figures.lastMonotonic, TimeOf(kReadings - 1));
    ASSERT_TRUE(figures.frequency && figures.flow);
    EXPECT_EQ(figures.frequency->minimum, expected.frequencyLow);
    EXPECT_EQ(figures.frequency->maximum, expected.frequencyHigh);
    EXPECT_EQ(figures.frequency->mean, expected.frequencySum / double(expected.readings));
    EXPECT_EQ(figures.flow->minimum, expected.flowLow);
    EXPECT_EQ(figures.flow->maximum, expected.flowHigh);
    EXPECT_EQ(figures.flow->mean, expected.flowSum / double(expected.flows));
    EXPECT_EQ(figures.flowSeconds, expected.flowSeconds);
    ASSERT_TRUE(record.NewestReading());
    EXPECT_EQ(record.NewestReading()->time, TimeOf(kReadings - 1));
}

TEST_F(LongSession, AZoomIntoAnOldStretchShowsItsTrueExtremesAtTheirTimes)
{
    const ReadingHistory& history = record.Readings();
    // The whole session on a plot, and stretches of ten minutes, of an hour and of a day
    // around each mark: the mark at its own time, and nothing beyond it.
    const struct {
        std::size_t at;
        bool flow;
        bool high;
        double value;
    } marks[] = {
        { kHighFrequency, false, true, 90 },
        { kLowFrequency, false, false, 10 },
        { kHighFlow, true, true, 20 },
        { kLowFlow, true, false, -1 },
    };
    for (const auto& mark : marks) {
        for (const auto around : { seconds(300), seconds(1800), seconds(43'200) }) {
            SCOPED_TRACE(
                ::testing::Message() << "mark at " << mark.at << ", ±" << around.count() << " s");
            const DecimatedView view
                = DecimateToEdges(history, TimeOf(mark.at) - around, TimeOf(mark.at) + around, 600);
            const auto& points = mark.flow ? view.flow : view.frequency;
            ASSERT_FALSE(points.empty());
            const PlotPoint& extreme = mark.high ? Highest(points) : Lowest(points);
            EXPECT_EQ(extreme, (PlotPoint { TimeOf(mark.at), mark.value }));
        }
    }
    const DecimatedView whole = DecimateToEdges(history, TimeOf(0), TimeOf(kReadings - 1), 1000);
    EXPECT_EQ(Highest(whole.frequency).value, record.Figures().frequency->maximum);
    EXPECT_EQ(Lowest(whole.frequency).value, record.Figures().frequency->minimum);
    EXPECT_EQ(Highest(whole.flow).value, record.Figures().flow->maximum);
    EXPECT_EQ(Lowest(whole.flow).value, record.Figures().flow->minimum);
}

TEST_F(LongSession, TheLineOfAnOldStretchBreaksWhereItBrokeAndNowhereElse)
{
    const ReadingHistory& history = record.Readings();
    // Far fewer points than readings are kept there, seconds apart: the line still runs on.
    const DecimatedView unbroken = Decimate(history, TimeOf(100'000), TimeOf(160'000), 4000);
    EXPECT_GT(unbroken.frequency.size(), 100U);
    EXPECT_EQ(unbroken.frequencyBreaks, std::vector<std::size_t> {});
    EXPECT_EQ(unbroken.flowBreaks, std::vector<std::size_t> {});

    // Readings without a flow break the flow's line only; ten silent seconds break both.
    const DecimatedView noFlow
        = Decimate(history, TimeOf(kNoFlow - 20'000), TimeOf(kNoFlow + 20'000), 4000);
    EXPECT_EQ(noFlow.frequencyBreaks, std::vector<std::size_t> {});
    ASSERT_EQ(noFlow.flowBreaks.size(), 1U);
    // Found to the pixel column, of 10 s here.
    EXPECT_GE(noFlow.flow[noFlow.flowBreaks[0]].time, TimeOf(kNoFlow + 10) - seconds(10));
    EXPECT_LT(noFlow.flow[noFlow.flowBreaks[0] - 1].time, TimeOf(kNoFlow));

    const DecimatedView silence
        = Decimate(history, TimeOf(kSilence - 20'000), TimeOf(kSilence + 20'000), 4000);
    ASSERT_EQ(silence.frequencyBreaks.size(), 1U);
    ASSERT_EQ(silence.flowBreaks.size(), 1U);
    EXPECT_GE(
        silence.frequency[silence.frequencyBreaks[0]].time, TimeOf(kSilence + 1) - seconds(10));
    EXPECT_LE(silence.frequency[silence.frequencyBreaks[0] - 1].time, TimeOf(kSilence));
}

// A program that draws nothing keeps nothing of the readings but their figures and the newest.
TEST(RecordHistory, WithoutAHistoryTheFiguresAndTheNewestReadingStay)
{
    MeasurementRecord record;
    record.KeepHistory(0);
    record.BeginSession();
    record.AddReading(testing::Stamped({ 50, 6, 7.5 }, seconds(2)));
    // Stamped before the one before it: taken as at its time.
    record.AddReading(testing::Stamped({ 40, std::nullopt, 7.5 }, seconds(1)));
    EXPECT_TRUE(record.Readings().Empty());
    EXPECT_EQ(record.Readings().BytesHeld(), 0U);
    EXPECT_EQ(record.Figures().readings, 2U);
    EXPECT_EQ(record.Figures().lastMonotonic, seconds(2));
    ASSERT_TRUE(record.NewestReading());
    EXPECT_EQ(record.NewestReading()->time, seconds(2));
    EXPECT_EQ(record.NewestReading()->frequency, 40);
    EXPECT_EQ(record.NewestReading()->flow, std::nullopt);
    record.BeginSession();
    EXPECT_FALSE(record.NewestReading());
}

} // namespace
} // namespace hydravelon
