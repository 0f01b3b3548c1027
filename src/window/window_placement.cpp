// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window_placement.h"

namespace hydravelon
{

QRect PlaceWindow(
    const QRect& screen, const QList<QRect>& /*avoid*/, QSize preferred, QSize /*minimum*/)
{
    return QRect(screen.topLeft(), preferred.boundedTo(screen.size()));
}

} // namespace hydravelon
