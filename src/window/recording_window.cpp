// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "recording_window.h"

#include "czech_forms.h"
#include "decimation.h"
#include "figure_texts.h"
#include "figures_panel.h"
#include "plot_time.h"
#include "posted_call.h"
#include "record_plot.h"
#include "recording_file.h"
#include "time_axis.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace hydravelon
{

namespace
{

// What the window's end gives a reading's thread to stop on its own: a cancel is looked at
// every few thousand lines, so only a read that hangs in the system takes longer.
constexpr std::chrono::milliseconds kReadingEndWait { 500 };

} // namespace

// What the window and a reading's thread share; the thread keeps it after the window has let
// the reading go.
struct RecordingWindow::Reading {
    std::atomic<bool> cancelled = false;
    std::mutex lock;
    std::condition_variable ended;
    // Under `lock`: the window to tell, none once it let the reading go; whether the thread
    // is done; what it read.
    RecordingWindow* window = nullptr;
    bool done = false;
    RecordingRead read;
};

RecordingWindow::RecordingWindow(const QLocale& locale, QWidget* parent)
    : QWidget(parent)
    , m_locale(locale)
{
    setObjectName(QStringLiteral("RecordingWindow"));
    setWindowTitle(QStringLiteral("Záznam měření"));
    setLocale(locale);
    BuildControls();
    resize(900, 640);

    connect(m_plot, &RecordPlot::timeAxisMoved, this, &RecordingWindow::TimeAxisMoved);
    connect(m_plot, &RecordPlot::columnsChanged, this, &RecordingWindow::ShowPlot);
    connect(m_showWhole, &QPushButton::clicked, this, &RecordingWindow::ShowWhole);
    connect(m_cancel, &QPushButton::clicked, this, &RecordingWindow::CancelReading);
    connect(m_figures, &FiguresPanel::unitChanged, this, &RecordingWindow::UnitChanged);
}

RecordingWindow::~RecordingWindow()
{
    if (m_reading)
        LetReadingGo();
    // The threads that end in time end before the program's own end does; one whose read
    // hangs is left to the system.
    const auto deadline = std::chrono::steady_clock::now() + kReadingEndWait;
    for (const std::shared_ptr<Reading>& reading : m_letGo) {
        std::unique_lock lock(reading->lock);
        reading->ended.wait_until(lock, deadline, [&reading] { return reading->done; });
    }
}

void RecordingWindow::LetReadingGo()
{
    m_reading->cancelled = true;
    {
        const std::lock_guard lock(m_reading->lock);
        m_reading->window = nullptr;
    }
    std::erase_if(m_letGo, [](const std::shared_ptr<Reading>& reading) {
        const std::lock_guard lock(reading->lock);
        return reading->done;
    });
    m_letGo.push_back(std::move(m_reading));
}

void RecordingWindow::BuildControls()
{
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_showWhole = new QPushButton(QStringLiteral("Celý záznam"));
    m_showWhole->setObjectName(QStringLiteral("ShowWhole"));
    m_showWhole->setToolTip(QStringLiteral("Zobrazí v grafu celý záznam."));
    m_showWhole->setEnabled(false);
    top->addWidget(m_showWhole);
    top->addSpacing(12);
    auto* hint = new QLabel(QStringLiteral(
        "Kolečko myši mění měřítko času, tažení levým tlačítkem vybere úsek, pravým posouvá."));
    hint->setWordWrap(true);
    top->addWidget(hint, 1);
    layout->addLayout(top);

    // Its axes' numbers stand among Czech texts, as the figures do.
    m_plot = new RecordPlot(CzechLocale());
    m_plot->setAccessibleName(QStringLiteral("Graf záznamu"));
    layout->addWidget(m_plot, 1);

    // The flow's unit is not in the file: the user says what the constant meant, as when
    // measuring. The volume is the file's own, whatever the unit.
    m_figures = new FiguresPanel(FlowUnit::PerMinute);
    layout->addWidget(m_figures);

    auto* reading = new QHBoxLayout;
    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ReadingProgress"));
    m_progress->setAccessibleName(QStringLiteral("Načítání záznamu"));
    m_progress->setFormat(QStringLiteral("Načítá se… %p %"));
    m_cancel = new QPushButton(QStringLiteral("Zrušit"));
    m_cancel->setObjectName(QStringLiteral("CancelReading"));
    m_cancel->setAccessibleName(QStringLiteral("Zrušit načítání záznamu"));
    reading->addWidget(m_progress, 1);
    reading->addWidget(m_cancel);
    layout->addLayout(reading);
    m_progress->hide();
    m_cancel->hide();

    m_message = new QLabel;
    m_message->setObjectName(QStringLiteral("Message"));
    m_message->setWordWrap(true);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_message->hide();
    layout->addWidget(m_message);
    UnitChanged();
}

void RecordingWindow::Open(const QString& path)
{
    Open(path, &ReadRecordingFile);
}

void RecordingWindow::Open(const QString& path, Reader reader)
{
    if (m_reading)
        return;
    setWindowTitle(QFileInfo(path).fileName() + u" – Záznam měření");
    setToolTip(QDir::toNativeSeparators(path));
    m_fileSize = QFileInfo(path).size();
    m_progress->setRange(0, 1000);
    m_progress->setValue(0);
    m_progress->show();
    m_cancel->show();
    m_cancel->setEnabled(true);
    m_message->hide();

    auto reading = std::make_shared<Reading>();
    reading->window = this;
    m_reading = reading;
    // The thread tells the window only while the window holds the reading, under its lock, and
    // through the window's event queue: a window destroyed meanwhile has let the reading go,
    // and Qt drops what was queued for it.
    std::thread([reading, path, reader = std::move(reader)] {
        const ReadingWatch watch { [&reading](qint64 bytesRead) {
                                      const std::lock_guard lock(reading->lock);
                                      if (RecordingWindow* window = reading->window)
                                          PostCall(window, [window, reading, bytesRead] {
                                              if (window->m_reading == reading)
                                                  window->ShowProgress(bytesRead);
                                          });
                                  },
            &reading->cancelled };
        // What a window let go of is dropped here, after the lock, not kept by the window.
        RecordingRead read = reader(path, watch);
        const std::lock_guard lock(reading->lock);
        reading->done = true;
        reading->ended.notify_all();
        if (RecordingWindow* window = reading->window) {
            reading->read = std::move(read);
            PostCall(window, [window, reading] { window->ReadingFinished(reading); });
        }
    }).detach();
}

bool RecordingWindow::IsReading() const
{
    return m_reading != nullptr;
}

void RecordingWindow::CancelReading()
{
    if (!m_reading)
        return;
    LetReadingGo();
    m_progress->hide();
    m_cancel->hide();
    Say(QStringLiteral("Načítání záznamu bylo zrušeno."), false);
    Q_EMIT readingEnded();
}

void RecordingWindow::ShowProgress(qint64 bytesRead)
{
    if (m_fileSize > 0)
        m_progress->setValue(int(std::min<qint64>(1000, bytesRead * 1000 / m_fileSize)));
}

void RecordingWindow::ReadingFinished(const std::shared_ptr<Reading>& reading)
{
    if (m_reading != reading)
        return;
    m_reading.reset();
    m_progress->hide();
    m_cancel->hide();
    RecordingRead read;
    {
        const std::lock_guard lock(reading->lock);
        read = std::move(reading->read);
    }
    if (std::holds_alternative<RecordingCancelled>(read)) {
        Say(QStringLiteral("Načítání záznamu bylo zrušeno."), false);
    } else if (const auto* refused = std::get_if<RecordingRefusal>(&read)) {
        Say(refused->reason, true);
    } else {
        m_recording = std::make_unique<Recording>(std::get<Recording>(std::move(read)));
        QStringList notes;
        if (m_recording->leftOutLines > 0)
            notes << u"Graf a údaje vynechávají řádky s hodnotami, jaké měření mít nemůže (počet: "
                    + CzechCount(m_recording->leftOutLines) + u"), první je "
                    + m_recording->firstLeftOutReason + u'.';
        if (m_recording->tornLine > 0)
            notes << u"Poslední řádek (" + QString::number(m_recording->tornLine)
                    + u") je neúplný, nejspíš nahrávání skončilo uprostřed zápisu; graf a údaje "
                      u"ho vynechávají.";
        Say(notes.join(u'\n'), false);
        m_whole = true;
        ShowFigures();
        ShowPlot();
    }
    Q_EMIT readingEnded();
}

void RecordingWindow::Say(const QString& text, bool problem)
{
    m_message->setStyleSheet(
        problem ? QStringLiteral("QLabel { color: #c00000; font-weight: bold; }") : QString());
    m_message->setText(text);
    m_message->setAccessibleDescription(text);
    m_message->setVisible(!text.isEmpty());
}

void RecordingWindow::ShowFigures()
{
    if (!m_recording)
        return;
    // The start and the end on this computer's clock, as the time axis shows them, whatever
    // zone the recording was made in.
    SessionFigures figures = m_recording->figures;
    figures.firstTime = figures.firstTime.toLocalTime();
    figures.lastTime = figures.lastTime.toLocalTime();
    m_figures->Show(TextsOfFigures(figures, m_recording->volumeLitres));
}

void RecordingWindow::ShowPlot()
{
    const int columns = m_plot->BeginDrawing();
    if (!m_recording || m_recording->readings.Empty()) {
        m_plot->ShowEmpty();
        return;
    }
    const ReadingColumns& readings = m_recording->readings;
    const SessionFigures& figures = m_recording->figures;
    const SessionClock clock(figures);
    const MonotonicSpan shown = m_whole
        ? FollowingSpan(readings.TimeAt(0), readings.TimeAt(readings.Size() - 1), std::nullopt)
        : clock.MonotonicSpanOf(m_plot->ShownTime());
    m_plot->ShowTime(m_whole ? std::optional(clock.WallRange(shown)) : std::nullopt,
        WidestTimeSpan(std::chrono::duration<double, std::milli>(figures.Duration()).count()));
    m_plot->ShowCurves(
        DecimateToEdges(readings, shown.from, shown.to, std::max(1, columns)), clock);
}

void RecordingWindow::ShowWhole()
{
    m_whole = true;
    m_showWhole->setEnabled(false);
    ShowPlot();
}

void RecordingWindow::TimeAxisMoved()
{
    m_whole = false;
    m_showWhole->setEnabled(true);
    ShowPlot();
}

void RecordingWindow::UnitChanged()
{
    const QString title = FlowTitle(m_figures->Unit());
    m_plot->SetFlowTitle(title);
    m_figures->SetFlowTitle(title);
}

void RecordingWindow::closeEvent(QCloseEvent* event)
{
    CancelReading();
    QWidget::closeEvent(event);
}

} // namespace hydravelon
