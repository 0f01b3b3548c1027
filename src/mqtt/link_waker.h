// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <chrono>

namespace hydravelon
{

// What the publisher's thread sleeps on: the broker's socket and a wake-up that any thread may
// give. libmosquitto's own mosquitto_loop() waits only on its socket, so a message queued by the
// caller would sit until its timeout; waiting here on both and then running mosquitto_loop()
// without a timeout hands new messages on at once.
class LinkWaker
{
public:
    LinkWaker();
    ~LinkWaker();
    LinkWaker(const LinkWaker&) = delete;
    LinkWaker& operator=(const LinkWaker&) = delete;

    // Ends the current or the next Wait(); safe from any thread, never blocks.
    void Wake();
    // Sleeps until `socket` (-1: none) can be read, or written when `wantWrite`, Wake() was
    // called, or `timeout` passed.
    void Wait(int socket, bool wantWrite, std::chrono::milliseconds timeout);

private:
    int m_fd = -1;
};

} // namespace hydravelon
