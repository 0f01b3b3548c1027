// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// The program's main window: a view of a measurement session. The window turns its controls into
// the session's settings whenever the user changes them: the six lists (Combo1 to Combo6) into
// its LineChoice, the constant's box (Text3) into its constant. A click, the 100 ms tick of Timer1
// (run by the session while it needs it) or the close of the window calls the session
// (MeterSession), which also takes each whole reading as soon as the line has it; its signals tell
// the window what to show: the readings in the read-outs (Text1, Text2), the status in Label1 with
// its tip, the read-outs going stale. The record window ("Průběh měření") shows the session's
// record; it opens from the context menu or with Ctrl+G.

#include "alarm_limits.h"
#include "flow_unit.h"
#include "message_queue.h"
#include "meter_session.h"
#include "mqtt_settings.h"

#include <QLocale>
#include <QPixmap>
#include <QTime>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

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
class SessionAlarms;
class SessionPublisher;

// Ends the program without closing the window first, so that the unload step does not run.
void EndProgramAtOnce();

// Ends the program as the user's close of its windows would: the unload step releases the port.
void EndInOrder();

class Form1 final : public QWidget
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

    // Fills the six lists (Combo1 to Combo6) and the constant's box (Text3) as if the user had
    // typed the texts, and sets the flow's time unit; an empty text leaves its control as it is.
    void TypeSettings(const std::array<QString, 6>& lists, const QString& constant, FlowUnit unit);

    // Publishes the session's readings and status to a broker from now on; the record window's
    // figures say where they go.
    void PublishTo(MqttSettings settings, std::unique_ptr<DeliveryQueue> queue = nullptr);
    // The limits of the session's alarms, as if typed into the record window's section.
    void SetAlarmLimits(const AlarmLimits& limits);

    static constexpr int kTickMilliseconds = 100;

protected:
    void closeEvent(QCloseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildControls();
    void SetTabOrder();
    void Save();
    void ShowReadOutMenu(QLineEdit* readOut, const QPoint& at);
    void ShowReadOutsLive(bool live);
    void ShowStatusReason();

    void ShowStatus(const QString& status);
    void ShowReadOuts(const std::optional<Reading>& shown);
    // Sets a read-out's text unless it shows that text already.
    static void ShowText(QLineEdit& readOut, const QString& text);
    void TakeLineChoice();

    std::function<void()> m_endProgram;
    QLocale m_locale;
    MeterSession m_session;
    bool m_readOutsLive = true;
    // The session's alarms, shown in the record window, which an alarm opens.
    std::unique_ptr<SessionAlarms> m_alarms;
    std::unique_ptr<RecordWindow> m_recordWindow; // made when first opened
    std::unique_ptr<SessionPublisher> m_publisher; // made by PublishTo()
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
