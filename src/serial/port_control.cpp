// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "port_control.h"

#include "conversions.h"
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
    const auto number = LeadingNumber(form.ComboText(list));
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

// Sets the port number from Combo1 and opens it with the settings of the other lists. 0 when
// nothing opened: no port, an open that failed, or a list whose number no conversion can hold.
std::int16_t OpenFromLists(MeterState& state, RS232& line, const FormTexts& form)
{
    const auto requested = ListSetting(form, 1);
    if (!requested)
        return 0;
    state.port = requested;
    const auto whole = ToInt32(state.port);
    if (!whole)
        return 0;
    // Two's complement AND: -1 gives 7, 9 gives 1, 8 gives 0.
    state.port = *whole & 7;

    const auto port = static_cast<std::int16_t>(*state.port);
    const auto baud = LineArgument<std::int32_t>(form, 2);
    const auto parity = LineArgument<std::int16_t>(form, 3);
    const auto dataBits = LineArgument<std::int16_t>(form, 4);
    const auto stopBits = LineArgument<std::int16_t>(form, 5);
    const auto buffer = LineArgument<std::int16_t>(form, 6);
    if (port == 0 || !baud || !parity || !dataBits || !stopBits || !buffer)
        return 0;
    return line.OPENCOM(port, *baud, *parity, *dataBits, *stopBits, 100, *buffer);
}

} // namespace

void StartMeasurement(MeterState& state, RS232& line, FormTexts& form)
{
    // Whatever an earlier start opened is closed first, so that a start never leaves a port
    // open behind a number that no longer names it.
    if (const auto held = ToInt16(state.port); held && *held > 0)
        line.CLOSECOM(*held);

    const std::int16_t opened = OpenFromLists(state, line, form);
    form.SetLabel1(QString::fromUtf16(opened == 0 ? kStatusFailed : kStatusOpen));
    if (opened == 0)
        state.port = 0;
}

void StopMeasurement(const MeterState& state, RS232& line, FormTexts& form)
{
    if (const auto port = ToInt16(state.port))
        line.CLOSECOM(*port);
    form.SetLabel1(QString::fromUtf16(kStatusStopped));
    form.SetText1(QStringLiteral(" "));
    form.SetText2(QStringLiteral(" "));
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
