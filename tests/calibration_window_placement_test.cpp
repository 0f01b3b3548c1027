// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "calibration_window.h"
#include "fake_rs232.h"
#include "form1.h"
#include "window_lookup.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>
#include <cstdio>
#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace hydravelon
{
namespace
{

using testing::Control;

// Formats a rectangle as x,y WxH for traces and the screen check.
std::string Text(const QRect& rect)
{
    return std::to_string(rect.x()) + ',' + std::to_string(rect.y()) + ' '
        + std::to_string(rect.width()) + 'x' + std::to_string(rect.height());
}

// Global coordinates, so a button compares with top-level frame geometries.
QRect OnScreen(const QWidget& control)
{
    return { control.mapToGlobal(QPoint(0, 0)), control.size() };
}

// A run counted in the calibration window and then saved with ULOŽIT DATA needs no window moved:
// the calibration window opens clear of the main window, and its tables show every column.
TEST(CalibrationWindowPlacement, ClearOfTheMainWindowsButtonsWithEveryColumnInSight)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    // The corner positions below suit a 1280×1024 available area; on any other the test stops
    // here.
    ASSERT_EQ(Text(screen), "0,0 1280x1024");
    const struct {
        const char* what;
        std::optional<QPoint> moveTo; // where the user put the main window; its own place if empty
        bool room; // whether the screen has room for it clear of the whole main window
    } cases[] = {
        { "the main window where it opens", std::nullopt, true },
        { "at the top left corner", QPoint(0, 0), true },
        { "at the top right corner", QPoint(780, 0), true },
        { "at the bottom right corner", QPoint(780, 680), true },
        { "in the middle at the bottom", QPoint(390, 680), true },
        { "at the left edge halfway down: over its right part only", QPoint(0, 340), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakeRS232 line;
        // A fresh main window on a fake serial line each case, with a no-op callback and the C
        // locale, gone at the end of the iteration.
        Form1 form(
            line, [] {}, QLocale::c());
        if (c.moveTo)
            form.move(*c.moveTo);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Reached as a user would, through the record window's Calibrate button.
        form.OpenRecordWindow();
        QWidget* record = testing::RecordWindowOf();
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(record));
        QTest::mouseClick(Control(*record, "Calibrate"), Qt::LeftButton);
        auto* calibration
            = qobject_cast<CalibrationWindow*>(testing::TopLevelWindow(u"CalibrationWindow"));
        ASSERT_NE(calibration, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(calibration));

        const QRect placed = calibration->frameGeometry();
        // Command4 is the save button, its text checked below.
        const QRect save = OnScreen(*Control<QPushButton>(form, "Command4"));
        SCOPED_TRACE("main " + Text(form.frameGeometry()) + ", record "
            + Text(record->frameGeometry()) + ", calibration " + Text(placed) + ", ULOŽIT DATA "
            + Text(save));
        EXPECT_EQ(Control<QPushButton>(form, "Command4")->text(), u"ULOŽIT DATA");
        // The save button stays clear in every case, even where the whole main window cannot.
        EXPECT_FALSE(placed.intersects(save));
        // Only where the screen has room must the calibration window clear the whole main window;
        // at 0,340 it may overlap it.
        if (c.room) {
            EXPECT_FALSE(placed.intersects(form.frameGeometry()));
        }
        // Wholly on the available screen and no smaller than its minimum size hint.
        EXPECT_TRUE(screen.contains(placed));
        EXPECT_GE(calibration->width(), calibration->minimumSizeHint().width());
        EXPECT_GE(calibration->height(), calibration->minimumSizeHint().height());
        for (const char* name : { "SeriesRuns", "SeriesPoints" }) {
            SCOPED_TRACE(name);
            auto* table = Control<QTableWidget>(*calibration, name);
            // Every column fits: the header is no wider than the visible area and the scroll bar
            // has no range.
            EXPECT_LE(table->horizontalHeader()->length(), table->viewport()->width());
            EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        }
        // Printed so the placements show in the test log even when every check passes.
        std::printf("%s: main %s, record %s, calibration %s, its least %dx%d\n", c.what,
            Text(form.frameGeometry()).c_str(), Text(record->frameGeometry()).c_str(),
            Text(placed).c_str(), calibration->minimumSizeHint().width(),
            calibration->minimumSizeHint().height());
        // Closing the record window ends the case before the next main window is built.
        record->close();
    }
}

} // namespace
} // namespace hydravelon
