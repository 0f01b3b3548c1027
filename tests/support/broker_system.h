// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <cstdint>

namespace hydravelon::testing
{

// A TCP port on 127.0.0.1 that nothing listens on now (0 when none could be had).
std::uint16_t FreeLocalPort();
// Whether something on 127.0.0.1 takes a TCP connection at `port`.
bool AcceptsConnections(std::uint16_t port);
// The name of the user this process runs as.
QByteArray CurrentUserName();
// Stops the process with SIGSTOP: it holds what it has, reads and writes nothing more.
void FreezeProcess(qint64 pid);

} // namespace hydravelon::testing
