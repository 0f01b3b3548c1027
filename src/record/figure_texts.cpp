// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "figure_texts.h"

#include "conversions.h"

#include <optional>

namespace hydravelon
{

namespace
{

QString WhenText(const QDateTime& time, const QLocale& locale)
{
    if (!time.isValid())
        return QString();
    return locale.toString(time.date(), QLocale::ShortFormat) + u' '
        + time.time().toString(u"HH:mm:ss");
}

std::array<QString, 3> ExtremesTexts(
    const std::optional<Extremes>& extremes, int decimals, const QLocale& locale)
{
    if (!extremes)
        return { QStringLiteral("–"), QStringLiteral("–"), QStringLiteral("–") };
    return { FigureText(extremes->minimum, decimals, locale),
        FigureText(extremes->mean, decimals, locale),
        FigureText(extremes->maximum, decimals, locale) };
}

} // namespace

FigureTexts TextsOfFigures(
    const SessionFigures& figures, double volumeLitres, const QLocale& locale)
{
    FigureTexts texts;
    texts.readings = locale.toString(qulonglong(figures.readings));
    texts.duration = figures.readings == 0 ? QString() : DurationText(figures.Duration());
    texts.start = WhenText(figures.firstTime, locale);
    texts.end = WhenText(figures.lastTime, locale);
    texts.frequency = ExtremesTexts(figures.frequency, 3, locale);
    texts.flow = ExtremesTexts(figures.flow, 5, locale);
    texts.volume = FigureText(volumeLitres, 3, locale);
    return texts;
}

QString FigureText(double value, int decimals, const QLocale& locale)
{
    return locale.toString(RoundToPlaces(value, decimals), 'f', QLocale::FloatingPointShortest);
}

QString FlowUnitText(FlowUnit unit)
{
    switch (unit) {
    case FlowUnit::PerSecond:
        return QStringLiteral("l/s");
    case FlowUnit::PerMinute:
        return QStringLiteral("l/min");
    case FlowUnit::PerHour:
        return QStringLiteral("l/h");
    }
    return {};
}

QString FlowTitle(FlowUnit unit)
{
    return u"Průtok (" + FlowUnitText(unit) + u')';
}

} // namespace hydravelon
