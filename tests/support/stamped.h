// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "stamped_reading.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <chrono>
#include <cmath>

namespace hydravelon::testing
{

// `seconds` on the steady clock readings are stamped with, to the millisecond.
inline MonotonicTime At(double seconds)
{
    return std::chrono::duration_cast<MonotonicTime>(
        std::chrono::milliseconds(std::llround(seconds * 1000)));
}

// 14:05:09.123 on a winter day in Central Europe: where a test's session begins on the wall.
inline QDateTime SessionStart()
{
    return QDateTime(QDate(2026, 12, 12), QTime(14, 5, 9, 123), Qt::OffsetFromUTC, 3600);
}

// `reading` taken `at` on the steady clock, in a session whose wall clock read `wallStart` at
// the steady clock's zero: the two clocks run together, as they do while the program runs.
inline StampedReading Stamped(
    const Reading& reading, MonotonicTime at, const QDateTime& wallStart = SessionStart())
{
    return { reading,
        wallStart.addMSecs(std::chrono::duration_cast<std::chrono::milliseconds>(at).count()), at };
}

} // namespace hydravelon::testing
