// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "flow_unit.h"

#include <QLocale>
#include <QWidget>
#include <array>

class QLabel;
class QLineEdit;
class QPushButton;

namespace hydravelon
{

class SessionAlarms;

// The record window's section on alarms: the four limits, typed in and kept for the session's
// alarms; a banner with each alarm shown, its kind, since when and the value, and "Potvrdit",
// which acknowledges them; the session's alarms counted. A screen reader is told of each alarm
// that starts.
class AlarmPanel final : public QWidget
{
    Q_OBJECT
public:
    // `alarms` must outlive the panel.
    AlarmPanel(SessionAlarms& alarms, const QLocale& locale, QWidget* parent = nullptr);

    void SetUnit(FlowUnit unit);
    // The count of the session's alarms and the longest, which grows while one lasts.
    void ShowFigures();
    bool AlarmShown() const { return m_shown; }

Q_SIGNALS:
    // An alarm came to be shown, or the last one shown went.
    void shownChanged(bool shown);
    // An alarm began: the window is to call for attention.
    void alarmStarted();

private:
    void ShowLimits();
    void TakeLimits();
    void ShowAlarms();

    SessionAlarms& m_alarms;
    QLocale m_locale;
    FlowUnit m_unit = FlowUnit::PerMinute;
    bool m_shown = false;
    bool m_started = false; // an alarm started that the banner does not show yet
    std::array<QLabel*, 4> m_limitLabels {};
    std::array<QLineEdit*, 4> m_limits {}; // flow high, flow low, volume, silence
    QLabel* m_limitProblem = nullptr;
    QLabel* m_banner = nullptr;
    QPushButton* m_acknowledge = nullptr;
    QLabel* m_figures = nullptr;
};

} // namespace hydravelon
