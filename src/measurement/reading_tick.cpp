// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "reading_tick.h"

#include "code_page.h"
#include "conversions.h"

#include <cmath>

namespace hydravelon
{

std::optional<Reading> ReadingOfFrame(QByteArrayView bytes, double constant, const QLocale& locale)
{
    QString received;
    received.reserve(bytes.size());
    for (const char byte : bytes)
        received += *CharFromCode(static_cast<unsigned char>(byte));

    // Bytes that form no number (noise, a half-sent reading with a letter) make no reading.
    const auto frequency = ReceivedNumber(received, locale);
    if (!frequency)
        return std::nullopt;
    // Before a constant is typed it is 0: the flow cannot be computed and is shown blank.
    const double quotient = constant != 0 ? *frequency / constant : NAN;
    Reading reading { *frequency, std::nullopt, constant };
    if (std::isfinite(quotient))
        reading.flow = RoundToPlaces(quotient, 5);
    return reading;
}

QString FrequencyReadOut(double frequency)
{
    return SignPositionText(frequency) + u" Hz";
}

QString FlowReadOut(const std::optional<double>& flow, const QLocale& locale)
{
    return flow ? GeneralNumberText(*flow, locale) : QString();
}

} // namespace hydravelon
