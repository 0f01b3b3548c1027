// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace hydravelon
{

// The serial line library. The routine names and the signed 16/32-bit integers are those the
// program has always called. A port number n from 1 to 7 names COMn.
//
// Parity codes: 0 none, 1 odd, 2 even, 3 mark, 4 space. Stop-bit codes: 0 one, 1 one and a
// half, 2 two.
// Why a port is not open when it should be.
struct LineFailure {
    enum class Kind {
        None, // open, or closed by CLOSECOM, or never opened
        NoDevice, // nothing at the port's device path
        NotADevice, // the path is no serial device (a plain file, a folder)
        AccessDenied, // the user may not open the device
        InUse, // another program holds the device
        UnsupportedSetting, // the line cannot take a setting
        Disconnected, // the device went away while the port was open
        Other,
    };
    Kind kind = Kind::None;
    QString device; // the device path the port stands for
    QString detail; // the system's own words, or the setting that was refused
    bool operator==(const LineFailure&) const = default;
};

class RS232
{
public:
    virtual ~RS232() = default;

    // Opens the port with these settings. 0 when it could not be opened, any other value when
    // it is open. A port that is open already is opened anew.
    virtual std::int16_t OPENCOM(std::int16_t port, std::int32_t baudRate, std::int16_t parity,
        std::int16_t dataBits, std::int16_t stopBits, std::int16_t fixed100,
        std::int16_t bufferSetting)
        = 0;
    // The oldest received byte not yet handed out, 0 to 255; -1 when none is waiting or the
    // port is not open. Never waits. The library may hand out the received bytes in frames, a
    // reading each: then -1 also ends each frame, even when the next one waits, so that one
    // drain takes one reading.
    virtual std::int16_t READBYTE(std::int16_t port) = 0;
    // Calls for a port that is not open do nothing.
    virtual std::int16_t CLOSECOM(std::int16_t port) = 0;
    virtual std::int16_t DTR(std::int16_t port, std::int16_t state) = 0;
    virtual std::int16_t RTS(std::int16_t port, std::int16_t state) = 0;

    // Why the port is not open: the reason its last OPENCOM failed, or that its device went away
    // while it was open. Kind::None while it is open or after CLOSECOM.
    virtual LineFailure LastFailure(std::int16_t port) const = 0;

    // Whether a whole reading waits on the port to be handed out, first or behind other frames:
    // a frame that a line end or a quiet line ended. A frame let go because a flooding line
    // never fell quiet does not count.
    virtual bool ReadingWaits(std::int16_t port) const = 0;
    // When the last byte of the frame READBYTE hands out, or handed out last, arrived; nothing
    // when the library does not know.
    virtual std::optional<std::chrono::steady_clock::time_point> FrameArrival(
        std::int16_t port) const = 0;
    // `handler` is called from the event loop of the thread that made the library, soon after a
    // whole reading came to wait on an open port; once for one or more readings. An empty
    // handler, or a later call, ends the calls of an earlier one.
    virtual void WhenReadingWaits(std::function<void()> handler) = 0;

protected:
    RS232() = default;
    RS232(const RS232&) = default;
    RS232& operator=(const RS232&) = default;
};

} // namespace hydravelon
