// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <optional>

namespace hydravelon
{

// What the window's operations share. The window owns it for its whole life.
struct MeterState {
    // The serial port number in use; written only by StartMeasurement. Empty before the first
    // start, which every comparison and conversion takes as 0. A stop leaves it as it is.
    std::optional<double> port;
    // The flow constant as the last reading tick read it from Text3.
    double constant = 0;
};

} // namespace hydravelon
