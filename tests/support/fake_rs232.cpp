// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_rs232.h"

#include <utility>

namespace hydravelon::testing
{

std::vector<FakeRS232::Call> FakeRS232::ControlCalls() const
{
    std::vector<Call> control;
    for (const Call& call : calls) {
        if (call.routine != "READBYTE")
            control.push_back(call);
    }
    return control;
}

std::vector<int> FakeRS232::ReadPorts() const
{
    std::vector<int> ports;
    for (const Call& call : calls) {
        if (call.routine == "READBYTE")
            ports.push_back(call.arguments.at(0));
    }
    return ports;
}

std::int16_t FakeRS232::OPENCOM(std::int16_t port, std::int32_t baudRate, std::int16_t parity,
    std::int16_t dataBits, std::int16_t stopBits, std::int16_t fixed100, std::int16_t bufferSetting)
{
    calls.push_back(
        { "OPENCOM", { port, baudRate, parity, dataBits, stopBits, fixed100, bufferSetting } });
    if (openResult != 0)
        failure = {};
    return openResult;
}

std::int16_t FakeRS232::READBYTE(std::int16_t port)
{
    if (recordReads)
        calls.push_back({ "READBYTE", { port } });
    if (m_waiting.empty()) {
        if (std::exchange(m_inReading, false) || m_readings.empty())
            return -1;
        m_waiting.assign(m_readings.front().begin(), m_readings.front().end());
        m_readings.pop_front();
        m_inReading = !m_waiting.empty();
        if (!m_inReading)
            return -1;
    }
    const auto byte = static_cast<unsigned char>(m_waiting.front());
    m_waiting.pop_front();
    return byte;
}

std::int16_t FakeRS232::CLOSECOM(std::int16_t port)
{
    calls.push_back({ "CLOSECOM", { port } });
    failure = {};
    return 1;
}

std::int16_t FakeRS232::DTR(std::int16_t port, std::int16_t state)
{
    calls.push_back({ "DTR", { port, state } });
    return 1;
}

std::int16_t FakeRS232::RTS(std::int16_t port, std::int16_t state)
{
    calls.push_back({ "RTS", { port, state } });
    return 1;
}

} // namespace hydravelon::testing
