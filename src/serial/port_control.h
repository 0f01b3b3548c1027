// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <functional>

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

// Closes the port an earlier start opened, then takes the port number and line settings from the
// six lists and opens the port. A start that opens nothing, a list whose number no conversion
// can hold included, shows "COM CHYBA" and leaves the port number at 0.
void StartMeasurement(MeterState& state, RS232& line, FormTexts& form);

// Closes the port and blanks the read-outs; the port number is kept, so the reading tick goes
// on polling the closed port.
void StopMeasurement(const MeterState& state, RS232& line, FormTexts& form);

// Drops DTR and RTS, closes the port and ends the program at once through `endProgram`, which
// must not close the window: the unload step does not run after an exit.
void ExitProgram(const MeterState& state, RS232& line, const std::function<void()>& endProgram);

// Run while the window closes, which it never refuses: the same calls as an exit.
void WindowUnload(const MeterState& state, RS232& line);

} // namespace hydravelon
