// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "record_chart_view.h"
#include "time_axis.h"

#include <QLocale>
#include <QString>
#include <cstddef>
#include <optional>
#include <vector>

class QAreaSeries;
class QCategoryAxis;
class QLineSeries;
class QValueAxis;

namespace hydravelon
{

class SessionClock;
struct DecimatedView;

// The record window's plot: the frequency on the left axis and the flow on the right, over the
// clock of the day, each a line that breaks where the readings leave a gap, and the shade of a
// calibration run's stretch. It draws what it is given; which stretch of the session it shows
// is the record window's choice. Its object name is "Plot".
class RecordPlot final : public RecordChartView
{
    Q_OBJECT
public:
    explicit RecordPlot(const QLocale& locale, QWidget* parent = nullptr);

    // The flow's curve and axis are titled with its unit (FlowTitle()).
    void SetFlowTitle(const QString& title);

    // The pixel columns a drawing has, which it remembers: when the plot's width changes from
    // that, it asks for a new drawing (columnsChanged()).
    int BeginDrawing();

    // No readings: no curves, and no time axis, whose title would have nowhere to stand.
    void ShowEmpty();
    // The time axis shows `range`, or where the user put it when there is none, labelled at
    // round times; the wheel zooms out no further than `widest` milliseconds.
    void ShowTime(std::optional<TimeRange> range, double widest);
    // Where the time axis stands, in milliseconds since the epoch.
    TimeRange ShownTime() const;
    // The curves of `view`, laid on the clock of the day by `clock`, and the value axes that fit
    // them.
    void ShowCurves(const DecimatedView& view, const SessionClock& clock);
    // Shades `stretch` (milliseconds since the epoch) over the plot's height, or nothing.
    void Shade(std::optional<TimeRange> stretch);
    // Lays the chart out for what the drawing changed at once, so the changes are painted
    // together, where Qt would lay it out later and paint it twice. Tells whether the plot now
    // has other columns than the drawing was made for (its value axes' labels grew or shrank).
    bool EndDrawing();

Q_SIGNALS:
    // The user zoomed or panned the time axis.
    void timeAxisMoved();
    // The plot's width changed from that of the last drawing.
    void columnsChanged();

private:
    void ShowStretches(QLineSeries& first, std::vector<QLineSeries*>& more,
        const QList<QPointF>& points, const std::vector<std::size_t>& breaks);

    QChart* m_chart = nullptr;
    QCategoryAxis* m_timeAxis = nullptr;
    QValueAxis* m_frequencyAxis = nullptr;
    QValueAxis* m_flowAxis = nullptr;
    QLineSeries* m_frequencySeries = nullptr;
    QLineSeries* m_flowSeries = nullptr;
    // Where a curve breaks, its further stretches are series of their own, made as needed; at
    // most kMostStretches a curve, the narrowest gaps joined beyond that.
    std::vector<QLineSeries*> m_frequencyStretches;
    std::vector<QLineSeries*> m_flowStretches;
    static constexpr std::size_t kMostStretches = 50;
    QAreaSeries* m_calibrationShade = nullptr;
    int m_drawnColumns = 0;
    bool m_movingTimeAxis = false;
};

} // namespace hydravelon
