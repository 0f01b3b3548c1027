// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace hydravelon
{

// The time unit of the flow the meter shows. The constant decides it: a sensor given in hertz
// per litre a minute (7.5 Hz per l/min) shows litres a minute.
enum class FlowUnit { PerSecond, PerMinute, PerHour };

constexpr double SecondsPer(FlowUnit unit)
{
    switch (unit) {
    case FlowUnit::PerSecond:
        return 1;
    case FlowUnit::PerMinute:
        return 60;
    case FlowUnit::PerHour:
        return 3600;
    }
    return 60;
}

} // namespace hydravelon
