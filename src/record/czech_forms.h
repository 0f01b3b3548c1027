// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// Numbers and dates in the forms Czech texts take, whatever the desktop's locale: a text that
// says "Počet odečtů:" must not go on with "7,200" for seven thousand two hundred, which reads
// as seven point two in Czech. Qt's own Czech data, so no system locale need be installed.

#include <QDate>
#include <QLocale>
#include <QString>

namespace hydravelon
{

// Czech as spoken in Czechia: a decimal comma, a non-breaking space between groups of digits.
const QLocale& CzechLocale();

// A count of things: "7 200", its groups apart by a non-breaking space.
QString CzechCount(qulonglong count);

// A date in the short Czech form: "13.12.25".
QString CzechDate(const QDate& date);

} // namespace hydravelon
