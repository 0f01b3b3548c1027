// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_rs232.h"
#include "form1.h"
#include "record_window.h"
#include "recording_window.h"
#include "window_lookup.h"

#include <QApplication>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <string>

namespace hydravelon
{
namespace
{

std::string Text(const QRect& rect)
{
    return std::to_string(rect.x()) + ',' + std::to_string(rect.y()) + ' '
        + std::to_string(rect.width()) + 'x' + std::to_string(rect.height());
}

using testing::RecordWindowOf;

TEST(RecordWindowPlacement, CoversNoneOfTheMainWindowOnAScreenOf1280By1024)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(Text(screen), "0,0 1280x1024");
    const struct {
        const char* what;
        std::optional<QPoint> moveTo; // where the user put the main window; its own place if empty
    } cases[] = {
        { "the main window where it opens", std::nullopt },
        { "at the top left corner", QPoint(0, 0) },
        { "at the top right corner", QPoint(780, 0) },
        { "at the bottom right corner", QPoint(780, 680) },
        { "in the middle at the bottom", QPoint(390, 680) },
        { "at the left edge halfway down: beside it, narrower", QPoint(0, 340) },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakeRS232 line;
        Form1 form(
            line, [] {}, QLocale::c());
        if (c.moveTo)
            form.move(*c.moveTo);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.OpenRecordWindow();
        QWidget* record = RecordWindowOf();
        ASSERT_NE(record, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(record));
        const QRect main = form.frameGeometry();
        const QRect placed = record->frameGeometry();
        SCOPED_TRACE("main " + Text(main) + ", record " + Text(placed));
        EXPECT_FALSE(placed.intersects(main));
        EXPECT_TRUE(screen.contains(placed));
        // Shrunk only as far as the room asks, never below what its controls need.
        EXPECT_GE(record->width(), record->minimumSizeHint().width());
        EXPECT_GE(record->height(), record->minimumSizeHint().height());
        EXPECT_LE(record->width(), 900);
        EXPECT_LE(record->height(), 680);
        std::printf("%s: main %s, record %s, its least %dx%d\n", c.what, Text(main).c_str(),
            Text(placed).c_str(), record->minimumSizeHint().width(),
            record->minimumSizeHint().height());
    }
}

// Recordings opened from the record window are placed by its rule, clear of the main window; on a
// screen without room for them all they cover the record window and each other, not the main one.
TEST(RecordingWindowPlacement, CoverNoneOfTheMainWindow)
{
    const QRect screen = QApplication::primaryScreen()->availableGeometry();
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("missing.csv")); // refused, still shown
    testing::FakeRS232 line;
    Form1 form(
        line, [] {}, QLocale::c());
    form.move(0, 0);
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
    form.OpenRecordWindow();
    auto* record = qobject_cast<RecordWindow*>(RecordWindowOf());
    ASSERT_NE(record, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(record));
    for (int i = 0; i < 3; ++i) {
        QWidget* recording = record->OpenRecording(path);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(recording));
        const QRect placed = recording->frameGeometry();
        SCOPED_TRACE("main " + Text(form.frameGeometry()) + ", record "
            + Text(record->frameGeometry()) + ", recording " + Text(placed));
        EXPECT_FALSE(placed.intersects(form.frameGeometry()));
        EXPECT_TRUE(screen.contains(placed));
        EXPECT_GE(recording->width(), recording->minimumSizeHint().width());
        std::printf("recording %d: %s\n", i + 1, Text(placed).c_str());
    }
}

} // namespace
} // namespace hydravelon
