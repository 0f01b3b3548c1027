// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QRect>
#include <QSize>

namespace hydravelon
{

// A rectangle on `screen` for a window that meets none of `avoid`, `preferred` in size or
// shrunk toward `minimum` to fit; overlapping them as little as possible only when nothing fits.
QRect PlaceWindow(const QRect& screen, const QList<QRect>& avoid, QSize preferred, QSize minimum);

} // namespace hydravelon
