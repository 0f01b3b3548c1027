// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The window "Průběh měření": the plot and the figures of the measurement session, and the
// recording to CSV. It shows a MeasurementRecord that the main window owns and feeds; an event
// flows like this: a reading the main window adds makes the record signal readingAdded(), which
// only marks the window out of date; while the window is visible a timer then redraws the plot
// and the figures: at once after a quiet spell, at most once an interval (on the clock the
// caller gives) while readings come faster. A hidden or minimized window starts no timer:
// showing or restoring it redraws.
// A click on a button calls the record (start or stop a
// recording) or saves the plot; the record's own signals bring the change back here.
// "Kalibrace…" opens the calibration window, which counts over the same record; while it is
// open its run's stretch is shaded on the plot, redrawn as above when the run changes.
//
// The window only wires its parts: the plot (RecordPlot), the figures under it (FiguresPanel)
// and the plot's picture (SavePlotPicture()) have files of their own, and what they show is
// computed without any widget in the record library: the readings decimated to the plot's
// columns, the time and value axes, the session's clock of the day and the figures' texts.

#include "stamped_reading.h"
#include "window_clock.h"

#include <QLocale>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;

namespace hydravelon
{

class AlarmPanel;
class CalibrationWindow;
class FiguresPanel;
class MeasurementRecord;
class RecordPlot;
class RecordingWindow;
class SessionAlarms;
class SessionClock;

class RecordWindow final : public QWidget
{
    Q_OBJECT
public:
    // A window of its own (no parent widget); the caller keeps it and `record` alive.
    // `locale` gives the numbers' form, on the screen and in the recording; `clock` the times
    // the redraws are paced by.
    explicit RecordWindow(MeasurementRecord& record, const QLocale& locale = QLocale::system(),
        WindowClock clock = &SteadyNow);
    ~RecordWindow() override;

    // What the calibration window needs of the main window: where it stands, to keep clear of
    // it, and a way to type a constant into its constant box.
    void LinkMainWindow(
        const QWidget* mainWindow, std::function<void(const QString&)> typeConstant);
    // The figures' line on where the readings are published (MqttLinkText()); none when empty.
    void ShowLink(const QString& text);
    // Shows the session's alarms in a section of their own, with their limits; the window's
    // title says "ALARM" while one is shown. `alarms` must outlive the window.
    void WatchAlarms(SessionAlarms& alarms);
    // Opens the calibration window ("Kalibrace…") beside this one, or brings it forward.
    void OpenCalibrationWindow();

    // What the buttons do once their file dialog gave a path. Starting a recording says why it
    // failed in the window; saving the plot writes SVG for a path ending in .svg, PNG otherwise,
    // and says so in the window when it cannot.
    bool RecordTo(const QString& path);
    bool SavePlot(const QString& path);
    // What "Otevřít záznam…" does once its file dialog gave a path: a new window reading the
    // recording at `path`, placed clear of the main window, this one and the recordings open.
    RecordingWindow* OpenRecording(const QString& path);

    // Redraws the plot and the figures now, when the window is shown and not minimized. The
    // window's timer
    // calls it at once for a reading after a quiet spell, and at most every kRedrawInterval
    // of the clock while readings come faster: the plot is what the window's time goes to.
    void Redraw();

    static constexpr std::chrono::milliseconds kRedrawInterval { 1000 };

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    bool IsSeen() const;
    void MarkOutOfDate();
    // How long the next redraw waits by the clock: none after a quiet interval.
    std::chrono::milliseconds RedrawWait() const;
    void RedrawWhenDue();
    void ShowFigures();
    void ShowPlot();
    void ShowRecording();
    void FollowNewest();
    void UnitChanged();
    void TimeAxisMoved();
    void PickRecordingFile();
    void PickPlotFile();
    void PickRecordingToOpen();
    // Shades the stretch the calibration run covers while the calibration window is open.
    void ShadeCalibration(const SessionClock& clock);

    MeasurementRecord& m_record;
    QLocale m_locale;
    // Whether the time axis moves along with the newest reading, or stays where the user put it.
    bool m_following = true;
    bool m_outOfDate = true;
    WindowClock m_clock; // paces the redraws
    std::optional<MonotonicTime> m_lastRedraw;
    QString m_plotFailure;

    RecordPlot* m_plot = nullptr;
    FiguresPanel* m_figures = nullptr;
    QComboBox* m_span = nullptr;
    QPushButton* m_follow = nullptr;
    QPushButton* m_recordButton = nullptr;
    QPushButton* m_stopRecording = nullptr;
    QPushButton* m_savePlot = nullptr;
    QPushButton* m_calibrate = nullptr;
    QPushButton* m_openRecording = nullptr;
    QLabel* m_recordingStatus = nullptr;
    QLabel* m_problem = nullptr;
    QTimer* m_redrawTimer = nullptr;
    AlarmPanel* m_alarmPanel = nullptr; // made by WatchAlarms()

    const QWidget* m_mainWindow = nullptr;
    std::function<void(const QString&)> m_typeConstant;
    std::unique_ptr<CalibrationWindow> m_calibration; // made when first opened
    // The recordings opened from here; each deletes itself when closed.
    std::vector<QPointer<RecordingWindow>> m_recordings;
};

} // namespace hydravelon
