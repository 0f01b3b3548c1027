// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "record_window.h"

#include "calibration_window.h"
#include "conversions.h"
#include "decimation.h"
#include "measurement_record.h"
#include "record_chart_view.h"
#include "time_axis.h"
#include "value_axis.h"
#include "window_placement.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSvgGenerator>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace hydravelon
{

namespace
{

using std::chrono::hours;
using std::chrono::minutes;

// The spans the plot offers; an empty length is the whole session.
struct SpanChoice {
    const char16_t* label;
    std::optional<MonotonicTime> length;
};
const std::array<SpanChoice, 4> kSpans { { { u"1 min", minutes(1) }, { u"10 min", minutes(10) },
    { u"1 h", hours(1) }, { u"Celé měření", std::nullopt } } };

struct UnitChoice {
    const char16_t* label;
    FlowUnit unit;
};
const std::array<UnitChoice, 3> kUnits { { { u"l/s", FlowUnit::PerSecond },
    { u"l/min", FlowUnit::PerMinute }, { u"l/h", FlowUnit::PerHour } } };

QString UnitLabel(FlowUnit unit)
{
    for (const UnitChoice& choice : kUnits) {
        if (choice.unit == unit)
            return QString::fromUtf16(choice.label);
    }
    return {};
}

const QColor kFrequencyColor(31, 104, 180);
const QColor kFlowColor(214, 95, 0);

template <typename Widget, typename... Arguments>
Widget* Named(const char* name, Arguments&&... arguments)
{
    auto* widget = new Widget(std::forward<Arguments>(arguments)...);
    widget->setObjectName(QLatin1StringView(name));
    return widget;
}

// The value axis puts what is drawn into its band, ticked on round numbers, in a notation
// that fits beside the plot.
void FitAxis(QValueAxis& axis, const QList<QPointF>& points, Band band)
{
    double low = 0;
    double high = 1;
    bool any = false;
    for (const QPointF& point : points) {
        if (!std::isfinite(point.y()))
            continue;
        low = any ? std::min(low, point.y()) : point.y();
        high = any ? std::max(high, point.y()) : point.y();
        any = true;
    }
    const ValueScale scale = FitValueScale(low, high, band);
    axis.setTickType(QValueAxis::TicksDynamic);
    axis.setTickAnchor(0);
    axis.setTickInterval(scale.step);
    axis.setRange(scale.minimum, scale.maximum);
    axis.setLabelFormat(scale.LabelFormat());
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

// Makes a line of `points` that breaks before each of `breaks` out of `first` and as many of
// `more` as it needs, which are added to the chart as they are needed and left empty after.
// A stretch of a single reading shows as a dot.
void ShowStretches(QChart& chart, QLineSeries& first, std::vector<QLineSeries*>& more,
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
                chart.addSeries(series);
                for (QAbstractAxis* axis : first.attachedAxes())
                    series->attachAxis(axis);
                for (QLegendMarker* marker : chart.legend()->markers(series))
                    marker->setVisible(false);
                more.push_back(series);
            }
            series = more[stretch - 1];
        }
        series->replace(points.mid(qsizetype(begin), qsizetype(end - begin)));
        series->setMarkerSize(4);
        series->setPointsVisible(end - begin == 1);
        begin = end;
    }
    for (std::size_t unused = breaks.size(); unused < more.size(); ++unused) {
        if (more[unused]->count() > 0)
            more[unused]->clear();
    }
}

} // namespace

RecordWindow::RecordWindow(MeasurementRecord& record, const QLocale& locale)
    : m_record(record)
    , m_locale(locale)
{
    setObjectName(QStringLiteral("RecordWindow"));
    setWindowTitle(QStringLiteral("Průběh měření"));
    setLocale(locale);
    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setSingleShot(true);
    BuildChart();
    BuildControls();
    resize(900, 680);

    connect(m_redrawTimer, &QTimer::timeout, this, [this] {
        if (m_outOfDate)
            Redraw();
    });

    connect(&m_record, &MeasurementRecord::readingAdded, this, &RecordWindow::MarkOutOfDate);
    connect(&m_record, &MeasurementRecord::sessionChanged, this, [this] {
        // A new session is followed from its first reading.
        if (m_record.Readings().Empty())
            m_following = true;
        const int unit = m_unit->findData(int(m_record.Unit()));
        m_unit->setCurrentIndex(unit);
        MarkOutOfDate();
    });
    connect(&m_record, &MeasurementRecord::recordingChanged, this, &RecordWindow::ShowRecording);
    connect(m_timeAxis, &QCategoryAxis::rangeChanged, this, &RecordWindow::TimeAxisMoved);
    connect(m_chart, &QChart::plotAreaChanged, this, [this](const QRectF& area) {
        if (int(area.width()) != m_drawnColumns)
            MarkOutOfDate();
    });
    connect(m_span, &QComboBox::activated, this, &RecordWindow::FollowNewest);
    connect(m_follow, &QPushButton::clicked, this, &RecordWindow::FollowNewest);
    connect(m_unit, &QComboBox::currentIndexChanged, this, &RecordWindow::UnitChanged);
    connect(m_recordButton, &QPushButton::clicked, this, &RecordWindow::PickRecordingFile);
    connect(m_stopRecording, &QPushButton::clicked, &m_record, &MeasurementRecord::StopRecording);
    connect(m_savePlot, &QPushButton::clicked, this, &RecordWindow::PickPlotFile);
    connect(m_calibrate, &QPushButton::clicked, this, &RecordWindow::OpenCalibrationWindow);
    ShowRecording();
}

RecordWindow::~RecordWindow() = default;

void RecordWindow::BuildChart()
{
    m_chart = new QChart;
    m_chart->setLocalizeNumbers(true);
    m_chart->setLocale(m_locale);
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
        line.axis->setLabelsColor(line.color);
        line.axis->setTitleBrush(line.color);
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

    m_chartView = Named<RecordChartView>("Plot", m_chart);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumSize(480, 280);
}

void RecordWindow::BuildControls()
{
    auto* layout = new QVBoxLayout(this);

    auto* spanRow = new QHBoxLayout;
    m_span = Named<QComboBox>("Span");
    for (const SpanChoice& span : kSpans)
        m_span->addItem(QString::fromUtf16(span.label));
    m_span->setCurrentIndex(int(kSpans.size()) - 1);
    m_follow = Named<QPushButton>("Follow", QStringLiteral("Sledovat nejnovější"));
    m_follow->setEnabled(false);
    spanRow->addWidget(new QLabel(QStringLiteral("Zobrazit:")));
    spanRow->addWidget(m_span);
    spanRow->addWidget(m_follow);
    spanRow->addSpacing(12);
    // It wraps, so the window can be made narrow enough to stand beside the main window.
    auto* hint = new QLabel(QStringLiteral(
        "Kolečko myši mění měřítko času, tažení levým tlačítkem vybere úsek, pravým posouvá."));
    hint->setWordWrap(true);
    spanRow->addWidget(hint, 1);
    layout->addLayout(spanRow);
    layout->addWidget(m_chartView, 1);

    auto* figures = new QGridLayout;
    const auto value = [](const char* name) {
        auto* label = Named<QLabel>(name);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        return label;
    };
    m_readings = value("Readings");
    m_duration = value("Duration");
    m_start = value("Start");
    m_end = value("End");
    figures->addWidget(new QLabel(QStringLiteral("Počet odečtů:")), 0, 0);
    figures->addWidget(m_readings, 0, 1);
    figures->addWidget(new QLabel(QStringLiteral("Doba měření:")), 0, 3);
    figures->addWidget(m_duration, 0, 4);
    figures->addWidget(new QLabel(QStringLiteral("Začátek:")), 1, 0);
    figures->addWidget(m_start, 1, 1);
    figures->addWidget(new QLabel(QStringLiteral("Konec:")), 1, 3);
    figures->addWidget(m_end, 1, 4);

    const char* const headings[] = { "minimum", "průměr", "maximum" };
    const char* const frequencyNames[]
        = { "FrequencyMinimum", "FrequencyMean", "FrequencyMaximum" };
    const char* const flowNames[] = { "FlowMinimum", "FlowMean", "FlowMaximum" };
    auto* frequencyTitle = new QLabel(QStringLiteral("Frekvence (Hz):"));
    m_flowTitle = Named<QLabel>("FlowTitle");
    figures->addWidget(frequencyTitle, 3, 0);
    figures->addWidget(m_flowTitle, 4, 0);
    for (int i = 0; i < 3; ++i) {
        auto* heading = new QLabel(QString::fromUtf8(headings[i]));
        heading->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        figures->addWidget(heading, 2, 1 + i);
        m_frequencyFigures[i] = value(frequencyNames[i]);
        m_flowFigures[i] = value(flowNames[i]);
        figures->addWidget(m_frequencyFigures[i], 3, 1 + i);
        figures->addWidget(m_flowFigures[i], 4, 1 + i);
    }
    m_volume = value("Volume");
    QFont bold = m_volume->font();
    bold.setBold(true);
    m_volume->setFont(bold);
    auto* volumeTitle = new QLabel(QStringLiteral("Objem (l):"));
    volumeTitle->setFont(bold);
    figures->addWidget(volumeTitle, 5, 0);
    figures->addWidget(m_volume, 5, 1);
    m_unit = Named<QComboBox>("FlowUnit");
    for (const UnitChoice& unit : kUnits)
        m_unit->addItem(QString::fromUtf16(unit.label), int(unit.unit));
    m_unit->setCurrentIndex(m_unit->findData(int(m_record.Unit())));
    figures->addWidget(new QLabel(QStringLiteral("Průtok je v:")), 5, 3);
    figures->addWidget(m_unit, 5, 4);
    figures->setColumnStretch(5, 1);
    figures->setColumnMinimumWidth(2, 90);
    layout->addLayout(figures);

    auto* buttons = new QHBoxLayout;
    m_recordButton = Named<QPushButton>("Record", QStringLiteral("Nahrávat do CSV…"));
    m_stopRecording = Named<QPushButton>("StopRecording", QStringLiteral("Zastavit nahrávání"));
    m_savePlot = Named<QPushButton>("SavePlot", QStringLiteral("Uložit graf…"));
    m_calibrate = Named<QPushButton>("Calibrate", QStringLiteral("Kalibrace…"));
    m_calibrate->setToolTip(QStringLiteral("Najde konstantu průtokoměru ze známého objemu."));
    buttons->addWidget(m_recordButton);
    buttons->addWidget(m_stopRecording);
    buttons->addStretch();
    buttons->addWidget(m_calibrate);
    buttons->addWidget(m_savePlot);
    layout->addLayout(buttons);

    m_recordingStatus = Named<QLabel>("RecordingStatus");
    m_recordingStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_problem = Named<QLabel>("Problem");
    m_problem->setStyleSheet(QStringLiteral("QLabel { color: #c00000; font-weight: bold; }"));
    m_problem->setWordWrap(true);
    m_problem->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_recordingStatus);
    layout->addWidget(m_problem);
    UnitChanged();
}

bool RecordWindow::RecordTo(const QString& path)
{
    return m_record.StartRecording(path, m_locale);
}

bool RecordWindow::SavePlot(const QString& path)
{
    bool saved = false;
    if (QFileInfo(path).suffix().compare(u"svg", Qt::CaseInsensitive) == 0) {
        QSvgGenerator picture;
        picture.setFileName(path);
        picture.setSize(m_chartView->size());
        picture.setViewBox(m_chartView->rect());
        picture.setTitle(windowTitle());
        QPainter painter;
        if (painter.begin(&picture)) {
            m_chartView->render(&painter);
            saved = painter.end();
        }
    } else {
        saved = m_chartView->grab().save(path, "PNG");
    }
    m_plotFailure
        = saved ? QString() : u"Graf se nepodařilo uložit do " + QDir::toNativeSeparators(path);
    ShowRecording();
    return saved;
}

void RecordWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    Redraw();
}

void RecordWindow::MarkOutOfDate()
{
    m_outOfDate = true;
    if (m_redrawTimer->isActive())
        return;
    // A reading after a quiet spell is drawn as soon as the event loop is free; those that
    // follow wait until an interval has passed since the last redraw, so readings that come
    // fast cost one redraw an interval.
    const qint64 sinceLast
        = m_lastRedraw.isValid() ? m_lastRedraw.elapsed() : kRedrawInterval.count();
    m_redrawTimer->start(int(std::max<qint64>(0, kRedrawInterval.count() - sinceLast)));
}

void RecordWindow::Redraw()
{
    // A hidden window draws nothing; showing it again redraws.
    if (!isVisible())
        return;
    m_outOfDate = false;
    m_lastRedraw.start();
    ShowFigures();
    ShowPlot();
}

QString RecordWindow::Number(double value, int decimals) const
{
    return m_locale.toString(RoundToPlaces(value, decimals), 'f', QLocale::FloatingPointShortest);
}

void RecordWindow::ShowFigures()
{
    const SessionFigures& figures = m_record.Figures();
    m_readings->setText(m_locale.toString(qulonglong(figures.readings)));
    m_duration->setText(figures.readings == 0 ? QString() : DurationText(figures.Duration()));
    const auto when = [this](const QDateTime& time) -> QString {
        if (!time.isValid())
            return QString();
        return m_locale.toString(time.date(), QLocale::ShortFormat) + u' '
            + time.time().toString(u"HH:mm:ss");
    };
    m_start->setText(when(figures.firstTime));
    m_end->setText(when(figures.lastTime));

    const auto show
        = [this](QLabel* const(&labels)[3], const std::optional<Extremes>& extremes, int decimals) {
              const double values[] = { extremes ? extremes->minimum : 0,
                  extremes ? extremes->mean : 0, extremes ? extremes->maximum : 0 };
              for (int i = 0; i < 3; ++i)
                  labels[i]->setText(extremes ? Number(values[i], decimals) : QStringLiteral("–"));
          };
    show(m_frequencyFigures, figures.frequency, 3);
    show(m_flowFigures, figures.flow, 5);
    m_volume->setText(Number(m_record.VolumeLitres(), 3));
}

void RecordWindow::ShowPlot()
{
    const ReadingColumns& readings = m_record.Readings();
    m_drawnColumns = int(m_chart->plotArea().width());
    if (readings.Empty()) {
        ShowStretches(*m_chart, *m_frequencySeries, m_frequencyStretches, {}, {});
        ShowStretches(*m_chart, *m_flowSeries, m_flowStretches, {}, {});
        FitAxis(*m_frequencyAxis, {}, Band::Upper);
        FitAxis(*m_flowAxis, {}, Band::Lower);
        ShowEmptyTimeAxis();
        ShadeCalibration({});
        return;
    }
    m_timeAxis->setVisible(true);
    // The plot's time axis is the clock of the day in milliseconds since the epoch, which the
    // monotonic times are laid on from the session's first reading. Converting a local time is
    // costly, so it is done once here rather than for every point.
    const SessionFigures& figures = m_record.Figures();
    const double startMilliseconds = double(figures.firstTime.toMSecsSinceEpoch());
    const auto wallMilliseconds = [&](MonotonicTime time) {
        return startMilliseconds
            + std::chrono::duration<double, std::milli>(time - figures.firstMonotonic).count();
    };
    const auto monotonicAt = [&](double milliseconds) {
        return figures.firstMonotonic
            + std::chrono::duration_cast<MonotonicTime>(
                std::chrono::duration<double, std::milli>(milliseconds - startMilliseconds));
    };
    MonotonicTime from;
    MonotonicTime to;
    if (m_following) {
        const MonotonicTime first = readings.TimeAt(0);
        const MonotonicTime last = readings.TimeAt(readings.Size() - 1);
        const auto length = kSpans[std::size_t(m_span->currentIndex())].length;
        // A span fills from the session's start, then moves along with the newest reading.
        const MonotonicTime width
            = length.value_or(std::max<MonotonicTime>(last - first, std::chrono::seconds(1)));
        to = std::max(last, first + width);
        from = to - width;
    } else {
        from = monotonicAt(m_timeAxis->min());
        to = monotonicAt(m_timeAxis->max());
    }
    m_movingTimeAxis = true;
    if (m_following)
        m_timeAxis->setRange(wallMilliseconds(from), wallMilliseconds(to));
    LabelTimeAxis(*m_timeAxis, m_chart->plotArea().width());
    m_movingTimeAxis = false;
    m_chartView->SetWidestTimeSpan(WidestTimeSpan(
        std::chrono::duration<double, std::milli>(figures.lastMonotonic - figures.firstMonotonic)
            .count()));

    // The line runs on to the plot's edges, and where nothing is drawn the value axes keep
    // the level of the readings on either side.
    const DecimatedView view = DecimateToEdges(readings, from, to, std::max(1, m_drawnColumns));
    const auto points = [&](const std::vector<PlotPoint>& plotted) {
        QList<QPointF> list;
        list.reserve(qsizetype(plotted.size()));
        for (const PlotPoint& point : plotted)
            list.append({ wallMilliseconds(point.time), point.value });
        return list;
    };
    const QList<QPointF> frequency = points(view.frequency);
    const QList<QPointF> flow = points(view.flow);
    ShowStretches(*m_chart, *m_frequencySeries, m_frequencyStretches, frequency,
        WidestBreaks(view.frequency, view.frequencyBreaks, kMostStretches));
    ShowStretches(*m_chart, *m_flowSeries, m_flowStretches, flow,
        WidestBreaks(view.flow, view.flowBreaks, kMostStretches));
    FitAxis(*m_frequencyAxis, frequency.isEmpty() ? points(view.frequencyNeighbours) : frequency,
        Band::Upper);
    FitAxis(*m_flowAxis, flow.isEmpty() ? points(view.flowNeighbours) : flow, Band::Lower);
    ShadeCalibration(wallMilliseconds);
}

void RecordWindow::ShowEmptyTimeAxis()
{
    // An axis without a range has nowhere to put its title, which the chart then draws at its
    // top left corner: without readings there is no time to show.
    m_movingTimeAxis = true;
    for (const QString& label : m_timeAxis->categoriesLabels())
        m_timeAxis->remove(label);
    m_timeAxis->setVisible(false);
    m_movingTimeAxis = false;
}

void RecordWindow::ShadeCalibration(const std::function<double(MonotonicTime)>& wallMilliseconds)
{
    const auto stretch = m_calibration && m_calibration->isVisible() && wallMilliseconds
        ? m_calibration->CountedStretch()
        : std::nullopt;
    m_calibrationShade->setVisible(stretch.has_value());
    // The calibration window beside the plot tells what the shade is; the legend names the
    // curves only.
    for (QLegendMarker* marker : m_chart->legend()->markers(m_calibrationShade))
        marker->setVisible(false);
    if (!stretch)
        return;
    const double from = wallMilliseconds(stretch->first);
    const double to = wallMilliseconds(stretch->second);
    const double bottom = m_frequencyAxis->min();
    const double top = m_frequencyAxis->max();
    m_calibrationShade->upperSeries()->replace({ { from, top }, { to, top } });
    m_calibrationShade->lowerSeries()->replace({ { from, bottom }, { to, bottom } });
}

void RecordWindow::LinkMainWindow(
    const QWidget* mainWindow, std::function<void(const QString&)> typeConstant)
{
    m_mainWindow = mainWindow;
    m_typeConstant = std::move(typeConstant);
    if (m_calibration)
        m_calibration->SetConstantTyper(m_typeConstant);
}

void RecordWindow::OpenCalibrationWindow()
{
    if (!m_calibration) {
        m_calibration = std::make_unique<CalibrationWindow>(m_record, m_locale);
        // The main window alone decides when the program ends.
        m_calibration->setAttribute(Qt::WA_QuitOnClose, false);
        m_calibration->SetConstantTyper(m_typeConstant);
        connect(m_calibration.get(), &CalibrationWindow::stretchChanged, this,
            &RecordWindow::MarkOutOfDate);
    }
    if (!m_calibration->isVisible()) {
        // Beside this window, clear of the main window's controls.
        QList<QRect> avoid;
        if (m_mainWindow)
            avoid << m_mainWindow->frameGeometry();
        avoid << frameGeometry();
        const QRect place = PlaceWindow(screen()->availableGeometry(), avoid,
            m_calibration->sizeHint(), m_calibration->minimumSizeHint());
        m_calibration->move(place.topLeft());
        m_calibration->resize(place.size());
    }
    m_calibration->show();
    m_calibration->raise();
    m_calibration->activateWindow();
}

void RecordWindow::closeEvent(QCloseEvent* event)
{
    if (m_calibration)
        m_calibration->close();
    QWidget::closeEvent(event);
}

void RecordWindow::ShowRecording()
{
    const bool recording = m_record.IsRecording();
    m_recordingStatus->setText(recording
            ? u"Nahrává se do " + QDir::toNativeSeparators(m_record.RecordingPath())
            : QStringLiteral("Nenahrává se"));
    m_stopRecording->setEnabled(recording);
    // The recording's volume column counts in the unit it started with.
    m_unit->setEnabled(!recording);
    m_unit->setToolTip(recording ? QStringLiteral(
                           "Jednotku průtoku nelze během nahrávání do CSV změnit: sloupec volume_L "
                           "by uprostřed souboru změnil význam. Nejprve nahrávání zastavte.")
                                 : QString());
    QStringList problems;
    for (const QString& problem : { m_record.RecordingFailure(), m_plotFailure }) {
        if (!problem.isEmpty())
            problems << problem;
    }
    m_problem->setText(problems.join(u'\n'));
    m_problem->setVisible(!problems.isEmpty());
}

void RecordWindow::FollowNewest()
{
    m_following = true;
    m_follow->setEnabled(false);
    Redraw();
}

void RecordWindow::TimeAxisMoved()
{
    if (m_movingTimeAxis)
        return;
    // The user zoomed or panned: the plot stays there until asked to follow again, and shows
    // the readings of the new stretch at once.
    m_following = false;
    m_follow->setEnabled(true);
    Redraw();
}

void RecordWindow::UnitChanged()
{
    const auto unit = FlowUnit(m_unit->currentData().toInt());
    m_record.SetFlowUnit(unit);
    const QString title = u"Průtok (" + UnitLabel(unit) + u')';
    m_flowSeries->setName(title);
    m_flowAxis->setTitleText(title);
    m_flowTitle->setText(title + u':');
    MarkOutOfDate();
}

void RecordWindow::PickRecordingFile()
{
    QString path
        = QFileDialog::getSaveFileName(this, QStringLiteral("Nahrávat do CSV"), QDir::currentPath(),
            QStringLiteral("CSV (*.csv)"), nullptr, QFileDialog::DontConfirmOverwrite);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += u".csv";
    RecordTo(path);
}

void RecordWindow::PickPlotFile()
{
    QString filter;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Uložit graf"),
        QDir::currentPath(), QStringLiteral("Obrázek PNG (*.png);;Obrázek SVG (*.svg)"), &filter);
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += filter.contains(u"svg") ? u".svg" : u".png";
    SavePlot(path);
}

} // namespace hydravelon
