// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "line_settings.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

namespace hydravelon
{

// One reading of the meter as the line delivered it: a line without its line end, or the bytes
// the line delivered between two quiet spells where they held no line end.
struct Frame {
    QByteArray bytes;
    // When its last byte arrived: for a line, when the read that held its line end was made.
    std::chrono::steady_clock::time_point arrival;
    // True when a line end or a quiet line ended it; false when it was let go because too many
    // bytes waited without either (a flood).
    bool whole = true;
    // True when the reader looked at the line too late to tell whether it fell quiet inside these
    // bytes (a late wake-up, or pieces that had each come after a quiet spell taken in one read):
    // they may be two readings run together, or a piece of one. No reading is made of them.
    bool gapUnknown = false;
};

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
    // The settings of an open that the line cannot take, found before opening.
    enum Refused : unsigned {
        kBaudRate = 1,
        kParity = 2,
        kDataBits = 4,
        kStopBits = 8,
    };
    LineFailure(Kind why = Kind::None, QString path = {}, QString words = {},
        unsigned refusedSettings = 0, LineSettings asked = {})
        : kind(why)
        , device(std::move(path))
        , detail(std::move(words))
        , refused(refusedSettings)
        , settings(asked)
    {
    }

    Kind kind = Kind::None;
    QString device; // the device path the port stands for
    QString detail; // the system's own words
    unsigned refused = 0; // for UnsupportedSetting: which of `settings` (Refused flags)
    LineSettings settings; // what the open that failed was asked for
    bool operator==(const LineFailure&) const = default;
};

// What an open did.
struct LineOpening {
    bool opened = false;
    QString device; // the device path the port stood for, opened or not
    LineFailure failure; // why it did not open; Kind::None when it did
};

// Which frame TakeFrame hands out.
enum class FrameTake {
    Oldest, // the oldest frame that waits, whatever it is
    UpToReading, // the oldest, but only while a whole reading waits, as it or behind it
};

// The serial line library. A port number n from 1 to 7 names COMn.
class RS232
{
public:
    virtual ~RS232() = default;

    // Opens the port of `settings` with them. A port that is open already is opened anew.
    virtual LineOpening Open(const LineSettings& settings) = 0;
    // The oldest frame waiting on the port, as `take` asks; nothing when none waits or the port
    // is not open. Never waits.
    virtual std::optional<Frame> TakeFrame(std::int16_t port, FrameTake take) = 0;
    // Calls for a port that is not open do nothing.
    virtual std::int16_t CLOSECOM(std::int16_t port) = 0;
    virtual std::int16_t DTR(std::int16_t port, std::int16_t state) = 0;
    virtual std::int16_t RTS(std::int16_t port, std::int16_t state) = 0;

    // Why the port is not open: the reason its last open failed, or that its device went away
    // while it was open. Kind::None while it is open or after CLOSECOM.
    virtual LineFailure LastFailure(std::int16_t port) const = 0;

    // `handler` is called from the event loop of the thread that made the library, soon after a
    // whole reading or a piece of a flood came to wait on an open port, or its device went away
    // (LastFailure); once for one or more of them. An empty handler, or a later call, ends the
    // calls of an earlier one.
    virtual void WhenReadingWaits(std::function<void()> handler) = 0;

protected:
    RS232() = default;
    RS232(const RS232&) = default;
    RS232& operator=(const RS232&) = default;
};

} // namespace hydravelon
