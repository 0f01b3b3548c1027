// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "record_window.h"

#include "alarm_panel.h"
#include "calibration_window.h"
#include "czech_forms.h"
#include "decimation.h"
#include "figure_texts.h"
#include "figures_panel.h"
#include "measurement_record.h"
#include "named_widget.h"
#include "new_window_place.h"
#include "plot_picture.h"
#include "plot_time.h"
#include "record_plot.h"
#include "recording_window.h"
#include "time_axis.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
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
const QString kTitle = QStringLiteral("Průběh měření");

const std::array<SpanChoice, 4> kSpans { { { u"1 min", minutes(1) }, { u"10 min", minutes(10) },
    { u"1 h", hours(1) }, { u"Celé měření", std::nullopt } } };

} // namespace

RecordWindow::RecordWindow(MeasurementRecord& record, const QLocale& locale, WindowClock clock)
    : m_record(record)
    , m_locale(locale)
    , m_clock(std::move(clock))
{
    setObjectName(QStringLiteral("RecordWindow"));
    setWindowTitle(kTitle);
    setLocale(locale);
    m_redrawTimer = new QTimer(this);
    m_redrawTimer->setObjectName(QStringLiteral("RedrawTimer"));
    m_redrawTimer->setSingleShot(true);
    // A coarse timer may come a little early, and would have to be started again for the rest.
    m_redrawTimer->setTimerType(Qt::PreciseTimer);
    BuildControls();
    resize(900, 680);

    connect(m_redrawTimer, &QTimer::timeout, this, &RecordWindow::RedrawWhenDue);

    connect(&m_record, &MeasurementRecord::readingAdded, this, &RecordWindow::MarkOutOfDate);
    connect(&m_record, &MeasurementRecord::sessionChanged, this, [this] {
        // A new session is followed from its first reading.
        if (m_record.Figures().readings == 0)
            m_following = true;
        m_figures->SetUnit(m_record.Unit());
        MarkOutOfDate();
    });
    connect(&m_record, &MeasurementRecord::recordingChanged, this, &RecordWindow::ShowRecording);
    connect(m_plot, &RecordPlot::timeAxisMoved, this, &RecordWindow::TimeAxisMoved);
    connect(m_plot, &RecordPlot::columnsChanged, this, &RecordWindow::MarkOutOfDate);
    connect(m_span, &QComboBox::activated, this, &RecordWindow::FollowNewest);
    connect(m_follow, &QPushButton::clicked, this, &RecordWindow::FollowNewest);
    connect(m_figures, &FiguresPanel::unitChanged, this, &RecordWindow::UnitChanged);
    connect(m_recordButton, &QPushButton::clicked, this, &RecordWindow::PickRecordingFile);
    connect(m_stopRecording, &QPushButton::clicked, &m_record, &MeasurementRecord::StopRecording);
    connect(m_savePlot, &QPushButton::clicked, this, &RecordWindow::PickPlotFile);
    connect(m_calibrate, &QPushButton::clicked, this, &RecordWindow::OpenCalibrationWindow);
    connect(m_openRecording, &QPushButton::clicked, this, &RecordWindow::PickRecordingToOpen);
    ShowRecording();
}

RecordWindow::~RecordWindow()
{
    for (const QPointer<RecordingWindow>& recording : m_recordings)
        delete recording.data();
}

void RecordWindow::ShowLink(const QString& text)
{
    m_figures->ShowLink(text);
}

void RecordWindow::WatchAlarms(SessionAlarms& alarms)
{
    if (m_alarmPanel)
        return;
    m_alarmPanel = new AlarmPanel(alarms, m_locale);
    m_alarmPanel->SetUnit(m_figures->Unit());
    auto* column = qobject_cast<QVBoxLayout*>(layout());
    column->insertWidget(column->indexOf(m_figures) + 1, m_alarmPanel);
    const auto title
        = [this](bool shown) { setWindowTitle(shown ? QString(u"ALARM – " + kTitle) : kTitle); };
    connect(m_alarmPanel, &AlarmPanel::shownChanged, this, title);
    // The task bar flashes the window until the user turns to it.
    connect(m_alarmPanel, &AlarmPanel::alarmStarted, this, [this] { QApplication::alert(this); });
    title(m_alarmPanel->AlarmShown());
    if (m_alarmPanel->AlarmShown())
        QApplication::alert(this);
}

void RecordWindow::BuildControls()
{
    // Its axes' numbers stand among Czech texts, as the figures do.
    m_plot = new RecordPlot(CzechLocale());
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
    layout->addWidget(m_plot, 1);

    m_figures = new FiguresPanel(m_record.Unit());
    layout->addWidget(m_figures);

    auto* buttons = new QHBoxLayout;
    m_recordButton = Named<QPushButton>("Record", QStringLiteral("Nahrávat do CSV…"));
    m_stopRecording = Named<QPushButton>("StopRecording", QStringLiteral("Zastavit nahrávání"));
    m_savePlot = Named<QPushButton>("SavePlot", QStringLiteral("Uložit graf…"));
    m_calibrate = Named<QPushButton>("Calibrate", QStringLiteral("Kalibrace…"));
    m_calibrate->setToolTip(QStringLiteral("Najde konstantu průtokoměru ze známého objemu."));
    m_openRecording = Named<QPushButton>("OpenRecording", QStringLiteral("Otevřít záznam…"));
    m_openRecording->setToolTip(
        QStringLiteral("Zobrazí dříve nahraný záznam CSV v novém okně, vedle tohoto měření."));
    buttons->addWidget(m_recordButton);
    buttons->addWidget(m_stopRecording);
    buttons->addStretch();
    buttons->addWidget(m_openRecording);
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
    const bool saved = SavePlotPicture(*m_plot, path, kTitle);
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

bool RecordWindow::IsSeen() const
{
    return isVisible() && !isMinimized();
}

void RecordWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && m_outOfDate)
        Redraw();
}

void RecordWindow::MarkOutOfDate()
{
    m_outOfDate = true;
    // A hidden or minimized window draws nothing until it is shown, so nothing need wake it
    // meanwhile.
    if (!IsSeen())
        return;
    // A reading after a quiet spell is drawn as soon as the event loop is free; those that
    // follow wait until an interval has passed since the last redraw, so readings that come
    // fast cost one redraw an interval. One that finds the wait over is drawn at once.
    const std::chrono::milliseconds wait = RedrawWait();
    if (m_redrawTimer->isActive() && wait.count() > 0)
        return;
    m_redrawTimer->start(wait);
}

std::chrono::milliseconds RecordWindow::RedrawWait() const
{
    if (!m_lastRedraw)
        return std::chrono::milliseconds(0);
    const MonotonicTime left = kRedrawInterval - (m_clock() - *m_lastRedraw);
    return std::max(
        std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(left));
}

void RecordWindow::RedrawWhenDue()
{
    if (!m_outOfDate)
        return;
    const std::chrono::milliseconds wait = RedrawWait();
    if (wait.count() > 0)
        m_redrawTimer->start(wait);
    else
        Redraw();
}

void RecordWindow::Redraw()
{
    // A window out of sight draws nothing; showing or restoring it redraws.
    if (!IsSeen())
        return;
    m_lastRedraw = m_clock();
    ShowFigures();
    ShowPlot();
    // Value axes whose labels grew or shrank leave the plot other columns than it was drawn
    // for: it is drawn again at once for the columns it has now.
    if (m_plot->EndDrawing()) {
        ShowPlot();
        m_plot->EndDrawing();
    }
    m_outOfDate = false;
    m_redrawTimer->stop();
}

void RecordWindow::ShowFigures()
{
    m_figures->Show(TextsOfFigures(m_record.Figures(), m_record.VolumeLitres()));
    if (m_alarmPanel)
        m_alarmPanel->ShowFigures();
}

void RecordWindow::ShowPlot()
{
    const ReadingHistory& readings = m_record.Readings();
    const int columns = m_plot->BeginDrawing();
    if (readings.Empty()) {
        m_plot->ShowEmpty();
        return;
    }
    const SessionFigures& figures = m_record.Figures();
    const SessionClock clock(figures);
    const MonotonicSpan shown = m_following
        ? FollowingSpan(readings.TimeAt(0), readings.TimeAt(readings.Size() - 1),
            kSpans[std::size_t(m_span->currentIndex())].length)
        : clock.MonotonicSpanOf(m_plot->ShownTime());
    m_plot->ShowTime(m_following ? std::optional(clock.WallRange(shown)) : std::nullopt,
        WidestTimeSpan(std::chrono::duration<double, std::milli>(figures.Duration()).count()));
    // The line runs on to the plot's edges, and where nothing is drawn the value axes keep
    // the level of the readings on either side.
    m_plot->ShowCurves(
        DecimateToEdges(readings, shown.from, shown.to, std::max(1, columns)), clock);
    ShadeCalibration(clock);
}

void RecordWindow::ShadeCalibration(const SessionClock& clock)
{
    const auto stretch = m_calibration && m_calibration->isVisible()
        ? m_calibration->CountedStretch()
        : std::nullopt;
    m_plot->Shade(stretch ? std::optional(clock.WallRange({ stretch->first, stretch->second }))
                          : std::nullopt);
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
        // Clear of the main window, whose ULOŽIT DATA saves what the calibration found; where
        // the screen has no room clear of both, it may cover this window, not the main one.
        PlaceNewWindow(
            *m_calibration, *this, m_mainWindow, { frameGeometry() }, m_calibration->sizeHint());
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
    m_figures->LockUnit(recording);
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
    // The user zoomed or panned: the plot stays there until asked to follow again, and shows
    // the readings of the new stretch at once.
    m_following = false;
    m_follow->setEnabled(true);
    Redraw();
}

void RecordWindow::UnitChanged()
{
    const FlowUnit unit = m_figures->Unit();
    m_record.SetFlowUnit(unit);
    const QString title = FlowTitle(unit);
    m_plot->SetFlowTitle(title);
    m_figures->SetFlowTitle(title);
    if (m_alarmPanel)
        m_alarmPanel->SetUnit(unit);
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

void RecordWindow::PickRecordingToOpen()
{
    const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Otevřít záznam"),
        QDir::currentPath(), QStringLiteral("Záznam CSV (*.csv);;Všechny soubory (*)"));
    if (!path.isEmpty())
        OpenRecording(path);
}

RecordingWindow* RecordWindow::OpenRecording(const QString& path)
{
    std::erase_if(m_recordings, [](const QPointer<RecordingWindow>& open) { return !open; });
    auto* recording = new RecordingWindow(m_locale);
    recording->setAttribute(Qt::WA_DeleteOnClose);
    // The main window alone decides when the program ends.
    recording->setAttribute(Qt::WA_QuitOnClose, false);
    // Clear of the main window above all: where the screen has no room clear of every window,
    // it may cover the oldest recordings, then this window, before any of the main window.
    QList<QRect> others { frameGeometry() };
    for (auto open = m_recordings.rbegin(); open != m_recordings.rend(); ++open)
        others << (*open)->frameGeometry();
    PlaceNewWindow(*recording, *this, m_mainWindow, others, recording->size());
    m_recordings.emplace_back(recording);
    recording->Open(path);
    recording->show();
    return recording;
}

} // namespace hydravelon
