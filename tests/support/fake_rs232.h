// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rs232.h"

#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace hydravelon::testing
{

// Records every call with its arguments and hands out scripted bytes, whatever the port.
class FakeRS232 final : public RS232
{
public:
    struct Call {
        std::string routine;
        std::vector<int> arguments;
        bool operator==(const Call&) const = default;
        friend void PrintTo(const Call& call, std::ostream* out)
        {
            *out << call.routine << '(';
            for (std::size_t i = 0; i < call.arguments.size(); ++i)
                *out << (i == 0 ? "" : ", ") << call.arguments[i];
            *out << ')';
        }
    };

    void Send(std::string_view bytes)
    {
        m_waiting.insert(m_waiting.end(), bytes.begin(), bytes.end());
    }
    // A whole reading, handed out after what Send() gave as a frame of its own: its bytes, then
    // -1. ReadingWaits() holds while one waits.
    void SendReading(std::string_view bytes) { m_readings.emplace_back(bytes); }
    std::size_t Waiting() const { return m_waiting.size(); }
    // Every call but READBYTE, which a drain makes many of.
    std::vector<Call> ControlCalls() const;
    std::vector<int> ReadPorts() const;

    std::int16_t openResult = 1;
    // Whether READBYTE calls are recorded too; a fuzzer that feeds floods turns it off.
    bool recordReads = true;
    // What LastFailure gives for any port; an open that succeeds, or CLOSECOM, clears it.
    LineFailure failure;
    std::vector<Call> calls;

    std::int16_t OPENCOM(std::int16_t port, std::int32_t baudRate, std::int16_t parity,
        std::int16_t dataBits, std::int16_t stopBits, std::int16_t fixed100,
        std::int16_t bufferSetting) override;
    std::int16_t READBYTE(std::int16_t port) override;
    std::int16_t CLOSECOM(std::int16_t port) override;
    std::int16_t DTR(std::int16_t port, std::int16_t state) override;
    std::int16_t RTS(std::int16_t port, std::int16_t state) override;
    LineFailure LastFailure(std::int16_t /*port*/) const override { return failure; }
    bool ReadingWaits(std::int16_t /*port*/) const override { return !m_readings.empty(); }
    std::optional<std::chrono::steady_clock::time_point> FrameArrival(
        std::int16_t /*port*/) const override
    {
        return arrival;
    }
    void WhenReadingWaits(std::function<void()> handler) override
    {
        readingHandler = std::move(handler);
    }

    // What FrameArrival gives.
    std::optional<std::chrono::steady_clock::time_point> arrival;
    // The handler the caller gave to WhenReadingWaits.
    std::function<void()> readingHandler;

private:
    std::deque<char> m_waiting;
    std::deque<std::string> m_readings;
    bool m_inReading = false; // READBYTE hands out a reading's bytes
};

} // namespace hydravelon::testing
