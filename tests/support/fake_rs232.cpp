// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "fake_rs232.h"

#include <string>
#include <utility>

namespace hydravelon::testing
{

// Keeps the order in which the calls were made, with every TakeFrame left out.
std::vector<FakeRS232::Call> FakeRS232::ControlCalls() const
{
    std::vector<Call> control;
    for (const Call& call : calls) {
        if (call.routine != "TakeFrame")
            control.push_back(call);
    }
    return control;
}

// Argument 0 of each TakeFrame call is the port it asked for.
std::vector<int> FakeRS232::ReadPorts() const
{
    std::vector<int> ports;
    for (const Call& call : calls) {
        if (call.routine == "TakeFrame")
            ports.push_back(call.arguments.at(0));
    }
    return ports;
}

LineOpening FakeRS232::Open(const LineSettings& settings)
{
    // The six settings are recorded in this fixed order, for tests to compare as one Call.
    calls.push_back({ "Open",
        { settings.port, settings.baudRate, settings.parity, settings.dataBits, settings.stopBits,
            settings.bufferSetting } });
    // A refused open keeps failure and reports its device; a successful one clears failure.
    if (!opens)
        return { false, failure.device, failure };
    failure = {};
    return { true, device, {} };
}

std::optional<Frame> FakeRS232::TakeFrame(std::int16_t port, FrameTake take)
{
    calls.push_back({ "TakeFrame", { port } });
    const auto arrival = this->arrival.value_or(std::chrono::steady_clock::time_point::max());
    // Bytes from Send come first, whole, when the take is Oldest or a reading waits behind them.
    // For example, after Send("12") and SendReading("3.4\r\n"), a non-Oldest take gives "12" and
    // then the reading.
    if (!m_waiting.empty() && (take == FrameTake::Oldest || !m_readings.empty())) {
        const std::string bytes(m_waiting.begin(), m_waiting.end());
        Frame frame { QByteArray::fromStdString(bytes), arrival, false };
        m_waiting.clear();
        return frame;
    }
    if (m_readings.empty())
        return std::nullopt;
    // The true marks a whole reading, unlike the partial frame above.
    Frame frame { QByteArray::fromStdString(m_readings.front().bytes), arrival, true,
        m_readings.front().gapUnknown };
    m_readings.pop_front();
    return frame;
}

std::int16_t FakeRS232::CLOSECOM(std::int16_t port)
{
    calls.push_back({ "CLOSECOM", { port } });
    // Like DTR and RTS, this always reports success with 1.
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
