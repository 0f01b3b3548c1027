// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "time_axis.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <cmath>

namespace hydravelon
{

namespace
{

constexpr qint64 kSecond = 1000;
constexpr qint64 kMinute = 60 * kSecond;
constexpr qint64 kHour = 60 * kMinute;
constexpr qint64 kDay = 24 * kHour;

struct RoundStep {
    qint64 milliseconds;
    const char16_t* format;
};
// The steps go from smallest to largest, so the first that fits is the smallest. The format
// coarsens with the step: milliseconds below a second, no seconds from a minute, and the day from
// six hours.
constexpr std::array<RoundStep, 21> kRoundSteps { {
    { 100, u"HH:mm:ss.zzz" },
    { 200, u"HH:mm:ss.zzz" },
    { 500, u"HH:mm:ss.zzz" },
    { kSecond, u"HH:mm:ss" },
    { 2 * kSecond, u"HH:mm:ss" },
    { 5 * kSecond, u"HH:mm:ss" },
    { 10 * kSecond, u"HH:mm:ss" },
    { 15 * kSecond, u"HH:mm:ss" },
    { 30 * kSecond, u"HH:mm:ss" },
    { kMinute, u"HH:mm" },
    { 2 * kMinute, u"HH:mm" },
    { 5 * kMinute, u"HH:mm" },
    { 10 * kMinute, u"HH:mm" },
    { 15 * kMinute, u"HH:mm" },
    { 30 * kMinute, u"HH:mm" },
    { kHour, u"HH:mm" },
    { 2 * kHour, u"HH:mm" },
    { 3 * kHour, u"HH:mm" },
    { 6 * kHour, u"d.M. HH:mm" },
    { 12 * kHour, u"d.M. HH:mm" },
    { kDay, u"d.M. HH:mm" },
} };

// The calendar QDateTime keeps: a range beyond it has no labels.
constexpr double kLatestMilliseconds = 8.64e15;

} // namespace

// The negated test also catches zero, negative and NaN widths. Example: 500 px gives floor(4.5) =
// 4 labels.
int MostTimeLabels(double pixels)
{
    if (!(pixels > 0))
        return 2;
    return int(std::clamp(std::floor(pixels / kTimeLabelPixels), 2.0, 1000.0));
}

TimeStep TimeLabelStep(double span, double pixels)
{
    const double fitting = MostTimeLabels(pixels);
    // Example: a span of 60 000 ms on 500 px fits 4 labels. A 10 s step would need 6, but a 15 s
    // step needs 4, so it is chosen with "HH:mm:ss".
    for (const RoundStep& step : kRoundSteps) {
        if (span / double(step.milliseconds) <= fitting)
            return { step.milliseconds, QString::fromUtf16(step.format) };
    }
    // Beyond a day, whole days: as many as keep the labels within the axis.
    const double days = std::ceil(span / fitting / double(kDay));
    const double bounded = std::clamp(days, 1.0, kLatestMilliseconds / double(kDay));
    return { qint64(bounded) * kDay, QStringLiteral("d.M.yyyy") };
}

QList<TimeLabel> TimeLabels(TimeRange range, double pixels)
{
    QList<TimeLabel> labels;
    // The negated comparison also refuses a NaN bound.
    if (!(range.from <= range.to) || std::fabs(range.from) > kLatestMilliseconds
        || std::fabs(range.to) > kLatestMilliseconds)
        return labels;
    TimeStep step = TimeLabelStep(range.Width(), pixels);
    // Labels of a range longer than a day name the day, so no two are the same.
    if (range.Width() >= double(kDay) && !step.format.contains(u'd'))
        step.format.prepend(u"d.M. ");
    const auto first = qint64(std::ceil(range.from));
    // Round times of the local clock: the steps are counted from a local midnight.
    const qint64 offset = qint64(QDateTime::fromMSecsSinceEpoch(first).offsetFromUtc()) * kSecond;
    const qint64 size = step.milliseconds;
    const qint64 local = first + offset;
    // This rounds local up to a multiple of size. Integer division truncates towards zero, which
    // for a negative value is already upwards. Example with size 15 000: local 20 000 becomes 30
    // 000, and −20 000 becomes −15 000.
    const qint64 roundLocal = local >= 0 ? (local + size - 1) / size * size : local / size * size;
    // One more than fit, since round ticks over a span can number one more than span divided by
    // step.
    const int most = MostTimeLabels(pixels) + 1;
    for (qint64 tick = roundLocal - offset; double(tick) <= range.to && labels.size() < most;
         tick += size) {
        labels.append({ double(tick), QDateTime::fromMSecsSinceEpoch(tick).toString(step.format) });
    }
    return labels;
}

double WidestTimeSpan(double session)
{
    // Example: a ten-minute session allows fifteen minutes, a 20 s session one minute, and a
    // negative length counts as zero.
    return std::max(1.5 * std::max(session, 0.0), double(kMinute));
}

double WheelZoomFactor(int angleDelta)
{
    // 120 gives 0.8, −120 gives 1.25, and a touchpad's 60 gives about 0.894.
    return std::pow(0.8, angleDelta / 120.0);
}

TimeRange ZoomTimeRange(TimeRange shown, double share, int angleDelta, double widest)
{
    const double width = shown.Width();
    double zoomed = width * WheelZoomFactor(angleDelta);
    // The limits never go past the current width, so a view already wider than widest, or narrower
    // than the narrowest span, does not jump when the wheel turns.
    if (angleDelta < 0)
        zoomed = std::min(zoomed, std::max(widest, width));
    else
        zoomed = std::max(zoomed, std::min(kNarrowestTimeSpan, width));
    // Example: showing 0 to 1000 with share 0.25, a notch in gives width 800 and pivot 250, so
    // from = 250 − 200 = 50 and to = 850; the pivot stays at a quarter.
    const double pivot = shown.from + share * width;
    const double from = pivot - share * zoomed;
    return { from, from + zoomed };
}

} // namespace hydravelon
