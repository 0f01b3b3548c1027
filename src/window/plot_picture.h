// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

class QChartView;

namespace hydravelon
{

// Saves a picture of `plot` as it is on the screen to `path`: SVG, titled `title`, for a path
// ending in .svg (in any case), PNG otherwise. False when the file could not be written.
bool SavePlotPicture(QChartView& plot, const QString& path, const QString& title);

} // namespace hydravelon
