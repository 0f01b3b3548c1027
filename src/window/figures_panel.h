// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "flow_unit.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace hydravelon
{

struct FigureTexts;

// The record window's figures of the session under its plot: the number of readings, the
// duration, the start and the end, the minimum, mean and maximum of the frequency and the flow,
// the volume, and the list of the flow's units ("FlowUnit"), which is locked while a recording
// runs.
class FiguresPanel final : public QWidget
{
    Q_OBJECT
public:
    explicit FiguresPanel(FlowUnit unit, QWidget* parent = nullptr);

    void Show(const FigureTexts& texts);
    // The flow's figures are titled with its unit (FlowTitle()).
    void SetFlowTitle(const QString& title);

    FlowUnit Unit() const;
    // Chooses `unit` in the list, which tells unitChanged() when it changes.
    void SetUnit(FlowUnit unit);
    // The recording's volume column counts in the unit it started with: while it runs the list
    // is locked, and its tip says why.
    void LockUnit(bool locked);
    // The line saying where the readings are published; hidden while it is empty.
    void ShowLink(const QString& text);

Q_SIGNALS:
    void unitChanged();

private:
    QComboBox* m_unit = nullptr;
    QLabel* m_readings = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_start = nullptr;
    QLabel* m_end = nullptr;
    QLabel* m_flowTitle = nullptr;
    QLabel* m_frequencyFigures[3] = {};
    QLabel* m_flowFigures[3] = {};
    QLabel* m_volume = nullptr;
    QLabel* m_link = nullptr;
};

} // namespace hydravelon
