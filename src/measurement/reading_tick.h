// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QLocale>
#include <optional>

namespace hydravelon
{

class FormTexts;
class RS232;
struct MeterState;

// At most this many bytes are taken from the line in one run. It is far above what 115200 baud
// delivers in 100 ms (about 1.2 KB) and keeps a line that floods from holding the window; what
// is left waits in the serial library for the next run.
inline constexpr int kMaxBytesPerTick = 16 * 1024;

// What one run showed in the read-outs.
struct Reading {
    double frequency = 0;
    // The rounded flow as Text2 shows it; empty when Text2 was left blank (no usable constant).
    std::optional<double> flow;
    double constant = 0; // what the frequency was divided by
    bool operator==(const Reading&) const = default;
};

// Re-reads the flow constant from Text3 and, while a port is in use, drains the bytes the line
// holds into one text and shows it as the frequency (Text1) and the flow (Text2). The text is
// read with a point or the locale's decimal separator (see ReceivedNumber()). Returns the
// reading it showed, nothing when it changed no read-out.
std::optional<Reading> ReadingTick(
    MeterState& state, RS232& line, FormTexts& form, const QLocale& locale);

} // namespace hydravelon
