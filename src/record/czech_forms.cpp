// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "czech_forms.h"

namespace hydravelon
{

const QLocale& CzechLocale()
{
    // A function-local static built on the first call and returned by every later one, so
    // CzechCount() and CzechDate() share one locale object.
    static const QLocale czech(QLocale::Czech, QLocale::Czechia);
    return czech;
}

QString CzechCount(qulonglong count)
{
    return CzechLocale().toString(count);
}

QString CzechDate(const QDate& date)
{
    return CzechLocale().toString(date, QLocale::ShortFormat);
}

} // namespace hydravelon
