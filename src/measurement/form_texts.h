// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace hydravelon
{

// The texts a measurement reads and writes: the read-outs, the constant, the six line settings
// and the status. The window implements it over its controls (Text1, Text2, Text3, Combo1 to
// Combo6, Label1); a program without a window and the tests implement it over plain strings.
class FormTexts
{
public:
    virtual ~FormTexts() = default;

    virtual QString FrequencyText() const = 0; // Text1
    virtual QString FlowText() const = 0; // Text2
    virtual QString ConstantText() const = 0; // Text3: the flow constant as typed
    virtual void SetFrequencyText(const QString& text) = 0;
    virtual void SetFlowText(const QString& text) = 0;

    // The line setting `list` from 1 to 6 (port, baud rate, parity, data bits, stop bits,
    // buffer) as typed or picked: the field of Combo1 to Combo6.
    virtual QString LineSettingText(int list) const = 0;
    // Label1.
    virtual void SetStatusText(const QString& text) = 0;
};

} // namespace hydravelon
