// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reader_thread_system.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace hydravelon::system
{

namespace
{

// The nice value a raised reader asks for: well ahead of ordinary work and of anything niced.
constexpr int kRaisedNice = -10;

// The thread's own /proc/thread-self/schedstat, kept open: it is read on every read of a line.
class SchedStat
{
public:
    SchedStat()
        : m_fd(::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    {
    }
    ~SchedStat()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    SchedStat(const SchedStat&) = delete;
    SchedStat& operator=(const SchedStat&) = delete;

    // The second of its figures: the nanoseconds the thread spent runnable, waiting for a CPU.
    std::optional<std::chrono::nanoseconds> RunDelay() const
    {
        if (m_fd < 0)
            return std::nullopt;
        std::array<char, 128> text {};
        const ssize_t size = ::pread(m_fd, text.data(), text.size() - 1, 0);
        if (size <= 0)
            return std::nullopt;
        const char* const begin = text.data();
        const char* const end = begin + size;
        const char* second = std::find(begin, end, ' ');
        if (second == end)
            return std::nullopt;
        ++second;
        unsigned long long delay = 0;
        if (std::from_chars(second, end, delay).ec != std::errc {})
            return std::nullopt;
        return std::chrono::nanoseconds(delay);
    }

private:
    int m_fd;
};

} // namespace

ThreadPriority RaiseThreadPriority()
{
    sched_param realtime {};
    realtime.sched_priority = ::sched_get_priority_min(SCHED_FIFO);
    if (realtime.sched_priority >= 0
        && ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &realtime) == 0)
        return ThreadPriority::Realtime;
    // On Linux a nice value belongs to the thread: the rest of the program keeps its own.
    const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, thread);
    if (errno != 0)
        return ThreadPriority::Unchanged;
    // RLIMIT_NICE lets an unprivileged thread go down to 20 minus its value, and no further.
    rlimit limit {};
    if (::getrlimit(RLIMIT_NICE, &limit) != 0)
        return ThreadPriority::Unchanged;
    const int lowest = limit.rlim_cur == RLIM_INFINITY
        ? -20
        : 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
    const int wanted = std::max(kRaisedNice, lowest);
    if (wanted < now && ::setpriority(PRIO_PROCESS, thread, wanted) == 0)
        return ThreadPriority::Raised;
    return ThreadPriority::Unchanged;
}

std::optional<std::chrono::nanoseconds> TimeWaitedToRun()
{
    thread_local const SchedStat stat;
    return stat.RunDelay();
}

} // namespace hydravelon::system
