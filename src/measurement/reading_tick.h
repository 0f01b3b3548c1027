// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArrayView>
#include <QLocale>
#include <QString>
#include <optional>

namespace hydravelon
{

// One reading of the meter as the read-outs show it.
struct Reading {
    double frequency = 0;
    // The flow rounded to five places; empty without a usable constant (the flow is blank).
    std::optional<double> flow;
    double constant = 0; // what the frequency was divided by
    bool operator==(const Reading&) const = default;
};

// The reading the bytes of one frame make, read with a point or the locale's decimal separator
// (see ReceivedNumber()); the flow is the frequency divided by `constant`. Nothing when the bytes
// form no number.
std::optional<Reading> ReadingOfFrame(QByteArrayView bytes, double constant, const QLocale& locale);

// The frequency read-out's text: "57 Hz" after a blank in the sign position, "-3.5 Hz".
QString FrequencyReadOut(double frequency);
// The flow read-out's text, in the locale's decimal separator; empty without a flow.
QString FlowReadOut(const std::optional<double>& flow, const QLocale& locale);

} // namespace hydravelon
