// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_series.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace hydravelon
{

std::optional<SeriesRun> SeriesRunOf(
    const CalibrationRun& run, std::optional<double> volumeLitres, const QDateTime& stopWall)
{
    // The unit only scales the constant; the run keeps its pulses and volume.
    if (!CalibrationResultOf(run, volumeLitres, FlowUnit::PerSecond))
        return std::nullopt;
    // For a stopped run, Length() ignores its argument and gives the stop minus the start. The
    // start's wall time is the stop's wall time minus that length cut to whole milliseconds, while
    // `seconds` keeps the full value.
    const MonotonicTime length = run.Length(run.StartTime());
    const double seconds = std::chrono::duration<double>(length).count();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(length);
    return SeriesRun { stopWall.addMSecs(-milliseconds.count()), stopWall, seconds, run.Pulses(),
        *volumeLitres };
}

SeriesFigures FiguresOf(
    const std::vector<SeriesRun>& runs, FlowUnit unit, double volumeUncertainty, double pointShare)
{
    SeriesFigures figures;
    figures.pointOfRun.resize(runs.size());
    std::vector<std::size_t> order(runs.size());
    // Sorting indexes instead of the runs keeps the series' own order for pointOfRun, and
    // stable_sort keeps runs with equal flows in the order they were added.
    std::iota(order.begin(), order.end(), std::size_t { 0 });
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return runs[a].MeanFlow(unit) < runs[b].MeanFlow(unit);
    });
    for (const std::size_t index : order) {
        const double flow = runs[index].MeanFlow(unit);
        const auto joins = [&](const SeriesPoint& point) {
            const double first = runs[point.runs.front()].MeanFlow(unit);
            // Each run is compared with the point's first, slowest run, not its latest. With a
            // share of 0.1, flows of 10, 10.8 and 11.2 give one point of 10 and 10.8 (0.8 < 1.0)
            // and a new point at 11.2 (1.2 is not below 1.0).
            return flow - first < pointShare * first;
        };
        if (figures.points.empty() || !joins(figures.points.back()))
            figures.points.emplace_back();
        figures.points.back().runs.push_back(index);
        figures.pointOfRun[index] = figures.points.size() - 1;
    }

    double sumOfConstants = 0;
    double largestUncertainty = 0;
    for (SeriesPoint& point : figures.points) {
        const double n = static_cast<double>(point.runs.size());
        double flows = 0;
        double constants = 0;
        for (const std::size_t index : point.runs) {
            flows += runs[index].MeanFlow(unit);
            constants += runs[index].Constant(unit);
        }
        point.meanFlow = flows / n;
        point.constant = constants / n;
        sumOfConstants += point.constant;
        // A point with a single run keeps its deviation and repeatability empty and adds nothing
        // to the uncertainty, though its constant still counts in the series' mean.
        if (point.runs.size() < 2)
            continue;
        double squares = 0;
        for (const std::size_t index : point.runs)
            squares += std::pow(runs[index].Constant(unit) - point.constant, 2);
        // Example: constants of 100 and 102 give a mean of 101, s ≈ 1.414 and a repeatability of ≈
        // 1.40 %. Their s / sqrt(n) over the constant is ≈ 0.0099.
        point.deviation = std::sqrt(squares / (n - 1));
        point.repeatability = *point.deviation / point.constant;
        largestUncertainty = std::max(largestUncertainty, *point.repeatability / std::sqrt(n));
        ++figures.pointsInUncertainty;
    }
    // With no runs, every optional figure stays empty.
    if (figures.points.empty())
        return figures;

    const double constant = sumOfConstants / static_cast<double>(figures.points.size());
    figures.constant = constant;
    double linearity = 0;
    for (const SeriesPoint& point : figures.points)
        linearity = std::max(linearity, std::fabs(point.constant - constant) / constant);
    figures.linearity = linearity;
    if (figures.pointsInUncertainty > 0) {
        figures.repeatabilityUncertainty = largestUncertainty;
        // With ur = 0.0099 and the default uv of 0.001, this gives 2 sqrt(0.0099² + 0.001²) ≈
        // 0.0199.
        figures.expandedUncertainty = 2
            * std::sqrt(
                largestUncertainty * largestUncertainty + volumeUncertainty * volumeUncertainty);
    }
    return figures;
}

QString PercentText(std::optional<double> share, const QLocale& locale, int decimals)
{
    if (!share)
        return QStringLiteral("neznámá");
    // The share becomes a percentage: 0.01553 with three decimals reads "1,553 %" in a locale with
    // a decimal comma.
    return locale.toString(*share * 100, 'f', decimals) + u" %";
}

QString RunMarkText(const SeriesRun& run)
{
    // A run at or above kFewestSeriesPulses gets an empty mark, which leaves the note field of its
    // protocol line blank.
    if (!run.FewPulses())
        return {};
    return u"méně než " + QString::number(kFewestSeriesPulses) + u" impulsů";
}

} // namespace hydravelon
