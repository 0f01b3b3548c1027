// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rs232.h"

#include <QObject>
#include <deque>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace hydravelon::testing
{

// Records every call with its arguments and hands out scripted frames, whatever the port.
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

    // Bytes that arrived without a line end or a quiet gap: they join those sent before and are
    // handed out together as the oldest frame, which is no whole reading, at `arrival`. Like
    // SendReading(), it calls the handler from the event loop afterwards, as the line does.
    void Send(std::string_view bytes)
    {
        m_waiting.insert(m_waiting.end(), bytes.begin(), bytes.end());
        Tell();
    }
    // A whole reading, handed out after what Send() gave, as a frame of its own; marked as one
    // whose gaps the reader could not tell (Frame::gapUnknown) when `gapUnknown`.
    void SendReading(std::string_view bytes, bool gapUnknown = false)
    {
        m_readings.push_back({ std::string(bytes), gapUnknown });
        Tell();
    }
    std::size_t Waiting() const { return m_waiting.size(); }
    // Every call but TakeFrame, which the ticks make many of.
    std::vector<Call> ControlCalls() const;
    // The ports TakeFrame was asked for.
    std::vector<int> ReadPorts() const;

    bool opens = true;
    // What LastFailure gives for any port; an open that succeeds, or CLOSECOM, clears it.
    LineFailure failure;
    // The device an open that succeeds reports.
    QString device = QStringLiteral("/dev/ttyS0");
    std::vector<Call> calls;

    LineOpening Open(const LineSettings& settings) override;
    std::optional<Frame> TakeFrame(std::int16_t port, FrameTake take) override;
    std::int16_t CLOSECOM(std::int16_t port) override;
    std::int16_t DTR(std::int16_t port, std::int16_t state) override;
    std::int16_t RTS(std::int16_t port, std::int16_t state) override;
    LineFailure LastFailure(std::int16_t /*port*/) const override { return failure; }
    void WhenReadingWaits(std::function<void()> handler) override
    {
        readingHandler = std::move(handler);
    }

    // The arrival of every frame handed out; unset, the latest time there is, which the session
    // takes as the moment it takes the frame.
    std::optional<std::chrono::steady_clock::time_point> arrival;
    // The handler the caller gave to WhenReadingWaits.
    std::function<void()> readingHandler;

private:
    void Tell()
    {
        // Through an object of its own, so that a call still waiting goes with the fake.
        QMetaObject::invokeMethod(
            &m_teller,
            [this] {
                if (readingHandler)
                    readingHandler();
            },
            Qt::QueuedConnection);
    }

    QObject m_teller;
    std::deque<char> m_waiting;
    struct Reading {
        std::string bytes;
        bool gapUnknown;
    };
    std::deque<Reading> m_readings;
};

} // namespace hydravelon::testing
