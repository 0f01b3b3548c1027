// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "time_axis.h"

#include <QChartView>
#include <QPointF>

namespace hydravelon
{

// The record window's plot, whose time axis is the first horizontal one, in milliseconds, with
// the ways to move along it that Qt Charts leaves to the view: the wheel zooms in and out around
// the pointer by as much as it turned, out no further than the widest span it is given, a drag with
// the right or the middle button pans, and a drag with the left button zooms into the stretch it
// marks. Only the time axis moves; the value axes follow what is shown.
class RecordChartView : public QChartView
{
    Q_OBJECT
public:
    explicit RecordChartView(QChart* chart, QWidget* parent = nullptr);

    // The widest span in milliseconds the wheel zooms out to (WidestTimeSpan of the session).
    void SetWidestTimeSpan(double milliseconds) { m_widest = milliseconds; }

protected:
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    double m_widest = WidestTimeSpan(0);
    bool m_panning = false;
    QPointF m_lastPan;
};

} // namespace hydravelon
