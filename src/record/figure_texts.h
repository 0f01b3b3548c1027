// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// What the record window's figures say, apart from any widget: each figure of a session as the
// text it is shown as, in the Czech forms of the texts around it (czech_forms.h) whatever the
// desktop's locale, and the names of the flow's units.

#include "flow_unit.h"
#include "session_figures.h"

#include <QLocale>
#include <QString>
#include <array>

namespace hydravelon
{

// The figures of a session as they are shown. A session without readings shows 0 readings,
// no duration, start or end, and "–" for each minimum, mean and maximum.
struct FigureTexts {
    QString readings;
    QString duration; // to the nearest second
    QString start; // the short Czech date and the time of day to the second
    QString end;
    std::array<QString, 3> frequency; // minimum, mean and maximum, to 3 decimals
    std::array<QString, 3> flow; // to 5 decimals, the places of the flow's read-out
    QString volume; // litres, to 3 decimals
    bool operator==(const FigureTexts&) const = default;
};

// `volumeLitres` is the session's volume in the flow unit chosen (MeasurementRecord's
// VolumeLitres()).
FigureTexts TextsOfFigures(const SessionFigures& figures, double volumeLitres);

// A number rounded to `decimals` places and written in the shortest form that reads back as
// it, in `locale`: 44,918 rather than 44,918000.
QString FigureText(double value, int decimals, const QLocale& locale);

// The flow units offered, in the order offered.
inline constexpr std::array<FlowUnit, 3> kFlowUnits { FlowUnit::PerSecond, FlowUnit::PerMinute,
    FlowUnit::PerHour };

// "l/s", "l/min", "l/h".
QString FlowUnitText(FlowUnit unit);

// The flow's name with its unit, as the curve, its axis and its figures are titled:
// "Průtok (l/min)".
QString FlowTitle(FlowUnit unit);

} // namespace hydravelon
