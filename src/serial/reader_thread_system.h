// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>
#include <optional>

// The system calls of the thread that reads the serial lines, in a file per system
// (reader_thread_posix.cpp).
namespace hydravelon::system
{

// What RaiseThreadPriority() got.
enum class ThreadPriority {
    Realtime, // the lowest real-time priority: ahead of every ordinary thread
    Raised, // a lower nice value than the program's, as far as the system lets it go
    Unchanged, // the system let it have neither
};

// Gives the calling thread the priority a reader of the serial lines needs, so that the time a
// reading arrived is told by when it came, not by when the machine had time: a real-time one
// where the system allows it (root, or the service's unit through LimitRTPRIO), else a lower
// nice value where the system allows that (LimitNICE, limits.conf). Where neither is allowed the
// thread stays as it was, and nothing else happens.
ThreadPriority RaiseThreadPriority();

// How long the calling thread has waited, in all, to run once it could: the sum of its
// wake-ups' delays, on a machine busy with other programs. Nothing where the system does not
// tell.
std::optional<std::chrono::nanoseconds> TimeWaitedToRun();

} // namespace hydravelon::system
