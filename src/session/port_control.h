// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "line_settings.h"
#include "rs232.h"

#include <QString>
#include <QStringView>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace hydravelon
{

// The status texts. The one after a stop ends in a blank, unlike the one at start-up.
inline constexpr auto kStatusAtStartUp = u"COM VYPNUT";
inline constexpr auto kStatusOpen = u"COM ZAPNUT";
inline constexpr auto kStatusFailed = u"COM CHYBA";
inline constexpr auto kStatusStopped = u"COM VYPNUT ";

// The line a start opens, as the user chose it in the six line settings.
struct LineChoice {
    // The port the first setting names: 0 for no port, nothing when its number is out of range.
    std::optional<std::int16_t> port { 1 };
    // The port with the other settings; nothing when a number in any of them is out of range.
    std::optional<LineSettings> line { LineSettings { 1, 1200, 0, 8, 0, 1 } };
    bool operator==(const LineChoice&) const = default;
};

// The six line settings as typed or picked (port, baud rate, parity, data bits, stop bits,
// buffer), read as a start reads them: each by its leading number (LeadingNumber()), rounded
// down, in the range of the library's integers.
LineChoice LineChoiceOf(const std::array<QString, 6>& settings);

// The port that the text of the port setting names, as a start takes it: 0 for no port, nothing
// when the number is out of range.
std::optional<std::int16_t> PortOfSetting(QStringView text);

struct StartOutcome {
    enum class Result {
        Opened,
        NoPort, // the port setting names no port from 1 to 7
        OutOfRange, // a setting holds a number no conversion can hold
        OpenFailed, // the library could not open the port: it tells why
    };
    Result result = Result::NoPort;
    LineSettings settings; // when the port was opened
    LineOpening opening; // what the open did, when there was one
};

// Closes `port`, which an earlier start opened, then opens the port `choice` names, and sets
// `port` to it; to 0 when the start opened nothing.
StartOutcome StartMeasurement(std::int16_t& port, RS232& line, const LineChoice& choice);

// Why a start did not open the port, in Czech; empty after one that did.
QString StartFailureText(const StartOutcome& outcome);

// The status text after a start.
QString StatusAfterStart(const StartOutcome& outcome);

// Closes the port.
void StopMeasurement(std::int16_t port, RS232& line);

// Drops DTR and RTS and closes the port: what an exit and the close of the window do.
void ReleasePort(std::int16_t port, RS232& line);

} // namespace hydravelon
