// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace hydravelon
{
class RS232;
}

namespace hydravelon::testing
{

// A pseudo-terminal whose slave end stands in for a serial device; the test writes on the master
// as the meter would. The slave is in raw mode, so bytes pass unchanged.
class PseudoTerminal
{
public:
    PseudoTerminal();
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    QString SlavePath() const { return m_slavePath; }
    void Write(std::string_view bytes);
    // Writes what the line takes now; returns how many bytes that was.
    std::size_t WriteSome(std::string_view bytes);
    void CloseMaster();
    // Whether some process holds the slave end open.
    bool SlaveOpen() const;

private:
    int m_master = -1;
    QString m_slavePath;
};

// A temporary config home, set as XDG_CONFIG_HOME while it lives, in whose ports folder the
// `comN` links are made.
class PortLinks
{
public:
    PortLinks();
    ~PortLinks();
    PortLinks(const PortLinks&) = delete;
    PortLinks& operator=(const PortLinks&) = delete;

    void Link(int port, const QString& device);
    QString ConfigHome() const { return m_home.path(); }

private:
    QTemporaryDir m_home;
    std::optional<QByteArray> m_previous;
};

// Where Qt Serial Port keeps the lock of a device: the first lock folder of the system there is.
QString LockFileOf(const QString& device);

// Lets the event loop run for a while, as the window's does between ticks: it takes what the
// line delivers into the serial library.
void RunEventsFor(std::chrono::milliseconds time);

// Takes the frames of `port` one after another, their bytes joined, letting the event loop run
// while none waits, until `count` bytes came or the time is up. The pty delivers written bytes a
// moment later, not at once.
std::string ReadBytes(RS232& line, int port, std::size_t count,
    std::chrono::milliseconds timeout = std::chrono::seconds(5));

} // namespace hydravelon::testing
