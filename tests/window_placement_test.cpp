// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "window_placement.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace hydravelon
{
namespace
{

// Writes a rectangle as "x,y WxH", e.g. "490,0 900x680", so that a mismatch in the expectations
// below prints both places as readable text.
std::string Text(const QRect& rect)
{
    return std::to_string(rect.x()) + ',' + std::to_string(rect.y()) + ' '
        + std::to_string(rect.width()) + 'x' + std::to_string(rect.height());
}

TEST(WindowPlacement, TakesTheBiggestFreeRoomNextToTheWindowAndOverlapsOnlyWhenThereIsNone)
{
    // Worked case for "more room below than beside": beside the window lie 790 by 1024 pixels,
    // below it 1280 by 664; at the preferred 900 by 680 that is 790x680 beside against 900x664
    // below, and the larger, below, is expected.
    const QRect screen(0, 0, 1280, 1024);
    const QRect topLeft(0, 0, 490, 360);
    const QSize preferred(900, 680);
    const QSize minimum(500, 480);
    // free marks the cases whose result must touch none of the windows in avoid; the two cases
    // without room are false.
    const struct {
        const char* what;
        QRect screen;
        QList<QRect> avoid;
        // With nothing to avoid the window is centred: (1280 − 900) / 2 = 190 and (1024 − 680) / 2
        // = 172. A window partly off the screen counts only for its seen part, x 0 to 290.
        QSize preferred;
        QSize minimum;
        // In the case without room, the 1024x768 screen leaves 262 pixels on either side of the
        // window and 200 above and below it, short of 500x480. At 524,0 the minimum size covers
        // 238 by 280 pixels of the window.
        QRect expected;
        bool free;
    } cases[] = {
        { "room at full size on either side: on the right", QRect(0, 0, 1920, 1080), { topLeft },
            preferred, minimum, QRect(490, 0, 900, 680), true },
        { "more room below than beside: below, a little shorter", screen, { topLeft }, preferred,
            minimum, QRect(0, 360, 900, 664), true },
        { "the window where the record window opened over it", screen,
            { QRect(100, 100, 490, 360) }, preferred, minimum, QRect(100, 460, 900, 564), true },
        { "a tall window on the right: on the other side, narrower", screen,
            { QRect(790, 0, 490, 1024) }, preferred, minimum, QRect(0, 0, 790, 680), true },
        { "a tall window in the middle: beside it, as narrow as the room", screen,
            { QRect(300, 0, 480, 1024) }, preferred, minimum, QRect(780, 0, 500, 680), true },
        { "no room big enough: the smallest size where it covers the least", QRect(0, 0, 1024, 768),
            { QRect(262, 200, 500, 368) }, preferred, minimum, QRect(524, 0, 500, 480), false },
        { "nothing to avoid: in the middle", screen, {}, preferred, minimum,
            QRect(190, 172, 900, 680), true },
        { "a screen smaller than the minimum: the whole screen", QRect(0, 0, 800, 600),
            { QRect(0, 0, 400, 300) }, preferred, QSize(1000, 700), QRect(0, 0, 800, 600), false },
        { "a second screen to the right of the first", QRect(1280, 0, 1920, 1080),
            { QRect(1280, 0, 490, 360) }, preferred, minimum, QRect(1770, 0, 900, 680), true },
        { "a window partly off the screen: what is seen of it", screen,
            { QRect(-200, 0, 490, 360) }, preferred, minimum, QRect(290, 0, 900, 680), true },
        { "two windows to keep clear of", screen, { topLeft, QRect(0, 360, 900, 664) },
            QSize(400, 300), QSize(300, 200), QRect(490, 0, 400, 300), true },
        { "a minimum above the preferred size: the preferred size", screen, { topLeft },
            QSize(300, 200), QSize(600, 400), QRect(490, 0, 300, 200), true },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = PlaceWindow(c.screen, c.avoid, c.preferred, c.minimum);
        EXPECT_EQ(Text(placed), Text(c.expected));
        // Every result lies wholly on its screen, even one that overlaps. A screen smaller than
        // the minimum gives the screen itself.
        EXPECT_TRUE(c.screen.contains(placed));
        for (const QRect& window : c.avoid) {
            // Only cases marked free are checked for overlap, since the others are expected to
            // cover part of a window.
            if (c.free) {
                EXPECT_FALSE(placed.intersects(window)) << Text(window);
            }
        }
    }
}

// The main window is kept clear of above all: where the room is short, the windows named last
// (the oldest recordings) are given up first, then the others, and the main window is covered
// only where no place of the least size leaves it free.
TEST(WindowPlacement, GivesUpTheLastWindowsFirstToKeepClearOfTheMainWindow)
{
    const QRect screen(0, 0, 1280, 1024);
    const QRect main(0, 0, 490, 360);
    const QSize preferred(900, 680);
    const QSize minimum(500, 480);
    // kept is the main window, kept clear of above all; others are the further windows, the last
    // of them given up first.
    const struct {
        const char* what;
        QRect screen;
        std::optional<QRect> kept;
        QList<QRect> others;
        // In "no room", the free corner right of the main window and below 600 is 790 by 424, too
        // low for 480. At 490,544 the window reaches 56 rows into the second of the others but
        // stays clear of the main window and the first. In the last case, any 500-wide place
        // covers at least 400 columns of the main window (at x 300) and any 480-high one at least
        // 380 rows (at y 120), hence 300,120.
        QRect expected;
    } cases[] = {
        { "no main window: clear of the others", screen, std::nullopt, { main },
            QRect(0, 360, 900, 664) },
        { "room clear of all: clear of all", screen, main, { QRect(0, 700, 400, 300) },
            QRect(400, 360, 880, 664) },
        { "no room: the least size, over the others rather than the main window", screen, main,
            { QRect(0, 360, 490, 664), QRect(490, 0, 790, 600) }, QRect(490, 544, 500, 480) },
        { "the main window the least covered: the last one given up", screen, QRect(0, 0, 700, 600),
            { QRect(700, 0, 580, 300), QRect(700, 300, 580, 724) }, QRect(700, 300, 580, 680) },
        { "the main window the least covered: the first one given up too", screen,
            QRect(0, 0, 700, 600), { QRect(700, 0, 580, 1024) }, QRect(700, 0, 580, 680) },
        { "no room clear of the main window at all: over it, where it covers the least",
            QRect(0, 0, 800, 600), QRect(0, 0, 700, 500), { QRect(700, 0, 100, 600) },
            QRect(300, 120, 500, 480) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QRect placed = PlaceWindowClearOf(c.screen, c.kept, c.others, preferred, minimum);
        EXPECT_EQ(Text(placed), Text(c.expected));
        // Overlap is part of several expectations here, so besides the place itself only staying
        // on the screen is checked.
        EXPECT_TRUE(c.screen.contains(placed));
    }
}

} // namespace
} // namespace hydravelon
