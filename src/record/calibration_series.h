// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "calibration_run.h"
#include "flow_unit.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

namespace hydravelon
{

// A calibration series: several runs at each of several flows, which give the meter's constant
// with its repeatability at each flow, its linearity over the range and its uncertainty.
//
// How the figures are computed (the README works an example through):
// - A run's constant is its pulses per litre over the seconds of the flow unit, its mean
//   frequency its pulses over its length, its mean flow its volume over its length.
// - Points: the runs sorted by mean flow; the slowest run not yet in a point opens one, and
//   every following run whose flow is less than `share` (default 10 %) above that first run's
//   flow joins it. So a point spans less than `share` of its slowest flow.
// - A point's constant is the mean of its runs' constants; its repeatability the sample
//   standard deviation s of them (n - 1 in the denominator) and s over the mean. With one run
//   both are unknown, never zero.
// - The series' constant is the mean of the points' constants, each point weighing the same
//   however many runs it has; the linearity is the largest deviation of a point's constant from
//   it, as a share of it.
// - The expanded uncertainty (k = 2) of the series' constant, as a share of it: 2 sqrt(ur² + uv²).
//   ur is the largest standard uncertainty of a point's constant, s / sqrt(n) over the point's
//   constant, among the points of at least two runs (the constant must hold at every flow of the
//   range, so the least sure point decides); uv is the reference volume's uncertainty, typed as
//   a standard uncertainty. Unknown while no point has two runs.

// Runs counted over fewer pulses than this are added, but marked: a pulse more or less is then
// more than 0.05 % of the constant.
inline constexpr double kFewestSeriesPulses = 2000;
inline constexpr double kDefaultPointShare = 0.10;
inline constexpr double kDefaultVolumeUncertainty = 0.001;

struct SeriesRun {
    QDateTime start;
    QDateTime end;
    double seconds = 0;
    double pulses = 0;
    double volumeLitres = 0;

    double MeanFrequency() const { return pulses / seconds; }
    double PulsesPerLitre() const { return pulses / volumeLitres; }
    // In litres per the unit's time, and for flow = frequency / constant in that unit.
    double MeanFlow(FlowUnit unit) const { return volumeLitres / seconds * SecondsPer(unit); }
    double Constant(FlowUnit unit) const { return PulsesPerLitre() / SecondsPer(unit); }
    bool FewPulses() const { return pulses < kFewestSeriesPulses; }
};

// A stopped unbroken run with its volume, as a run of a series; empty where
// CalibrationResultOf() gives no result (a broken run, no pulses, a volume out of range).
// `stopWall` is the wall time of the run's stop.
std::optional<SeriesRun> SeriesRunOf(
    const CalibrationRun& run, std::optional<double> volumeLitres, const QDateTime& stopWall);

struct SeriesPoint {
    std::vector<std::size_t> runs; // indexes into the series, by rising flow
    double meanFlow = 0;
    double constant = 0;
    std::optional<double> deviation; // s of the runs' constants
    std::optional<double> repeatability; // s over the constant
};

struct SeriesFigures {
    std::vector<SeriesPoint> points; // by rising flow
    std::vector<std::size_t> pointOfRun; // for each run of the series
    std::optional<double> constant; // the mean of the points' constants
    std::optional<double> linearity; // as a share of the constant
    std::optional<double> repeatabilityUncertainty; // ur, a share
    std::optional<double> expandedUncertainty; // k = 2, a share
    std::size_t pointsInUncertainty = 0;
};

SeriesFigures FiguresOf(const std::vector<SeriesRun>& runs, FlowUnit unit,
    double volumeUncertainty = kDefaultVolumeUncertainty, double pointShare = kDefaultPointShare);

// A share as a percentage for the user, "1,553 %", or "neznámá" when unknown.
QString PercentText(std::optional<double> share, const QLocale& locale, int decimals = 3);

// Why a run is marked: "méně než 2000 impulsů"; empty for a run that needs no mark.
QString RunMarkText(const SeriesRun& run);

} // namespace hydravelon
