// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <functional>

class QSocketNotifier;

namespace hydravelon
{

// Turns SIGTERM, SIGINT and SIGHUP (a kill, Ctrl+C in the terminal, a logout) into a call of
// `onSignal` on the event thread, so that the program ends the way a close of its window ends
// it and the port it holds is released. The handler itself only writes a byte to a pipe, which
// is all a signal handler may safely do. One instance at a time; the default handlers return
// when it goes. The signals and the pipe are POSIX's (termination_signals_posix.cpp).
class TerminationSignals final : public QObject
{
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

private:
    std::function<void()> m_onSignal;
    QSocketNotifier* m_notifier = nullptr;
};

// Makes a write into a pipe whose reader has gone (`--csv - | head -1`) fail with EPIPE instead of
// ending the program by SIGPIPE, so that it ends in order, releases its port and says why. For
// the whole process, as a signal's disposition is.
void IgnoreBrokenPipe();

} // namespace hydravelon
