// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The sockets, the user name and the signals of the test broker on Linux.
#include "broker_system.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hydravelon::testing
{

namespace
{

// Builds an IPv4 address on the loopback interface with port and address in network byte order;
// port 0 lets the kernel pick the port at bind.
sockaddr_in LocalAddress(std::uint16_t port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

std::uint16_t FreeLocalPort()
{
    // SOCK_CLOEXEC keeps this descriptor out of any program that is started while it is open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return 0;
    sockaddr_in address = LocalAddress(0);
    socklen_t length = sizeof address;
    std::uint16_t port = 0;
    // Binding to port 0 makes the kernel choose a free port, and getsockname reads back which one;
    // if either call fails, the result stays 0.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    ::close(fd);
    return port;
}

bool AcceptsConnections(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const sockaddr_in address = LocalAddress(port);
    // A blocking connect succeeds only when a listener accepts; a refused connection returns
    // false.
    const bool accepted
        = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

QByteArray CurrentUserName()
{
    // Looks up the effective user id; with no password entry, the result is an empty QByteArray.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? QByteArray(entry->pw_name) : QByteArray();
}

void FreezeProcess(qint64 pid)
{
    // A pid of zero or below is skipped, because kill would then signal a process group or every
    // process it may reach.
    if (pid > 0)
        ::kill(static_cast<pid_t>(pid), SIGSTOP);
}

} // namespace hydravelon::testing
