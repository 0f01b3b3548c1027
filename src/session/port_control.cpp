// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "port_control.h"

#include "conversions.h"
#include "failure_text.h"

#include <QString>

namespace hydravelon
{

namespace
{

// A setting as the library takes it; empty when the number does not fit.
template <typename Int> std::optional<Int> SettingNumber(QStringView text)
{
    // Int's size chooses the conversion at compile time: 16-bit settings use ToInt16, the baud
    // rate uses ToInt32, both after rounding down.
    const auto number = LeadingNumber(text);
    if (!number)
        return std::nullopt;
    if constexpr (sizeof(Int) == sizeof(std::int16_t))
        return ToInt16(RoundDown(*number));
    else
        return ToInt32(RoundDown(*number));
}

} // namespace

LineChoice LineChoiceOf(const std::array<QString, 6>& settings)
{
    // Fields 1 to 5 are baud, parity, data bits, stop bits and buffer. The line stays empty unless
    // the port and all five parse, and StartMeasurement() reports that as OutOfRange.
    LineChoice choice { PortOfSetting(settings[0]), std::nullopt };
    const auto baud = SettingNumber<std::int32_t>(settings[1]);
    const auto parity = SettingNumber<std::int16_t>(settings[2]);
    const auto dataBits = SettingNumber<std::int16_t>(settings[3]);
    const auto stopBits = SettingNumber<std::int16_t>(settings[4]);
    const auto buffer = SettingNumber<std::int16_t>(settings[5]);
    if (choice.port && baud && parity && dataBits && stopBits && buffer)
        choice.line = LineSettings { *choice.port, *baud, *parity, *dataBits, *stopBits, *buffer };
    return choice;
}

std::optional<std::int16_t> PortOfSetting(QStringView text)
{
    const auto number = LeadingNumber(text);
    if (!number)
        return std::nullopt;
    // The number is rounded down before masking, so "9.7" gives 9 and then port 1. The result is
    // always 0 to 7.
    const auto whole = ToInt32(RoundDown(*number));
    if (!whole)
        return std::nullopt;
    // Two's complement AND: -1 gives 7, 9 gives 1, 8 gives 0.
    return static_cast<std::int16_t>(*whole & 7);
}

StartOutcome StartMeasurement(std::int16_t& port, RS232& line, const LineChoice& choice)
{
    using Result = StartOutcome::Result;
    // Whatever an earlier start opened is closed first, so that a start never leaves a port
    // open behind a number that no longer names it.
    if (port > 0)
        line.CLOSECOM(port);
    // Port is zeroed before any check, so a start that fails leaves the caller's port at 0.
    port = 0;
    if (!choice.line)
        return { Result::OutOfRange, {}, {} };
    // Port 0 comes from a setting such as 8 or 0 and is reported as NoPort, not as a failed open.
    if (choice.line->port == 0)
        return { Result::NoPort, {}, {} };
    const LineOpening opening = line.Open(*choice.line);
    if (!opening.opened)
        return { Result::OpenFailed, *choice.line, opening };
    // The caller's port is set only once the open has succeeded.
    port = choice.line->port;
    return { Result::Opened, *choice.line, opening };
}

QString StartFailureText(const StartOutcome& outcome)
{
    switch (outcome.result) {
    case StartOutcome::Result::Opened:
        return {};
    case StartOutcome::Result::NoPort:
        return QStringLiteral("První seznam nenabízí port 1 až 7.");
    case StartOutcome::Result::OutOfRange:
        return QStringLiteral("Číslo v některém seznamu je mimo rozsah.");
    case StartOutcome::Result::OpenFailed:
        break;
    }
    // OpenFailed takes its text from the library's failure for the port that was asked for.
    return FailureText(outcome.settings.port, outcome.opening.failure);
}

QString StatusAfterStart(const StartOutcome& outcome)
{
    return QString::fromUtf16(
        outcome.result == StartOutcome::Result::Opened ? kStatusOpen : kStatusFailed);
}

void StopMeasurement(std::int16_t port, RS232& line)
{
    line.CLOSECOM(port);
}

void ReleasePort(std::int16_t port, RS232& line)
{
    // DTR and RTS are dropped before the port closes; both Exit and Unload use this release.
    line.DTR(port, 0);
    line.RTS(port, 0);
    line.CLOSECOM(port);
}

} // namespace hydravelon
