// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_protocol_csv.h"
#include "calibration_series.h"
#include "stamped.h"
#include "wait_for.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace hydravelon
{
namespace
{

using std::chrono::milliseconds;

// Expected texts below follow this locale: decimal comma and the Czech word for an unknown share.
const QLocale kCzech(QLocale::Czech, QLocale::Czechia);
const QDateTime kNoon(QDate(2026, 12, 13), QTime(12, 0));

using testing::At;

// Arguments run litres, pulses, seconds, unlike SeriesRun's field order; the end drops any
// fraction of a second, seconds keeps it.
SeriesRun MakeRun(double litres, double pulses, double seconds)
{
    return { kNoon, kNoon.addSecs(static_cast<qint64>(seconds)), seconds, pulses, litres };
}

// The README's worked example, in l/min: three runs near 2 l/min, two near 10 l/min and one at
// 20 l/min, whose constants are 7.40, 7.50, 7.60; 7.60, 7.64; 7.58.
std::vector<SeriesRun> WorkedExample()
{
    // Flows in l/min: runs 4, 0, 2 are about 1.967, 2, 2.034; runs 1, 5 are 10 and about 10.345;
    // run 3 is 20.
    return { MakeRun(10, 4440, 300), MakeRun(50, 22800, 300), MakeRun(10, 4500, 295),
        MakeRun(20, 9096, 60), MakeRun(10, 4560, 305), MakeRun(50, 22920, 290) };
}

TEST(CalibrationSeries, FiguresOfTheWorkedExampleToTheDigit)
{
    const std::vector<SeriesRun> runs = WorkedExample();
    // Per minute, 4440 pulses / 10 l / 60 = 7.4, the same as 14.8 Hz over 2 l/min.
    EXPECT_NEAR(runs[0].Constant(FlowUnit::PerMinute), 7.4, 1e-12);
    EXPECT_NEAR(runs[0].MeanFrequency(), 14.8, 1e-12);
    EXPECT_NEAR(runs[0].MeanFlow(FlowUnit::PerMinute), 2, 1e-12);
    const SeriesFigures figures = FiguresOf(runs, FlowUnit::PerMinute);

    ASSERT_EQ(figures.points.size(), 3U);
    // Each point lists its runs slowest first.
    EXPECT_EQ(figures.points[0].runs, (std::vector<std::size_t> { 4, 0, 2 }));
    EXPECT_EQ(figures.points[1].runs, (std::vector<std::size_t> { 1, 5 }));
    EXPECT_EQ(figures.points[2].runs, (std::vector<std::size_t> { 3 }));
    EXPECT_EQ(figures.pointOfRun, (std::vector<std::size_t> { 0, 1, 0, 2, 0, 1 }));

    const auto percent = [](std::optional<double> share) { return PercentText(share, kCzech); };
    const SeriesPoint& slow = figures.points[0];
    // The plain mean of its runs' flows: (1.9672 + 2 + 2.0339) / 3 ≈ 2.0004.
    EXPECT_EQ(kCzech.toString(slow.meanFlow, 'f', 4), u"2,0004");
    // Mean of 7.4, 7.5, 7.6; the 0.1 deviation divides by n − 1, and 0.1 / 7.5 gives the 1.333 %
    // repeatability.
    EXPECT_EQ(kCzech.toString(slow.constant, 'f', 5), u"7,50000");
    EXPECT_EQ(kCzech.toString(*slow.deviation, 'f', 5), u"0,10000");
    EXPECT_EQ(percent(slow.repeatability), u"1,333 %");
    const SeriesPoint& middle = figures.points[1];
    EXPECT_EQ(kCzech.toString(middle.meanFlow, 'f', 4), u"10,1724");
    // From 7.60 and 7.64: 0.04 / √2 ≈ 0.02828, and 0.02828 / 7.62 ≈ 0.371 %.
    EXPECT_EQ(kCzech.toString(middle.constant, 'f', 5), u"7,62000");
    EXPECT_EQ(kCzech.toString(*middle.deviation, 'f', 5), u"0,02828");
    EXPECT_EQ(percent(middle.repeatability), u"0,371 %");
    // One run tells nothing of how the runs scatter: unknown, not 0.
    const SeriesPoint& fast = figures.points[2];
    EXPECT_EQ(kCzech.toString(fast.constant, 'f', 5), u"7,58000");
    EXPECT_FALSE(fast.deviation);
    EXPECT_FALSE(fast.repeatability);
    EXPECT_EQ(percent(fast.repeatability), u"neznámá");

    // Each point weighs once: (7.5 + 7.62 + 7.58) / 3 ≈ 7.56667; linearity is the widest point's
    // departure, 0.06667 / 7.56667 ≈ 0.881 %.
    EXPECT_EQ(kCzech.toString(*figures.constant, 'f', 5), u"7,56667");
    EXPECT_EQ(percent(figures.linearity), u"0,881 %");
    // Only points of two or more runs count.
    EXPECT_EQ(figures.pointsInUncertainty, 2U);
    // The slow point's 0.1 / √3 / 7.5 ≈ 0.770 %, the larger of the two; the middle gives 0.02828 /
    // √2 / 7.62 ≈ 0.262 %.
    EXPECT_EQ(percent(figures.repeatabilityUncertainty), u"0,770 %");
    // Fits 2 · √(0.770² + 0.1²) ≈ 1.553 % with a 0.1 % volume share; 0.5 % gives 2 · √(0.770² +
    // 0.5²) ≈ 1.836 %, checked below.
    EXPECT_EQ(percent(figures.expandedUncertainty), u"1,553 %");
    // In the constant's units: 0.015525 × 7.56667 ≈ 0.11748.
    EXPECT_EQ(
        kCzech.toString(*figures.expandedUncertainty * *figures.constant, 'f', 5), u"0,11748");

    // The flow unit scales the constants and the flows alike, never the shares.
    const SeriesFigures perSecond = FiguresOf(runs, FlowUnit::PerSecond);
    // Per second the constant is pulses per litre, e.g. 444 for run 0.
    EXPECT_NEAR(*perSecond.constant, *figures.constant * 60, 1e-9);
    EXPECT_NEAR(*perSecond.expandedUncertainty, *figures.expandedUncertainty, 1e-15);
    // The reference volume's uncertainty adds in quadrature.
    EXPECT_EQ(percent(FiguresOf(runs, FlowUnit::PerMinute, 0.005).expandedUncertainty), u"1,836 %");
}

TEST(CalibrationSeries, WithoutAPointOfTwoRunsTheUncertaintyIsUnknown)
{
    // No runs: no points, and every overall figure empty rather than 0.
    const SeriesFigures none = FiguresOf({}, FlowUnit::PerMinute);
    EXPECT_TRUE(none.points.empty());
    EXPECT_FALSE(none.constant);
    EXPECT_FALSE(none.linearity);
    EXPECT_FALSE(none.expandedUncertainty);

    // Runs at 2 and 10 l/min form two one-run points: linearity is still 0.05 / 7.55 ≈ 0.662 %,
    // but there is no repeatability and so no expanded uncertainty.
    const SeriesFigures single
        = FiguresOf({ MakeRun(10, 4500, 300), MakeRun(50, 22800, 300) }, FlowUnit::PerMinute);
    ASSERT_EQ(single.points.size(), 2U);
    EXPECT_EQ(PercentText(single.linearity, kCzech), u"0,662 %");
    EXPECT_EQ(single.pointsInUncertainty, 0U);
    EXPECT_FALSE(single.repeatabilityUncertainty);
    EXPECT_FALSE(single.expandedUncertainty);
}

TEST(CalibrationSeries, GroupsByFlowRelativeToEachPointsSlowestRun)
{
    struct Case {
        const char* what;
        std::vector<double> flows; // l/min, each over 60 s
        double share;
        std::vector<std::size_t> pointOfRun;
    };
    // A run joins a point while its flow stays below the slowest member's × (1 + share): 10.99
    // joins 10, 11 does not; 11.5 is within 10 % of 10.9 but not of 10, and points are numbered by
    // flow.
    const Case cases[] = {
        { "just under 10 % above joins", { 10, 10.99 }, 0.10, { 0, 0 } },
        { "10 % above is the next point", { 10, 11 }, 0.10, { 0, 1 } },
        { "a slower run opens the first point", { 10, 8 }, 0.10, { 1, 0 } },
        { "no chaining: within 10 % of a member, not of the first", { 10, 10.9, 11.5 }, 0.10,
            { 0, 0, 1 } },
        { "order of adding does not matter", { 11.5, 10.9, 10 }, 0.10, { 1, 0, 0 } },
        { "a wider share", { 10, 11, 12.4 }, 0.25, { 0, 0, 0 } },
        { "equal flows", { 5, 5, 5 }, 0.10, { 0, 0, 0 } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<SeriesRun> runs;
        // 450 pulses per litre make every constant 7.5, so only flows decide.
        for (const double flow : c.flows)
            runs.push_back(MakeRun(flow, flow * 450, 60));
        EXPECT_EQ(FiguresOf(runs, FlowUnit::PerMinute, 0.001, c.share).pointOfRun, c.pointOfRun);
    }
}

TEST(CalibrationSeries, ARunUnder2000PulsesIsMarkedWithItsReason)
{
    // Inclusive limit: 1999.9 pulses are marked, exactly 2000 not.
    EXPECT_EQ(RunMarkText(MakeRun(4.44, 1999.9, 60)), u"méně než 2000 impulsů");
    EXPECT_EQ(RunMarkText(MakeRun(4.45, 2000, 60)), u"");
}

// A run stopped at `stop` s, with readings of 50 Hz once a second from 0 s, started at 0.5 s.
CalibrationRun SteadyRun(int stop, std::optional<Interruption> breakAt = std::nullopt)
{
    CalibrationRun run;
    // Gives the frequency in force when counting begins at 0.5 s.
    run.AddReading(At(0), 50);
    run.Start(At(0.5));
    for (int second = 1; second <= stop; ++second) {
        // The interruption falls before the reading at half the run, inside the counted span.
        if (breakAt && second == stop / 2)
            run.Interrupt(*breakAt);
        run.AddReading(At(second), 50);
    }
    run.Stop(At(stop));
    return run;
}

TEST(CalibrationSeries, AnUnbrokenRunJoinsWithItsTimesAndABrokenOneIsRefused)
{
    const QDateTime stopWall(QDate(2026, 12, 13), QTime(14, 10, 0));
    // 60 − 0.5 = 59.5 s at 50 Hz gives 2975 pulses; the start lies that long, 59500 ms, before the
    // wall-clock stop.
    const auto added = SeriesRunOf(SteadyRun(60), 5, stopWall);
    ASSERT_TRUE(added);
    EXPECT_DOUBLE_EQ(added->seconds, 59.5);
    EXPECT_DOUBLE_EQ(added->pulses, 2975);
    EXPECT_DOUBLE_EQ(added->volumeLitres, 5);
    EXPECT_EQ(added->end, stopWall);
    EXPECT_EQ(added->start, stopWall.addMSecs(-59500));
    EXPECT_DOUBLE_EQ(added->MeanFrequency(), 50);

    EXPECT_FALSE(SeriesRunOf(SteadyRun(60, Interruption::Stopped), 5, stopWall));
    EXPECT_FALSE(SeriesRunOf(SteadyRun(60, Interruption::Lost), 5, stopWall));
    // Restarted at 10 s, the count begins anew; the next reading at 17 s leaves a 7 s gap that
    // breaks the run.
    CalibrationRun gap = SteadyRun(10);
    gap.Start(At(10));
    gap.AddReading(At(17), 50);
    gap.Stop(At(18));
    EXPECT_TRUE(gap.Break().Broken());
    EXPECT_FALSE(SeriesRunOf(gap, 5, stopWall));
    EXPECT_FALSE(SeriesRunOf(SteadyRun(60), std::nullopt, stopWall));
    EXPECT_FALSE(SeriesRunOf(SteadyRun(60), 0, stopWall));
    // Never stopped, still counting: refused.
    CalibrationRun counting;
    counting.AddReading(At(0), 50);
    counting.Start(At(0));
    counting.AddReading(At(1), 50);
    EXPECT_FALSE(SeriesRunOf(counting, 5, stopWall));
}

TEST(CalibrationProtocolCsv, OneLinePerRunInTheRecordingsConventions)
{
    const QDateTime start(QDate(2026, 12, 13), QTime(9, 30, 0, 250), QTimeZone(3600));
    // 1516 pulses, under 2000, so the note carries the mark; 3.3333 l over 60 s is 3.3333 l/min
    // and about 25.27 Hz.
    std::vector<SeriesRun> runs { { start, start.addMSecs(300000), 300, 4440, 10 },
        { start.addSecs(600), start.addSecs(660), 60, 1516, 3.3333 } };
    // Semicolons and decimal commas, the offset and milliseconds kept, CR LF line ends, and an
    // empty note still after its separator.
    EXPECT_EQ(ProtocolCsv(runs, FlowUnit::PerMinute, CsvConventionOf(kCzech)),
        QByteArray("start;end;frequency_Hz;flow;flow_unit;pulses;volume_L;constant;note\r\n"
                   "2026-12-13T09:30:00.250+01:00;2026-12-13T09:35:00.250+01:00;14,8;2;l/min;"
                   "4440;10;7,4;\r\n"
                   "2026-12-13T09:40:00.250+01:00;2026-12-13T09:41:00.250+01:00;"
                   "25,266666666666666;3,3333;l/min;1516;3,3333;7,580075800758008;"
                   "méně než 2000 impulsů\r\n"));
    // Default convention: commas and decimal points; per second run 0 flows 10 / 300 l/s with
    // constant 444.
    const QByteArray english = ProtocolCsv(runs, FlowUnit::PerSecond, CsvConvention {});
    EXPECT_TRUE(english.startsWith("start,end,frequency_Hz,flow,flow_unit,pulses,volume_L,constant,"
                                   "note\r\n2026-12-13T09:30:00.250+01:00,2026-12-13T09:35:00.250"
                                   "+01:00,14.8,0.03333333333333333,l/s,4440,10,444,\r\n"))
        << english.toStdString();

    // A .pdf suffix in any case is replaced keeping the name's own case; otherwise .csv is added.
    EXPECT_EQ(ProtocolCsvPath(u"/tmp/protokol.pdf"_qs), u"/tmp/protokol.csv");
    EXPECT_EQ(ProtocolCsvPath(u"/tmp/Protokol.PDF"_qs), u"/tmp/Protokol.csv");
    EXPECT_EQ(ProtocolCsvPath(u"/tmp/protokol"_qs), u"/tmp/protokol.csv");

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"protokol.csv"_qs);
    ASSERT_TRUE(WriteProtocolCsv(path, runs, FlowUnit::PerMinute, CsvConventionOf(kCzech)));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), ProtocolCsv(runs, FlowUnit::PerMinute, CsvConventionOf(kCzech)));
    // A path in a missing folder gives false.
    EXPECT_FALSE(WriteProtocolCsv(
        folder.filePath(u"no/such/folder.csv"_qs), runs, FlowUnit::PerMinute, CsvConvention {}));
}

// The files a protocol may not go to: one another copy of the program records to, under any
// name. Files no recording holds are free, and asking changes none of them.
TEST(CalibrationProtocolCsv, AFileAnotherCopyRecordsToIsHeld)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString recorded = folder.filePath(QStringLiteral("mereni.csv"));
    QProcess copy;
    // HYDRAVELON_RECORD_LOOP names the helper that records to the given file; its first line must
    // read ready.
    copy.start(QStringLiteral(HYDRAVELON_RECORD_LOOP), { recorded });
    // Asking only after that line makes sure the file is held.
    testing::WaitFor([&copy] { return copy.canReadLine(); });
    ASSERT_EQ(copy.readLine(), "ready\n") << copy.readAllStandardError().toStdString();
    // A link to the recorded file counts as the same file.
    ASSERT_TRUE(QFile::link(recorded, folder.filePath(QStringLiteral("odkaz.csv"))));
    QFile plain(folder.filePath(QStringLiteral("protokol.csv")));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write("start\r\n");
    plain.close();
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("slozka.csv")));

    EXPECT_TRUE(HeldByARecording(recorded));
    EXPECT_TRUE(HeldByARecording(folder.filePath(QStringLiteral("odkaz.csv"))));
    for (const char* name : { "protokol.csv", "slozka.csv", "chybi.csv" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(HeldByARecording(folder.filePath(QString::fromUtf8(name))));
    }
    // Asking neither creates a missing file nor changes the plain one.
    EXPECT_FALSE(QFile::exists(folder.filePath(QStringLiteral("chybi.csv"))));
    QFile again(folder.filePath(QStringLiteral("protokol.csv")));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), "start\r\n");

    // After the helper has exited its file is free again.
    copy.kill();
    ASSERT_TRUE(copy.waitForFinished(60000));
    EXPECT_FALSE(HeldByARecording(recorded));
}

} // namespace
} // namespace hydravelon
