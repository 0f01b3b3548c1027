// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

namespace hydravelon
{

// What raises an alarm: each limit is optional; none given, no alarm is ever raised.
struct AlarmLimits {
    std::optional<double> flowHigh; // in the record's flow unit
    std::optional<double> flowLow; // in the record's flow unit
    std::optional<double> volumeLitres; // the session's volume
    std::optional<double> silenceSeconds; // no reading for this long while measuring
    // How long a flow must stay beyond its limit before its alarm starts; 0: the first reading.
    double delaySeconds = 0;
    // A flow alarm ends once the flow is back inside its limit by this share of it.
    double hysteresis = 0.02;

    bool Any() const { return flowHigh || flowLow || volumeLitres || silenceSeconds; }
    bool operator==(const AlarmLimits&) const = default;
};

} // namespace hydravelon
