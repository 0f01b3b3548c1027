// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A window showing a CSV recording again, read-only: the record window's plot and figures over
// the file's readings, without any measurement. The file is read on a thread of its own
// (ReadRecordingFile()); meanwhile a progress bar shows how far it got, and "Zrušit" stops it.
// When the reading is done, the thread's result comes back on the window's thread, which shows
// the readings, or why the file is not a recording.

#include <QLocale>
#include <QString>
#include <QWidget>
#include <atomic>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QThread;

namespace hydravelon
{

class FiguresPanel;
class RecordPlot;
struct Recording;

class RecordingWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit RecordingWindow(const QLocale& locale = QLocale::system(), QWidget* parent = nullptr);
    // Stops a reading that still runs and waits for its thread.
    ~RecordingWindow() override;

    // Starts reading the recording at `path`; the window is titled with the file's name.
    void Open(const QString& path);
    // Whether a reading runs.
    bool IsReading() const;
    // Stops the reading; the window then says it was cancelled.
    void CancelReading();

Q_SIGNALS:
    // The reading ended: the readings are shown, or why not.
    void readingEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    void ShowProgress(qint64 bytesRead);
    void ReadingFinished();
    void ShowFigures();
    void ShowPlot();
    void ShowWhole();
    void TimeAxisMoved();
    void UnitChanged();
    void Say(const QString& text, bool problem);

    QLocale m_locale;
    qint64 m_fileSize = 0;
    bool m_whole = true; // the time axis shows the whole recording, not where the user put it
    std::unique_ptr<Recording> m_recording; // once read
    std::atomic<bool> m_cancelled = false;
    QThread* m_reader = nullptr;
    struct Result;
    std::shared_ptr<Result> m_result;

    RecordPlot* m_plot = nullptr;
    FiguresPanel* m_figures = nullptr;
    QPushButton* m_showWhole = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace hydravelon
