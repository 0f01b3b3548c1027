// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The arithmetic of the plot's time axis, apart from any widget: where its labels go and how
// they are written, and how far the wheel zooms.

#include <QList>
#include <QString>
#include <QtGlobal>

namespace hydravelon
{

// A stretch of the time axis, in milliseconds since the epoch.
struct TimeRange {
    double from = 0;
    double to = 0;
    double Width() const { return to - from; }
    bool operator==(const TimeRange&) const = default;
};

struct TimeLabel {
    double at = 0; // milliseconds since the epoch
    QString text;
    bool operator==(const TimeLabel&) const = default;
};

// The labels of an axis `pixels` wide stand at least this far apart.
inline constexpr double kTimeLabelPixels = 110;

// How many labels an axis `pixels` wide has room for: a label every kTimeLabelPixels, at least
// two.
int MostTimeLabels(double pixels);

// The time between two labels: the smallest round step of the local clock (a tenth of a second
// up to a day, then whole days) that puts at most MostTimeLabels(pixels) labels on `span`
// milliseconds, and how a label at that step is written (a QDateTime format).
struct TimeStep {
    qint64 milliseconds = 0;
    QString format;
};
TimeStep TimeLabelStep(double span, double pixels);

// The labels of `range` on an axis `pixels` wide, at round times of the local clock, never more
// than MostTimeLabels(pixels) + 1 however long the range. None for a range that is empty,
// reversed or not on the calendar.
QList<TimeLabel> TimeLabels(TimeRange range, double pixels);

// The narrowest span the wheel zooms in to, in milliseconds: ten readings a second still stand
// apart.
inline constexpr double kNarrowestTimeSpan = 100;

// The widest span the wheel zooms out to for a session `session` milliseconds long: the session
// and a half of it again, so the whole of it fits with room around it wherever the pointer is,
// and at least a minute.
double WidestTimeSpan(double session);

// How a turn of the wheel by `angleDelta` (in eighths of a degree, as Qt gives it; a notch is
// 120) scales the span shown: each notch away from the user zooms in to 0.8 of it, each towards
// zooms out by 1.25, and a touchpad's small steps by as much less.
double WheelZoomFactor(int angleDelta);

// The range after a turn of the wheel by `angleDelta` with the pointer at `share` (0 to 1) of
// the axis's width: the time under the pointer stays where it is. Zooming in stops at
// kNarrowestTimeSpan; zooming out stops at `widest`, or at the span shown when that is wider.
TimeRange ZoomTimeRange(TimeRange shown, double share, int angleDelta, double widest);

} // namespace hydravelon
