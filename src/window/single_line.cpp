// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "single_line.h"

#include <QLineEdit>
#include <algorithm>
#include <limits>

namespace hydravelon
{

QValidator::State FirstLineOnly::validate(QString& input, int& cursor) const
{
    const auto lineBreak = [](QChar c) { return c == u'\r' || c == u'\n'; };
    const auto first = std::find_if(input.cbegin(), input.cend(), lineBreak) - input.cbegin();
    if (first == input.size())
        return Acceptable;
    // The box held no line break before this change, so the break came with the text just
    // inserted, which ends at the cursor: of that text only what stands before the break stays.
    const qsizetype insertedEnd = std::max<qsizetype>(cursor, first);
    input = input.left(first) + input.mid(insertedEnd);
    input.removeIf(lineBreak);
    cursor = static_cast<int>(first);
    return Acceptable;
}

void MakeSingleLine(QLineEdit& box)
{
    box.setMaxLength(std::numeric_limits<int>::max());
    box.setValidator(new FirstLineOnly(&box));
}

} // namespace hydravelon
