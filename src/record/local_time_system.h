// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QtGlobal>
#include <optional>

// The system's look-up of the local zone, in a file per system (local_time_posix.cpp).
namespace hydravelon::system
{

// The offset from UTC in seconds that the system's zone has at `secondsSinceEpoch`; nothing
// when the system cannot tell.
std::optional<int> UtcOffsetAt(qint64 secondsSinceEpoch);

} // namespace hydravelon::system
