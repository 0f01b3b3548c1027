// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "form_texts.h"

#include <QString>
#include <array>

namespace hydravelon
{

struct SessionOptions;

// The texts of a measurement without a window: plain strings, the line settings and the constant
// as the options give them, as if typed into the window's lists and box.
class PlainTexts final : public FormTexts
{
public:
    explicit PlainTexts(const SessionOptions& options);

    QString FrequencyText() const override { return m_frequency; }
    QString FlowText() const override { return m_flow; }
    QString ConstantText() const override { return m_constant; }
    void SetFrequencyText(const QString& text) override { m_frequency = text; }
    void SetFlowText(const QString& text) override { m_flow = text; }
    QString LineSettingText(int list) const override;
    void SetStatusText(const QString& text) override { m_status = text; }

private:
    QString m_frequency;
    QString m_flow;
    QString m_constant;
    std::array<QString, 6> m_lists;
    QString m_status;
};

} // namespace hydravelon
