// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "local_time_system.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <optional>
#include <string>

namespace hydravelon::system
{

namespace
{

// The zone's file is looked at again at most this often: a zone changed on the machine counts
// from then on.
constexpr std::chrono::seconds kZoneCheckInterval { 1 };

} // namespace

std::optional<int> UtcOffsetAt(qint64 secondsSinceEpoch)
{
    // tzset() looks at the zone's file (/etc/localtime) on every call, as Qt's local time does
    // for each conversion; localtime_r() alone uses what the last tzset() read. So tzset() runs
    // when TZ changed and otherwise once a kZoneCheckInterval, not for every reading.
    static std::mutex mutex;
    static std::chrono::steady_clock::time_point checked;
    static std::optional<std::optional<std::string>> zone; // TZ at the last tzset(), once run
    const std::lock_guard lock(mutex);
    const char* variable = std::getenv("TZ");
    std::optional<std::string> now;
    if (variable)
        now = variable;
    const auto at = std::chrono::steady_clock::now();
    if (!zone || *zone != now || at - checked >= kZoneCheckInterval) {
        ::tzset();
        zone = std::move(now);
        checked = at;
    }
    const auto seconds = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local {};
    if (!::localtime_r(&seconds, &local))
        return std::nullopt;
    return static_cast<int>(local.tm_gmtoff);
}

} // namespace hydravelon::system
