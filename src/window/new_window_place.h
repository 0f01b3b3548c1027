// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QList>
#include <QRect>
#include <QSize>

class QWidget;

namespace hydravelon
{

// Gives `window`, about to be shown for the first time, its place on the screen of `from` (the
// window it is opened from) by PlaceWindowClearOf(): clear of `kept` above all where there is one,
// then of the frames `others`, at `preferred` size where the room allows and never below its
// minimum size hint. Its frame is not known before it is shown; it is taken to be as wide as
// `from`'s.
void PlaceNewWindow(QWidget& window, const QWidget& from, const QWidget* kept,
    const QList<QRect>& others, QSize preferred);

} // namespace hydravelon
