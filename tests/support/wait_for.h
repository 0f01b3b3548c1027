// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QElapsedTimer>
#include <QTest>

namespace hydravelon::testing
{

// Runs the event loop until `done` holds or the time is up.
template <typename Condition> bool WaitFor(Condition done, int milliseconds = 5000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < milliseconds)
        QTest::qWait(10);
    return done();
}

} // namespace hydravelon::testing
