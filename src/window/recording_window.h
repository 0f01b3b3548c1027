// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A window showing a CSV recording again, read-only: the record window's plot and figures over
// the file's readings, without any measurement. The file is read on a thread of its own
// (ReadRecordingFile()); meanwhile a progress bar shows how far it got, and "Zrušit" stops it.
// When the reading is done, the thread's result comes back on the window's thread, which shows
// the readings, or why the file is not a recording. A cancel, a close or the window's end lets
// the thread go at once: a read that hangs in the system holds neither the window nor the
// program's end, and the thread ends on its own when the read returns.

#include <QLocale>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace hydravelon
{

class FiguresPanel;
class RecordPlot;
struct Recording;
struct ReadingWatch;
struct RecordingRefusal;
struct RecordingCancelled;

class RecordingWindow final : public QWidget
{
    Q_OBJECT
public:
    explicit RecordingWindow(const QLocale& locale = QLocale::system(), QWidget* parent = nullptr);
    // Stops a reading that still runs, and waits for the threads of the readings stopped a
    // short while at most.
    ~RecordingWindow() override;

    // What reads a recording on the reading's thread: ReadRecordingFile(), or a test's own.
    using Reader = std::function<std::variant<Recording, RecordingRefusal, RecordingCancelled>(
        const QString& path, const ReadingWatch& watch)>;

    // Starts reading the recording at `path`; the window is titled with the file's name.
    void Open(const QString& path);
    void Open(const QString& path, Reader reader);
    // Whether a reading runs.
    bool IsReading() const;
    // Stops the reading and says it was cancelled, at once, whether or not the reading's thread
    // has ended yet.
    void CancelReading();

Q_SIGNALS:
    // The reading ended: the readings are shown, or why not.
    void readingEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildControls();
    struct Reading;
    void ShowProgress(qint64 bytesRead);
    void ReadingFinished(const std::shared_ptr<Reading>& reading);
    // The reading's thread is told to stop and to tell this window nothing more.
    void LetReadingGo();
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
    std::shared_ptr<Reading> m_reading; // while one runs
    std::vector<std::shared_ptr<Reading>> m_letGo; // cancelled, whose threads may still run

    RecordPlot* m_plot = nullptr;
    FiguresPanel* m_figures = nullptr;
    QPushButton* m_showWhole = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QLabel* m_message = nullptr;
};

} // namespace hydravelon
