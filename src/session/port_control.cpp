// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "port_control.h"

#include "conversions.h"
#include "failure_text.h"
#include "form_texts.h"
#include "meter_state.h"
#include "rs232.h"

#include <QString>

namespace hydravelon
{

namespace
{

std::optional<double> ListSetting(const FormTexts& form, int list)
{
    const auto number = LeadingNumber(form.LineSettingText(list));
    if (!number)
        return std::nullopt;
    return RoundDown(*number);
}

// A list's setting as the library takes it; empty when the number does not fit.
template <typename Int> std::optional<Int> LineArgument(const FormTexts& form, int list)
{
    const auto setting = ListSetting(form, list);
    if (!setting)
        return std::nullopt;
    if constexpr (sizeof(Int) == sizeof(std::int16_t))
        return ToInt16(setting);
    else
        return ToInt32(setting);
}

// A port number outside 16 bits can name no port that is open; there is nothing to call.
void ReleasePort(const MeterState& state, RS232& line)
{
    const auto port = ToInt16(state.port);
    if (!port)
        return;
    line.DTR(*port, 0);
    line.RTS(*port, 0);
    line.CLOSECOM(*port);
}

// Sets the port number from Combo1 and opens it with the settings of the other lists.
StartOutcome OpenFromLists(MeterState& state, RS232& line, const FormTexts& form)
{
    using Result = StartOutcome::Result;
    const auto port = PortOfList(form.LineSettingText(1));
    if (!port)
        return { Result::OutOfRange, {} };
    state.port = *port;

    const auto baud = LineArgument<std::int32_t>(form, 2);
    const auto parity = LineArgument<std::int16_t>(form, 3);
    const auto dataBits = LineArgument<std::int16_t>(form, 4);
    const auto stopBits = LineArgument<std::int16_t>(form, 5);
    const auto buffer = LineArgument<std::int16_t>(form, 6);
    if (!baud || !parity || !dataBits || !stopBits || !buffer)
        return { Result::OutOfRange, {} };
    if (*port == 0)
        return { Result::NoPort, {} };
    const LineSettings settings { *port, *baud, *parity, *dataBits, *stopBits, *buffer };
    return { Open(line, settings) != 0 ? Result::Opened : Result::OpenFailed, settings };
}

} // namespace

std::int16_t Open(RS232& line, const LineSettings& settings)
{
    return line.OPENCOM(settings.port, settings.baudRate, settings.parity, settings.dataBits,
        settings.stopBits, 100, settings.bufferSetting);
}

StartOutcome StartMeasurement(MeterState& state, RS232& line, FormTexts& form)
{
    // Whatever an earlier start opened is closed first, so that a start never leaves a port
    // open behind a number that no longer names it.
    if (const auto held = ToInt16(state.port); held && *held > 0)
        line.CLOSECOM(*held);

    const StartOutcome outcome = OpenFromLists(state, line, form);
    const bool opened = outcome.result == StartOutcome::Result::Opened;
    form.SetStatusText(QString::fromUtf16(opened ? kStatusOpen : kStatusFailed));
    if (!opened)
        state.port = 0;
    return outcome;
}

QString StartFailureText(const StartOutcome& outcome, const RS232& line)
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
    return FailureText(outcome.settings.port, line.LastFailure(outcome.settings.port));
}

std::optional<std::int16_t> PortOfList(QStringView combo1)
{
    const auto number = LeadingNumber(combo1);
    if (!number)
        return std::nullopt;
    const auto whole = ToInt32(RoundDown(*number));
    if (!whole)
        return std::nullopt;
    // Two's complement AND: -1 gives 7, 9 gives 1, 8 gives 0.
    return static_cast<std::int16_t>(*whole & 7);
}

void StopMeasurement(const MeterState& state, RS232& line, FormTexts& form)
{
    if (const auto port = ToInt16(state.port))
        line.CLOSECOM(*port);
    form.SetStatusText(QString::fromUtf16(kStatusStopped));
    form.SetFrequencyText(QStringLiteral(" "));
    form.SetFlowText(QStringLiteral(" "));
}

void ExitProgram(const MeterState& state, RS232& line, const std::function<void()>& endProgram)
{
    ReleasePort(state, line);
    endProgram();
}

void WindowUnload(const MeterState& state, RS232& line)
{
    ReleasePort(state, line);
}

} // namespace hydravelon
