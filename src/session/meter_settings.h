// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "conversions.h"
#include "flow_unit.h"

#include <QStringView>

namespace hydravelon
{

// What the session divides and names the flow by.
struct MeterSettings {
    // The meter's constant: the frequency divided by it is the flow; 0 while there is none,
    // which leaves the flow blank.
    double constant = 0;
    FlowUnit flowUnit = FlowUnit::PerMinute; // what the constant means
    bool operator==(const MeterSettings&) const = default;
};

// The constant as typed: its leading number (LeadingNumber(): a point as the only decimal
// separator). A text without a number, or one too large for a double, is no usable constant.
inline double ConstantOf(QStringView typed)
{
    return LeadingNumber(typed).value_or(0);
}

} // namespace hydravelon
