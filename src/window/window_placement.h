// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QRect>
#include <QSize>
#include <optional>

namespace hydravelon
{

// Where a new window goes on `screen` so that it covers none of the windows in `avoid` (frame
// rectangles; the first is the one it belongs to, which it is put next to: beside it on the
// right, below, on the left or above, in that order where the room is the same). It takes its
// `preferred` size where that fits, and is shrunk to the free room down to `minimum`. Only where
// no free room of at least `minimum` is left does it overlap, at `minimum`, as little as
// possible. The result never leaves `screen` unless the screen is smaller than `minimum`, and
// then it is the screen's size.
QRect PlaceWindow(const QRect& screen, const QList<QRect>& avoid, QSize preferred, QSize minimum);

// As PlaceWindow among `kept` (the main window, put next to) and `others`, but clear of `kept`
// above all: where the place found covers `kept`, the last of `others` are given up one after
// another until it does not, so that `kept` is covered only where no place of `minimum` leaves it
// free. Without `kept`, the place is PlaceWindow's among `others`.
QRect PlaceWindowClearOf(const QRect& screen, const std::optional<QRect>& kept,
    const QList<QRect>& others, QSize preferred, QSize minimum);

} // namespace hydravelon
