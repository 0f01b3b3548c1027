// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "record_plot.h"

#include "decimation.h"
#include "plot_time.h"
#include "value_axis.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QValueAxis>

namespace hydravelon
{

namespace
{

const QColor kFrequencyColor(31, 104, 180);
const QColor kFlowColor(214, 95, 0);
// A stretch of a single reading shows as a dot of this size.
constexpr qreal kDotSize = 4;

// The value axis puts what is drawn into its band, ticked on round numbers, in a notation
// that fits beside the plot. Only what differs is set: the axis lays the whole chart out anew
// on each change, its label format even when it is the same, and the scale seldom changes
// from one redraw to the next.
void FitAxis(QValueAxis& axis, const ValueScale& scale)
{
    if (axis.tickInterval() != scale.step)
        axis.setTickInterval(scale.step);
    if (axis.min() != scale.minimum || axis.max() != scale.maximum)
        axis.setRange(scale.minimum, scale.maximum);
    const QString format = scale.LabelFormat();
    if (axis.labelFormat() != format)
        axis.setLabelFormat(format);
}

// Labels the time axis (milliseconds since the epoch) at round times of the local clock, as
// many as fit into `width` pixels. QDateTimeAxis can only divide its range evenly, which puts
// labels at times such as 14:05:09.
void LabelTimeAxis(QCategoryAxis& axis, double width)
{
    const QList<TimeLabel> labels = TimeLabels({ axis.min(), axis.max() }, width);
    const QStringList shown = axis.categoriesLabels();
    bool same = shown.size() == labels.size();
    for (qsizetype i = 0; same && i < labels.size(); ++i)
        same = shown[i] == labels[i].text && axis.endValue(shown[i]) == labels[i].at;
    if (same)
        return;
    for (const QString& label : shown)
        axis.remove(label);
    axis.setStartValue(axis.min());
    for (const TimeLabel& label : labels)
        axis.append(label.text, label.at);
}

} // namespace

RecordPlot::RecordPlot(const QLocale& locale, QWidget* parent)
    : RecordChartView(new QChart, parent)
    , m_chart(chart())
{
    setObjectName(QStringLiteral("Plot"));
    m_chart->setLocalizeNumbers(true);
    m_chart->setLocale(locale);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));

    m_timeAxis = new QCategoryAxis;
    m_timeAxis->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
    m_timeAxis->setTitleText(QStringLiteral("Čas"));
    m_frequencyAxis = new QValueAxis;
    m_frequencyAxis->setTitleText(QStringLiteral("Frekvence (Hz)"));
    m_flowAxis = new QValueAxis;
    m_chart->addAxis(m_timeAxis, Qt::AlignBottom);
    m_chart->addAxis(m_frequencyAxis, Qt::AlignLeft);
    m_chart->addAxis(m_flowAxis, Qt::AlignRight);

    m_frequencySeries = new QLineSeries;
    m_frequencySeries->setName(QStringLiteral("Frekvence (Hz)"));
    m_flowSeries = new QLineSeries;
    const struct {
        QLineSeries* series;
        QValueAxis* axis;
        QColor color;
    } lines[] = { { m_frequencySeries, m_frequencyAxis, kFrequencyColor },
        { m_flowSeries, m_flowAxis, kFlowColor } };
    for (const auto& line : lines) {
        m_chart->addSeries(line.series);
        line.series->attachAxis(m_timeAxis);
        line.series->attachAxis(line.axis);
        // A line of one pixel is drawn on the raster engine's fast path; a wider one goes
        // through its stroker, which cost the plot most of its time.
        line.series->setPen(QPen(line.color, 1));
        line.series->setMarkerSize(kDotSize);
        line.axis->setLabelsColor(line.color);
        line.axis->setTitleBrush(line.color);
    }
    for (QValueAxis* axis : { m_frequencyAxis, m_flowAxis }) {
        axis->setTickType(QValueAxis::TicksDynamic);
        axis->setTickAnchor(0);
    }
    // One grid is enough; the flow's would cross it at other heights.
    m_flowAxis->setGridLineVisible(false);

    // The calibration run's stretch, from the bottom to the top of the plot.
    auto* shadeTop = new QLineSeries;
    auto* shadeBottom = new QLineSeries;
    m_calibrationShade = new QAreaSeries(shadeTop, shadeBottom);
    shadeTop->setParent(m_calibrationShade);
    shadeBottom->setParent(m_calibrationShade);
    m_calibrationShade->setName(QStringLiteral("Kalibrace"));
    m_calibrationShade->setBrush(QColor(40, 160, 70, 45));
    m_calibrationShade->setPen(Qt::NoPen);
    m_chart->addSeries(m_calibrationShade);
    m_calibrationShade->attachAxis(m_timeAxis);
    m_calibrationShade->attachAxis(m_frequencyAxis);
    m_calibrationShade->setVisible(false);

    setRenderHint(QPainter::Antialiasing);
    setMinimumSize(480, 280);

    connect(m_timeAxis, &QCategoryAxis::rangeChanged, this, [this] {
        if (!m_movingTimeAxis)
            Q_EMIT timeAxisMoved();
    });
    connect(m_chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        if (int(area.width()) != m_drawnColumns)
            Q_EMIT columnsChanged();
    });
}

void RecordPlot::SetFlowTitle(const QString& title)
{
    m_flowSeries->setName(title);
    m_flowAxis->setTitleText(title);
}

int RecordPlot::BeginDrawing()
{
    m_drawnColumns = int(m_chart->plotArea().width());
    return m_drawnColumns;
}

void RecordPlot::ShowEmpty()
{
    ShowStretches(*m_frequencySeries, m_frequencyStretches, {}, {});
    ShowStretches(*m_flowSeries, m_flowStretches, {}, {});
    FitAxis(*m_frequencyAxis, FitValueScale({}, {}, Band::Upper));
    FitAxis(*m_flowAxis, FitValueScale({}, {}, Band::Lower));
    // An axis without a range has nowhere to put its title, which the chart then draws at its
    // top left corner: without readings there is no time to show.
    m_movingTimeAxis = true;
    for (const QString& label : m_timeAxis->categoriesLabels())
        m_timeAxis->remove(label);
    m_timeAxis->setVisible(false);
    m_movingTimeAxis = false;
    Shade(std::nullopt);
}

void RecordPlot::ShowTime(std::optional<TimeRange> range, double widest)
{
    m_timeAxis->setVisible(true);
    m_movingTimeAxis = true;
    if (range)
        m_timeAxis->setRange(range->from, range->to);
    LabelTimeAxis(*m_timeAxis, m_chart->plotArea().width());
    m_movingTimeAxis = false;
    SetWidestTimeSpan(widest);
}

bool RecordPlot::EndDrawing()
{
    m_chart->layout()->activate();
    // The legend has a layout of its own, which the chart's may have changed.
    m_chart->legend()->layout()->activate();
    return int(m_chart->plotArea().width()) != m_drawnColumns;
}

TimeRange RecordPlot::ShownTime() const
{
    return { m_timeAxis->min(), m_timeAxis->max() };
}

void RecordPlot::ShowCurves(const DecimatedView& view, const SessionClock& clock)
{
    const auto points = [&](const std::vector<PlotPoint>& plotted) {
        QList<QPointF> list;
        list.reserve(qsizetype(plotted.size()));
        for (const PlotPoint& point : plotted)
            list.append({ clock.WallMilliseconds(point.time), point.value });
        return list;
    };
    ShowStretches(*m_frequencySeries, m_frequencyStretches, points(view.frequency),
        WidestBreaks(view.frequency, view.frequencyBreaks, kMostStretches));
    ShowStretches(*m_flowSeries, m_flowStretches, points(view.flow),
        WidestBreaks(view.flow, view.flowBreaks, kMostStretches));
    FitAxis(*m_frequencyAxis, FitValueScale(view.frequency, view.frequencyNeighbours, Band::Upper));
    FitAxis(*m_flowAxis, FitValueScale(view.flow, view.flowNeighbours, Band::Lower));
}

void RecordPlot::Shade(std::optional<TimeRange> stretch)
{
    m_calibrationShade->setVisible(stretch.has_value());
    // The calibration window beside the plot tells what the shade is; the legend names the
    // curves only.
    for (QLegendMarker* marker : m_chart->legend()->markers(m_calibrationShade))
        marker->setVisible(false);
    if (!stretch)
        return;
    const double bottom = m_frequencyAxis->min();
    const double top = m_frequencyAxis->max();
    m_calibrationShade->upperSeries()->replace({ { stretch->from, top }, { stretch->to, top } });
    m_calibrationShade->lowerSeries()->replace(
        { { stretch->from, bottom }, { stretch->to, bottom } });
}

// Makes a line of `points` that breaks before each of `breaks` out of `first` and as many of
// `more` as it needs, which are added to the chart as they are needed and left empty after.
// A stretch of a single reading shows as a dot.
void RecordPlot::ShowStretches(QLineSeries& first, std::vector<QLineSeries*>& more,
    const QList<QPointF>& points, const std::vector<std::size_t>& breaks)
{
    std::size_t begin = 0;
    for (std::size_t stretch = 0; stretch <= breaks.size(); ++stretch) {
        const std::size_t end
            = stretch < breaks.size() ? breaks[stretch] : std::size_t(points.size());
        QLineSeries* series = &first;
        if (stretch > 0) {
            if (more.size() < stretch) {
                series = new QLineSeries;
                series->setPen(first.pen());
                series->setMarkerSize(kDotSize);
                m_chart->addSeries(series);
                for (QAbstractAxis* axis : first.attachedAxes())
                    series->attachAxis(axis);
                for (QLegendMarker* marker : m_chart->legend()->markers(series))
                    marker->setVisible(false);
                more.push_back(series);
            }
            series = more[stretch - 1];
        }
        series->replace(points.mid(qsizetype(begin), qsizetype(end - begin)));
        series->setPointsVisible(end - begin == 1);
        begin = end;
    }
    for (std::size_t unused = breaks.size(); unused < more.size(); ++unused) {
        if (more[unused]->count() > 0)
            more[unused]->clear();
    }
}

} // namespace hydravelon
