// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "plain_texts.h"

#include "session_options.h"

namespace hydravelon
{

PlainTexts::PlainTexts(const SessionOptions& options)
    : m_constant(options.constant)
    // The sixth list, the buffer, changes nothing; it keeps the window's initial text.
    , m_lists { options.PortListText(), options.baud, options.parity, options.dataBits,
        options.stopBits, QStringLiteral("1 buffer") }
{
}

QString PlainTexts::LineSettingText(int list) const
{
    if (list < 1 || list > static_cast<int>(m_lists.size()))
        return {};
    return m_lists[static_cast<std::size_t>(list - 1)];
}

} // namespace hydravelon
