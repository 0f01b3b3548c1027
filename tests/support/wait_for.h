// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QThread>

namespace hydravelon::testing
{

// Runs the event loop until `done` holds or the time is up. What another thread or process
// does (a close reaching the device, a file written) is waited for with it, never asserted at
// once: on a busy machine it may come late. The bound is generous, as it costs only a failing
// test its time; no test waits a fixed time for an effect.
template <typename Condition> bool WaitFor(Condition done, int milliseconds = 20000)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // As QTest::qWait does, so that objects deleted later go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(10);
    }
    return done();
}

} // namespace hydravelon::testing
