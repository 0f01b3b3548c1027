// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The publisher's sleep on Linux: poll() on the broker's socket and an eventfd.
#include "link_waker.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace hydravelon
{

LinkWaker::LinkWaker()
    : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

LinkWaker::~LinkWaker()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void LinkWaker::Wake()
{
    const std::uint64_t one = 1;
    // A full counter already wakes the sleeper, so a failed write loses nothing.
    [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
}

void LinkWaker::Wait(int socket, bool wantWrite, std::chrono::milliseconds timeout)
{
    pollfd waits[2] = { { m_fd, POLLIN, 0 }, { socket, POLLIN, 0 } };
    if (wantWrite)
        waits[1].events |= POLLOUT;
    const nfds_t count = socket >= 0 ? 2 : 1;
    const int milliseconds = timeout.count() < 0 ? 0 : static_cast<int>(timeout.count());
    if (::poll(waits, count, milliseconds) > 0 && (waits[0].revents & POLLIN) != 0) {
        std::uint64_t counter = 0;
        [[maybe_unused]] const auto read = ::read(m_fd, &counter, sizeof counter);
    }
}

} // namespace hydravelon
