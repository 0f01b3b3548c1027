// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace hydravelon
{

// The log that each save appends to. It lies in the working directory of the process at the
// time of the save; a CSV recording must never go into it.
inline constexpr auto kLogFileName = u"HYDRAVELON.TXT";

} // namespace hydravelon
