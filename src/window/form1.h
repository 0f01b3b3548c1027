// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The program's main window. An event flows like this: a click, the 100 ms tick of Timer1, the
// serial library's notice that a whole reading waits (a tick for each reading that waits) or
// the close of the window calls one operation from the measurement, serial or log library
// (ReadingTick, StartMeasurement, StopMeasurement, ExitProgram, WindowUnload, SaveReading).
// The operation reads and writes the window's texts through the FormTexts view and runs to its
// end before the next event; the window itself only builds the controls and wires the events.
// After the operation the window tells the connection watch and the measurement record what
// happened: a start that opened the port begins a session, each reading shown goes into it
// stamped with the time its last byte arrived, a stop ends it. The record window ("Průběh měření") shows that record;
// it opens from the context menu or with Ctrl+G.

#include "connection_watch.h"
#include "form_texts.h"
#include "measurement_record.h"
#include "meter_state.h"
#include "reading_tick.h"

#include <QLocale>
#include <QPixmap>
#include <QTime>
#include <QWidget>
#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMessageBox;
class QPushButton;
class QTimer;

namespace hydravelon
{

class RecordWindow;
class RS232;

// Ends the program without closing the window first, so that the unload step does not run.
void EndProgramAtOnce();

// Ends the program as the user's close of its windows would: the unload step releases the port.
void EndInOrder();

class Form1 final : public QWidget, private FormTexts
{
    Q_OBJECT
public:
    // `endProgram` is what an exit does once the port is released; `locale` gives the flow's
    // decimal separator; `clock` the time of day for the log.
    Form1(RS232& line, std::function<void()> endProgram, const QLocale& locale = QLocale::system(),
        std::function<QTime()> clock = &QTime::currentTime);
    ~Form1() override;

    // Opens the record window beside this one, or brings it forward, leaving the focus here.
    void OpenRecordWindow();

    static constexpr int kTickMilliseconds = 100;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void SetTabOrder();
    void Tick();
    void TakeWaitingReadings();
    void Start();
    void Stop();
    void Save();
    void Shown(const std::optional<Reading>& reading, ConnectionWatch::Clock::time_point now);
    void ShowReadOutMenu(QLineEdit* readOut, const QPoint& at);
    void ShowReadOutsLive(bool live);
    void ShowStatusReason();

    QString Text1() const override;
    QString Text2() const override;
    QString Text3() const override;
    void SetText1(const QString& text) override;
    void SetText2(const QString& text) override;
    QString ComboText(int list) const override;
    void SetLabel1(const QString& text) override;

    RS232& m_line;
    std::function<void()> m_endProgram;
    QLocale m_locale;
    std::function<QTime()> m_clock;
    MeterState m_state;
    ConnectionWatch m_watch;
    QString m_statusWhy; // why the port is not open, while Label1 says so
    QString m_openDevice; // the device the running measurement has open, or had when it went away
    bool m_readOutsLive = true;
    MeasurementRecord m_record;
    std::unique_ptr<RecordWindow> m_recordWindow; // made when first opened
    QPixmap m_cornerPicture;

    QComboBox* m_combos[6] = {};
    QLabel* m_label1 = nullptr;
    QLineEdit* m_text1 = nullptr;
    QLineEdit* m_text2 = nullptr;
    QLineEdit* m_text3 = nullptr;
    QPushButton* m_command1 = nullptr;
    QPushButton* m_command2 = nullptr;
    QPushButton* m_command3 = nullptr;
    QPushButton* m_command4 = nullptr;
    QTimer* m_timer1 = nullptr;
    QMessageBox* m_saveFailed = nullptr;
    QAction* m_openRecordWindow = nullptr; // in the context menus, and Ctrl+G
};

} // namespace hydravelon
