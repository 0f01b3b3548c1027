// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "record_chart_view.h"

#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>

namespace hydravelon
{

RecordChartView::RecordChartView(QChart* chart, QWidget* parent)
    : QChartView(chart, parent)
{
    // A left drag marks a horizontal stretch only, so its zoom changes the time axis and leaves
    // the value axes alone.
    setRubberBand(QChartView::HorizontalRubberBand);
}

void RecordChartView::wheelEvent(QWheelEvent* event)
{
    const auto axes = chart()->axes(Qt::Horizontal);
    auto* time = axes.isEmpty() ? nullptr : qobject_cast<QValueAxis*>(axes.first());
    const QRectF area = chart()->plotArea();
    // A wheel turned only sideways, or a plot area without width, is passed on; the check also
    // keeps the division below from a zero width.
    if (!time || event->angleDelta().y() == 0 || area.width() <= 0) {
        event->ignore();
        return;
    }
    // The pointer's place across the plot area: in an area 400 pixels wide from x 50, a pointer at
    // 150 gives 0.25, and one outside it is held to 0 or 1.
    const double share = std::clamp((event->position().x() - area.left()) / area.width(), 0.0, 1.0);
    const TimeRange zoomed
        = ZoomTimeRange({ time->min(), time->max() }, share, event->angleDelta().y(), m_widest);
    time->setRange(zoomed.from, zoomed.to);
    event->accept();
}

void RecordChartView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_panning = true;
        // Each move scrolls by the distance since the last, so the start point is kept.
        m_lastPan = event->position();
        event->accept();
        return;
    }
    QChartView::mousePressEvent(event);
}

void RecordChartView::mouseMoveEvent(QMouseEvent* event)
{
    if (m_panning) {
        const double dx = event->position().x() - m_lastPan.x();
        m_lastPan = event->position();
        // Dragging 10 pixels right scrolls by -10, bringing earlier times in, so the curves follow
        // the pointer.
        chart()->scroll(-dx, 0);
        event->accept();
        return;
    }
    QChartView::mouseMoveEvent(event);
}

void RecordChartView::mouseReleaseEvent(QMouseEvent* event)
{
    // The view's own right click would zoom out both axes; here the right button pans.
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton) {
        m_panning = false;
        event->accept();
        return;
    }
    QChartView::mouseReleaseEvent(event);
}

} // namespace hydravelon
