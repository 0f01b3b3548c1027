// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "form_texts.h"

#include <QString>
#include <QStringList>

namespace hydravelon::testing
{

// The window's texts as plain strings, starting as the window starts.
struct FakeForm final : FormTexts {
    QString text1;
    QString text2;
    QString text3;
    // LineSettingText takes a 1-based list, so list must be 1 to 6: list 1 gives "1 COM1" and list
    // 6 gives "1 buffer".
    QStringList combos { QStringLiteral("1 COM1"), QStringLiteral("1200"),
        QStringLiteral("0 no parity"), QStringLiteral("8 bits "), QStringLiteral("0 stop1"),
        QStringLiteral("1 buffer") };
    // The status text starts as the window's does and is replaced only through SetStatusText.
    QString label1 = QStringLiteral("COM VYPNUT");

    // The constant text has no setter, so a test writes text3 directly.
    QString FrequencyText() const override { return text1; }
    QString FlowText() const override { return text2; }
    QString ConstantText() const override { return text3; }
    void SetFrequencyText(const QString& text) override { text1 = text; }
    void SetFlowText(const QString& text) override { text2 = text; }
    QString LineSettingText(int list) const override { return combos.at(list - 1); }
    void SetStatusText(const QString& text) override { label1 = text; }
};

} // namespace hydravelon::testing
