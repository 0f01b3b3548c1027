// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "posted_call.h"

namespace hydravelon
{

std::mutex& PostedCallLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace hydravelon
