// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "value_axis.h"

#include <algorithm>
#include <cmath>

namespace hydravelon
{

namespace
{

// The longest fixed label: seven digits before the point ("9 999 999" with its blanks), or
// seven digits in all with the decimals; longer ones go into exponent notation.
constexpr int kMostFixedDigits = 7;
constexpr int kMostDecimals = 6;

// How many decimals a multiple of `step` needs: 0.25 two, 2.5 one, 50 none.
int DecimalsOf(double step)
{
    int decimals = 0;
    // Relative to the step, so a step of a millionth still counts its decimals.
    for (double scaled = step;
         decimals < 15 && std::fabs(scaled - std::round(scaled)) > 1e-6 * scaled; scaled *= 10)
        ++decimals;
    return decimals;
}

} // namespace

double RoundStep(double rough)
{
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : { 1.0, 2.0, 2.5, 5.0 }) {
        if (factor * power >= rough)
            return factor * power;
    }
    return 10 * power;
}

QString ValueScale::LabelFormat() const
{
    return u"%." + QString::number(decimals) + QChar::fromLatin1(notation);
}

ValueScale FitValueScale(double low, double high, Band band)
{
    if (!std::isfinite(low) || !std::isfinite(high) || low > high) {
        low = 0;
        high = 1;
    }
    const double height = high > low ? high - low : std::max(std::fabs(high) * 0.05, 0.5);
    // The curve takes a little less than half the height, on its own side.
    const double minimum = band == Band::Upper ? low - 1.25 * height : low - 0.1 * height;
    const double maximum = band == Band::Upper ? high + 0.1 * height : high + 1.25 * height;
    ValueScale scale;
    scale.step = RoundStep((maximum - minimum) / 6);
    scale.minimum = std::floor(minimum / scale.step) * scale.step;
    scale.maximum = std::ceil(maximum / scale.step) * scale.step;
    if (!std::isfinite(scale.minimum) || !std::isfinite(scale.maximum) || !(scale.step > 0))
        return FitValueScale(0, 1, band);

    const double largest = std::max(std::fabs(scale.minimum), std::fabs(scale.maximum));
    const int digits = largest < 1 ? 1 : int(std::floor(std::log10(largest))) + 1;
    const int decimals = DecimalsOf(scale.step);
    if (digits <= kMostFixedDigits && decimals <= kMostDecimals
        && (digits + decimals <= kMostFixedDigits || digits == 1)) {
        scale.notation = 'f';
        scale.decimals = decimals;
        return scale;
    }
    // In exponent notation the mantissa has as many decimals as the step needs beside the
    // largest value's power of ten.
    const double power = std::pow(10.0, std::floor(std::log10(largest)));
    scale.notation = 'e';
    scale.decimals = std::min(DecimalsOf(scale.step / power), kMostDecimals);
    return scale;
}

ValueScale FitValueScale(
    const std::vector<PlotPoint>& drawn, const std::vector<PlotPoint>& neighbours, Band band)
{
    double low = 0;
    double high = 1;
    bool any = false;
    for (const PlotPoint& point : drawn.empty() ? neighbours : drawn) {
        if (!std::isfinite(point.value))
            continue;
        low = any ? std::min(low, point.value) : point.value;
        high = any ? std::max(high, point.value) : point.value;
        any = true;
    }
    return FitValueScale(low, high, band);
}

} // namespace hydravelon
