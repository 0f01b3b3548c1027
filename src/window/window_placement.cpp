// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window_placement.h"

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <tuple>
#include <vector>

namespace hydravelon
{

namespace
{

// Coordinates where a rectangle of the free room can start or end: the screen's edges and the
// edges of what is in the way.
std::vector<int> Edges(int screenFirst, int screenEnd, const QList<QRect>& obstacles,
    int (QRect::*first)() const, int (QRect::*last)() const)
{
    std::vector<int> edges { screenFirst, screenEnd };
    for (const QRect& obstacle : obstacles) {
        edges.push_back((obstacle.*first)());
        edges.push_back((obstacle.*last)() + 1);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

// Which side of `anchor` a place is on, in the order they are preferred: right, below, left,
// above; a place that overlaps it ranks after those, by the side its middle lies towards.
int SideRank(const QRect& place, const QRect& anchor)
{
    if (place.left() > anchor.right())
        return 0;
    if (place.top() > anchor.bottom())
        return 1;
    if (place.right() < anchor.left())
        return 2;
    if (place.bottom() < anchor.top())
        return 3;
    const QPoint offset = place.center() - anchor.center();
    if (std::abs(offset.x()) >= std::abs(offset.y()))
        return offset.x() >= 0 ? 4 : 6;
    return offset.y() >= 0 ? 5 : 7;
}

// How far apart two rectangles are, in pixels along both axes; 0 when they touch or meet.
int Distance(const QRect& a, const QRect& b)
{
    const int dx = std::max({ 0, b.left() - a.right() - 1, a.left() - b.right() - 1 });
    const int dy = std::max({ 0, b.top() - a.bottom() - 1, a.top() - b.bottom() - 1 });
    return dx + dy;
}

qint64 Area(const QRect& rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// The place of `size` within `room` nearest to `wanted` (a top left corner).
QRect Nearest(const QRect& room, QSize size, QPoint wanted)
{
    const int x = std::clamp(wanted.x(), room.left(), room.left() + room.width() - size.width());
    const int y = std::clamp(wanted.y(), room.top(), room.top() + room.height() - size.height());
    return { QPoint(x, y), size };
}

} // namespace

QRect PlaceWindow(const QRect& screen, const QList<QRect>& avoid, QSize preferred, QSize minimum)
{
    if (screen.isEmpty())
        return { screen.topLeft(), preferred };
    const QSize most = preferred.expandedTo(QSize(1, 1)).boundedTo(screen.size());
    const QSize least = minimum.expandedTo(QSize(1, 1)).boundedTo(most);

    QList<QRect> obstacles;
    for (const QRect& window : avoid) {
        const QRect seen = window.intersected(screen);
        if (!seen.isEmpty())
            obstacles.append(seen);
    }
    // Next to the first window's top left corner, or in the middle of an empty screen.
    const QRect anchor = obstacles.isEmpty() ? QRect(screen.topLeft()
                                 + QPoint((screen.width() - most.width()) / 2,
                                     (screen.height() - most.height()) / 2),
                             most)
                                             : obstacles.first();
    const QPoint wanted = anchor.topLeft();

    // Every rectangle of free room whose sides lie on the edges above; the largest ones the
    // room has are among them. The best place is the biggest window, then the side preferred,
    // then the nearest.
    const std::vector<int> xs
        = Edges(screen.left(), screen.right() + 1, obstacles, &QRect::left, &QRect::right);
    const std::vector<int> ys
        = Edges(screen.top(), screen.bottom() + 1, obstacles, &QRect::top, &QRect::bottom);
    std::optional<QRect> best;
    std::tuple<qint64, int, int> bestScore;
    for (std::size_t left = 0; left < xs.size(); ++left) {
        for (std::size_t right = left + 1; right < xs.size(); ++right) {
            if (xs[right] - xs[left] < least.width())
                continue;
            for (std::size_t top = 0; top < ys.size(); ++top) {
                for (std::size_t bottom = top + 1; bottom < ys.size(); ++bottom) {
                    if (ys[bottom] - ys[top] < least.height())
                        continue;
                    const QRect room(
                        QPoint(xs[left], ys[top]), QPoint(xs[right] - 1, ys[bottom] - 1));
                    const bool free = std::none_of(obstacles.begin(), obstacles.end(),
                        [&](const QRect& obstacle) { return obstacle.intersects(room); });
                    if (!free)
                        continue;
                    const QRect place = Nearest(room, most.boundedTo(room.size()), wanted);
                    const std::tuple score { -Area(place), SideRank(place, anchor),
                        Distance(place, anchor) };
                    if (!best || score < bestScore) {
                        best = place;
                        bestScore = score;
                    }
                }
            }
        }
    }
    if (best)
        return *best;

    // No room is big enough: the smallest window where it covers the least, found among the
    // places whose sides lie on an edge of the screen or of what is in the way.
    const auto placesAlong = [](int screenFirst, int screenLast, int size, const QList<QRect>& in,
                                 int (QRect::*first)() const, int (QRect::*last)() const) {
        std::vector<int> places { screenFirst, screenLast + 1 - size };
        for (const QRect& obstacle : in) {
            places.push_back((obstacle.*first)() - size);
            places.push_back((obstacle.*last)() + 1);
        }
        for (int& place : places)
            place = std::clamp(place, screenFirst, std::max(screenFirst, screenLast + 1 - size));
        return places;
    };
    const std::vector<int> lefts = placesAlong(
        screen.left(), screen.right(), least.width(), obstacles, &QRect::left, &QRect::right);
    const std::vector<int> tops = placesAlong(
        screen.top(), screen.bottom(), least.height(), obstacles, &QRect::top, &QRect::bottom);
    QRect fallback;
    std::tuple<qint64, int, int> fallbackScore;
    bool any = false;
    for (const int x : lefts) {
        for (const int y : tops) {
            const QRect place(QPoint(x, y), least);
            qint64 covered = 0;
            for (const QRect& obstacle : obstacles)
                covered += Area(obstacle.intersected(place));
            const std::tuple score { covered, SideRank(place, anchor), Distance(place, anchor) };
            if (!any || score < fallbackScore) {
                fallback = place;
                fallbackScore = score;
                any = true;
            }
        }
    }
    return fallback;
}

QRect PlaceWindowClearOf(const QRect& screen, const std::optional<QRect>& kept,
    const QList<QRect>& others, QSize preferred, QSize minimum)
{
    if (!kept)
        return PlaceWindow(screen, others, preferred, minimum);
    QList<QRect> avoid { *kept };
    avoid.append(others);
    QRect place;
    for (qsizetype count = avoid.size(); count > 0; --count) {
        place = PlaceWindow(screen, avoid.first(count), preferred, minimum);
        if (!place.intersects(*kept))
            break;
    }
    return place;
}

} // namespace hydravelon
