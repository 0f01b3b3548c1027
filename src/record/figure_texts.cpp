// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "figure_texts.h"

#include "conversions.h"
#include "czech_forms.h"

#include <optional>

namespace hydravelon
{

namespace
{

QString WhenText(const QDateTime& time)
{
    // An invalid time gives an empty text rather than a date and a time of day.
    if (!time.isValid())
        return QString();
    // HH gives the hour from 00 to 23 in two digits, so five past nine in the morning reads
    // 09:05:07.
    return CzechDate(time.date()) + u' ' + time.time().toString(u"HH:mm:ss");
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

FigureTexts TextsOfFigures(const SessionFigures& figures, double volumeLitres)
{
    const QLocale& locale = CzechLocale();
    FigureTexts texts;
    texts.readings = CzechCount(qulonglong(figures.readings));
    // With no readings the duration stays empty, so DurationText() is not asked for a zero span.
    texts.duration = figures.readings == 0 ? QString() : DurationText(figures.Duration());
    texts.start = WhenText(figures.firstTime);
    texts.end = WhenText(figures.lastTime);
    texts.frequency = ExtremesTexts(figures.frequency, 3, locale);
    texts.flow = ExtremesTexts(figures.flow, 5, locale);
    texts.volume = FigureText(volumeLitres, 3, locale);
    return texts;
}

QString FigureText(double value, int decimals, const QLocale& locale)
{
    // Rounding first and then asking for the shortest digits drops trailing zeros: 44.9180004 at 3
    // places becomes 44.918, written 44,918 in the Czech locale rather than 44,918000.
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
    // Reached only for a value outside the three enumerators, which gives an empty text.
    return {};
}

QString FlowTitle(FlowUnit unit)
{
    return u"Průtok (" + FlowUnitText(unit) + u')';
}

} // namespace hydravelon
