// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace hydravelon
{

// What broke off a running measurement: a stop (or a start afresh, which closes the port
// first), or the device going away, after which the measurement goes on once it is back.
enum class Interruption { Stopped, Lost };

} // namespace hydravelon
