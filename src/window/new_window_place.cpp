// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "new_window_place.h"

#include "window_placement.h"

#include <QMargins>
#include <QScreen>
#include <QWidget>

namespace hydravelon
{

// Measures how much the window decoration of `from` adds on each side by comparing its frame with
// its inner geometry. It adds those margins to the preferred size and to the minimum size hint,
// and asks PlaceWindowClearOf() for a frame rectangle. It then removes the same margins to get the
// inner geometry to set. For example, 1 px sides and a 30 px top turn a preferred 400×300 into a
// 402×331 frame.
void PlaceNewWindow(QWidget& window, const QWidget& from, const QWidget* kept,
    const QList<QRect>& others, QSize preferred)
{
    const QRect frame = from.frameGeometry();
    const QRect inside = from.geometry();
    const QMargins decoration(inside.left() - frame.left(), inside.top() - frame.top(),
        frame.right() - inside.right(), frame.bottom() - inside.bottom());
    const QSize decorationSize(
        decoration.left() + decoration.right(), decoration.top() + decoration.bottom());
    const QRect place = PlaceWindowClearOf(from.screen()->availableGeometry(),
        kept ? std::optional(kept->frameGeometry()) : std::nullopt, others,
        preferred + decorationSize, window.minimumSizeHint() + decorationSize);
    window.setGeometry(place.marginsRemoved(decoration));
}

} // namespace hydravelon
