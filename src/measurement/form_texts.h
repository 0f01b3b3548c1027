// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace hydravelon
{

// The texts of the window that the operations read and write, named after its controls. The
// window implements it over its widgets; tests implement it over plain strings.
class FormTexts
{
public:
    virtual ~FormTexts() = default;

    virtual QString Text1() const = 0; // frequency read-out
    virtual QString Text2() const = 0; // flow read-out
    virtual QString Text3() const = 0; // the flow constant as typed
    virtual void SetText1(const QString& text) = 0;
    virtual void SetText2(const QString& text) = 0;

    // The field of Combo1 to Combo6, typed or picked.
    virtual QString ComboText(int list) const = 0;
    virtual void SetLabel1(const QString& text) = 0;
};

} // namespace hydravelon
