// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "pseudo_terminal.h"

#include <QFile>
#include <QString>
#include <memory>
#include <string_view>

namespace hydravelon::testing
{

// A meter on COMn: a pseudo-terminal the port's link leads to, in a config home of the test's
// own. The link goes with that home. A lock that a program the test killed left on the device
// goes too, while the device is still the test's, so that the next test to get a device of the
// same name can open it.
class MeterOnPort
{
public:
    explicit MeterOnPort(int port = 1)
        : m_port(port)
    {
        Replug();
    }
    ~MeterOnPort() { RemoveLock(); }
    MeterOnPort(const MeterOnPort&) = delete;
    MeterOnPort& operator=(const MeterOnPort&) = delete;

    PseudoTerminal& Device() { return *m_device; }
    QString SlavePath() const { return m_device->SlavePath(); }
    void Write(std::string_view bytes) { m_device->Write(bytes); }
    // The port's links, to lead COMn or another port somewhere else.
    PortLinks& Links() { return m_links; }

    // The meter unplugged and another plugged in: COMn leads to a new pseudo-terminal. What the
    // program does with the old device's lock is its own, for the test to look at.
    void Replug()
    {
        m_device = std::make_unique<PseudoTerminal>();
        m_links.Link(m_port, m_device->SlavePath());
    }

private:
    void RemoveLock()
    {
        if (m_device)
            QFile::remove(LockFileOf(m_device->SlavePath()));
    }

    int m_port;
    PortLinks m_links;
    std::unique_ptr<PseudoTerminal> m_device;
};

} // namespace hydravelon::testing
