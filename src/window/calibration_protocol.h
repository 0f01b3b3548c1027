// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "calibration_series.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <vector>

namespace hydravelon
{

// The most characters of the meter, the place or the operator a protocol shows; a longer one is
// cut short with "…", so that the figures after it stay on the first page.
inline constexpr int kProtocolFieldLength = 200;

// What a calibration protocol tells; the optional texts are left out where empty.
struct CalibrationProtocol {
    QString meter;
    QString place;
    QString operatorName;
    QDateTime written;
    double volumeUncertainty = kDefaultVolumeUncertainty; // a standard uncertainty, a share
    double pointShare = kDefaultPointShare;
    FlowUnit unit = FlowUnit::PerMinute;
    std::vector<SeriesRun> runs;
    SeriesFigures figures; // of the runs
};

// The protocol "Kalibrační protokol" as a PDF on A4 pages, in DejaVu Sans, which has the Czech
// letters, embedded: the meter, the time, the place and the operator, the runs, the points and
// the series' figures, and a plot of the constant against the flow with each point's spread.
// Its numbers and dates take the Czech forms of its texts, whatever the program's locale. False
// when the file cannot be written.
bool WriteProtocolPdf(const QString& path, const CalibrationProtocol& protocol);

} // namespace hydravelon
