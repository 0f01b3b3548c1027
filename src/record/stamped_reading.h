// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "reading_tick.h"

#include <QDateTime>
#include <chrono>

namespace hydravelon
{

// A time from a steady clock (QElapsedTimer, std::chrono::steady_clock). Only differences
// between two such times mean anything; the clock of the day may jump, this one does not.
using MonotonicTime = std::chrono::nanoseconds;

// A reading the window showed, with when it showed it.
struct StampedReading {
    Reading reading;
    QDateTime wallTime; // local, with milliseconds; its UTC offset goes into the recording
    MonotonicTime monotonic {};
};

} // namespace hydravelon
