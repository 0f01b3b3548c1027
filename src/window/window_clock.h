// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "stamped_reading.h"

#include <chrono>
#include <functional>

namespace hydravelon
{

// The steady clock the readings are stamped with, as the windows take it: a function, so that a
// test can give a window a clock of its own.
using WindowClock = std::function<MonotonicTime()>;

inline MonotonicTime SteadyNow()
{
    return std::chrono::steady_clock::now().time_since_epoch();
}

} // namespace hydravelon
