// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <cstdint>

namespace hydravelon
{

// The port and the settings a measurement opens its line with. A port number n from 1 to 7
// names COMn. Parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space. Stop-bit codes: 0 one,
// 1 one and a half, 2 two. The buffer setting is accepted and changes nothing.
struct LineSettings {
    std::int16_t port = 0;
    std::int32_t baudRate = 0;
    std::int16_t parity = 0;
    std::int16_t dataBits = 0;
    std::int16_t stopBits = 0;
    std::int16_t bufferSetting = 0;
    bool operator==(const LineSettings&) const = default;
};

} // namespace hydravelon
