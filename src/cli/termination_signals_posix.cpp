// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "termination_signals.h"

#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace hydravelon
{

namespace
{

constexpr std::array kSignals { SIGTERM, SIGINT, SIGHUP };

// The pipe between the handler and the event loop: [0] is read, [1] written.
std::array<int, 2> g_pipe { -1, -1 };

void WriteToPipe(int /*signal*/)
{
    // The handler can interrupt code between a failing call and its look at errno, so errno is
    // given back as it was.
    const int savedErrno = errno;
    const char byte = 1;
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
    errno = savedErrno;
}

void SetHandler(void (*handler)(int))
{
    struct sigaction action {
    };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    // Calls that the signal breaks off are restarted rather than failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (const int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : QObject(parent)
    , m_onSignal(std::move(onSignal))
{
    // Without a pipe there is no notifier and no handler, so the signals keep their defaults and
    // the destructor does nothing.
    if (::pipe2(g_pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0)
        return;
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        // The pipe is non-blocking, so this loop empties it and stops; several signals before it
        // runs give a single call.
        while (::read(g_pipe[0], bytes, sizeof bytes) > 0) { }
        m_onSignal();
    });
    SetHandler(&WriteToPipe);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    // The default handlers come back before the pipe is closed, so no handler writes to a closed
    // or reused descriptor.
    SetHandler(SIG_DFL);
    delete m_notifier;
    for (int& end : g_pipe) {
        ::close(end);
        end = -1;
    }
}

void IgnoreBrokenPipe()
{
    struct sigaction action {
    };
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGPIPE, &action, nullptr);
}

} // namespace hydravelon
