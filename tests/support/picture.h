// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSet>
#include <QWidget>
#include <algorithm>
#include <cstdlib>

namespace hydravelon::testing
{

// How many colours a part of a picture has: one for a blank area.
inline qsizetype ColoursIn(const QImage& picture, const QRect& area)
{
    QSet<QRgb> colours;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            colours.insert(picture.pixel(x, y));
    }
    return colours.size();
}

// How many pixels of a part of a picture are dark, as text drawn on a light box is.
inline qsizetype DarkPixelsIn(const QImage& picture, const QRect& area)
{
    qsizetype dark = 0;
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            dark += qGray(picture.pixel(x, y)) < 96 ? 1 : 0;
    }
    return dark;
}

// Where `control` lies in a picture that `window.grab()` took, in the picture's pixels.
inline QRect AreaIn(const QImage& picture, const QWidget& window, const QWidget& control)
{
    const qreal scale = picture.devicePixelRatio();
    const QPoint topLeft = control.mapTo(&window, QPoint(0, 0)) * scale;
    return { topLeft, control.size() * scale };
}

// The largest difference of a colour channel between two pictures of one size; -1 if the sizes
// differ. Drawn by another way, the same look may round a translucent edge one level apart.
inline int LargestDifference(const QImage& one, const QImage& other)
{
    if (one.size() != other.size())
        return -1;
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            largest = std::max({ largest, std::abs(qRed(a) - qRed(b)),
                std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b)) });
        }
    }
    return largest;
}

// A picture of the whole of `window`, drawn: its size, and not one colour but frames, buttons
// and texts.
inline bool ShowsTheWholeWindow(const QImage& picture, const QWidget& window)
{
    return !picture.isNull() && picture.size() == window.size() * picture.devicePixelRatio()
        && ColoursIn(picture, picture.rect()) > 16;
}

} // namespace hydravelon::testing
