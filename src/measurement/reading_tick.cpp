// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reading_tick.h"

#include "code_page.h"
#include "conversions.h"
#include "form_texts.h"
#include "meter_state.h"
#include "rs232.h"

#include <cmath>

namespace hydravelon
{

std::optional<Reading> ReadingTick(
    MeterState& state, RS232& line, FormTexts& form, const QLocale& locale)
{
    // A constant too large for a double is no usable constant; like an empty one it leaves the
    // flow blank.
    state.constant = LeadingNumber(form.ConstantText()).value_or(0);

    if (!(state.port.value_or(0) > 0))
        return std::nullopt;
    // A port number outside 16 bits names no port the library could have open.
    const auto port = ToInt16(state.port);
    if (!port)
        return std::nullopt;

    QString received;
    for (int count = 0; count < kMaxBytesPerTick; ++count) {
        const auto code = CharFromCode(line.READBYTE(*port));
        if (!code)
            break;
        received += *code;
    }
    if (received.isEmpty())
        return std::nullopt;

    // Bytes that form no number (noise, a half-sent reading with a letter) leave both displays
    // as they were.
    const auto frequency = ReceivedNumber(received, locale);
    if (!frequency)
        return std::nullopt;
    form.SetFrequencyText(SignPositionText(*frequency) + u" Hz");

    // Before a constant is typed it is 0: the flow cannot be computed and is shown blank.
    const double quotient = state.constant != 0 ? *frequency / state.constant : NAN;
    Reading shown { *frequency, std::nullopt, state.constant };
    if (std::isfinite(quotient))
        shown.flow = RoundToPlaces(quotient, 5);
    form.SetFlowText(shown.flow ? GeneralNumberText(*shown.flow, locale) : QString());
    return shown;
}

} // namespace hydravelon
