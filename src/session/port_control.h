// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>
#include <optional>

namespace hydravelon
{

class FormTexts;
class RS232;
struct MeterState;

// Status texts of Label1. The one after a stop ends in a blank, unlike the one at start-up.
inline constexpr auto kStatusAtStartUp = u"COM VYPNUT";
inline constexpr auto kStatusOpen = u"COM ZAPNUT";
inline constexpr auto kStatusFailed = u"COM CHYBA";
inline constexpr auto kStatusStopped = u"COM VYPNUT ";

// What OPENCOM is called with.
struct LineSettings {
    std::int16_t port = 0;
    std::int32_t baudRate = 0;
    std::int16_t parity = 0;
    std::int16_t dataBits = 0;
    std::int16_t stopBits = 0;
    std::int16_t bufferSetting = 0;
    bool operator==(const LineSettings&) const = default;
};

std::int16_t Open(RS232& line, const LineSettings& settings);

struct StartOutcome {
    enum class Result {
        Opened,
        NoPort, // the first list names no port from 1 to 7
        OutOfRange, // a list holds a number no conversion can hold
        OpenFailed, // the library could not open the port: it tells why
    };
    Result result = Result::NoPort;
    LineSettings settings; // when OPENCOM was called
};

// Closes the port an earlier start opened, then takes the port number and line settings from the
// six lists and opens the port. A start that opens nothing, a list whose number no conversion
// can hold included, shows "COM CHYBA" and leaves the port number at 0.
StartOutcome StartMeasurement(MeterState& state, RS232& line, FormTexts& form);

// Why a start did not open the port, in Czech; empty after one that did.
QString StartFailureText(const StartOutcome& outcome, const RS232& line);

// The port that the text of the first list names, as a start takes it: 0 for no port, nothing
// when the number is out of range.
std::optional<std::int16_t> PortOfList(QStringView combo1);

// Closes the port and blanks the read-outs; the port number is kept, so the reading tick goes
// on polling the closed port.
void StopMeasurement(const MeterState& state, RS232& line, FormTexts& form);

// Drops DTR and RTS, closes the port and ends the program at once through `endProgram`, which
// must not close the window: the unload step does not run after an exit.
void ExitProgram(const MeterState& state, RS232& line, const std::function<void()>& endProgram);

// Run while the window closes, which it never refuses: the same calls as an exit.
void WindowUnload(const MeterState& state, RS232& line);

} // namespace hydravelon
