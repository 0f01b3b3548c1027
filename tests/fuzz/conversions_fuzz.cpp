// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any text through the two number readers, in the C and the Czech locale, and any double through
// the rounding and the two number writers.
//
// Input: a mode byte, then 't' UTF-8 text, 'u' UTF-16 code units, 'd' the 8 bytes of a double,
// 'x' a decimal number as text (for seeds that can be read).
#include "check.h"
#include "conversions.h"

#include <QLocale>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

using hydravelon::GeneralNumberText;
using hydravelon::LeadingNumber;
using hydravelon::ReceivedNumber;
using hydravelon::RoundToPlaces;
using hydravelon::SignPositionText;
using hydravelon::TextAsNumber;

const QLocale& Czech()
{
    static const QLocale czech(QLocale::Czech, QLocale::Czechia);
    return czech;
}

const std::array<QLocale, 2>& Locales()
{
    static const std::array<QLocale, 2> locales { QLocale::c(), Czech() };
    return locales;
}

bool NamesNoInfinityOrNaN(const QString& text)
{
    return !text.contains(u"inf", Qt::CaseInsensitive)
        && !text.contains(u"nan", Qt::CaseInsensitive);
}

void CheckText(QStringView text)
{
    const auto leading = LeadingNumber(text);
    FUZZ_CHECK(!leading || std::isfinite(*leading), u"LeadingNumber gave no finite value"_qs);
    for (const QLocale& locale : Locales()) {
        const auto whole = TextAsNumber(text, locale);
        FUZZ_CHECK(!whole || std::isfinite(*whole), u"TextAsNumber gave no finite value"_qs);
        // What the meter sends is read with a point in every locale, and as the locale reads it.
        const auto received = ReceivedNumber(text, locale);
        const auto withPoint = TextAsNumber(text, QLocale::c());
        FUZZ_CHECK(received == (whole ? whole : withPoint),
            u"ReceivedNumber reads neither as the locale nor with a point"_qs);
    }
}

void CheckDouble(double x)
{
    const double rounded = RoundToPlaces(x, 5);
    const QString sign = SignPositionText(x);
    if (!std::isfinite(x))
        return; // no read-out shows a value that is not finite; only undefined behaviour counts
    FUZZ_CHECK(std::isfinite(rounded), u"rounding lost a finite value"_qs);
    FUZZ_CHECK(std::fabs(rounded - x) <= 5e-6 + std::fabs(x) * 1e-15, u"rounded too far"_qs);

    for (const QLocale& locale : Locales()) {
        const QString general = GeneralNumberText(rounded, locale);
        FUZZ_CHECK(NamesNoInfinityOrNaN(general), general);
        // Fifteen significant digits hold a value with five decimals up to 1E+10 exactly.
        if (std::fabs(rounded) < 1e10) {
            FUZZ_CHECK(TextAsNumber(general, locale) == rounded,
                general + u" does not re-read as " + QString::number(rounded, 'g', 17));
        }
    }

    FUZZ_CHECK(sign.startsWith(u' ') || sign.startsWith(u'-'), sign);
    FUZZ_CHECK(NamesNoInfinityOrNaN(sign), sign);
    const auto reread = TextAsNumber(sign, QLocale::c());
    // Both texts say the same number; only one with an exponent does not re-read.
    FUZZ_CHECK(reread == TextAsNumber(GeneralNumberText(x, Czech()), Czech()),
        sign + u" and the general text differ");
    FUZZ_CHECK(reread.has_value() != sign.contains(u'E'), sign);
    if (reread) {
        FUZZ_CHECK(std::fabs(*reread - x) <= std::fabs(x) * 1e-14,
            sign + u" is not " + QString::number(x, 'g', 17));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const char mode = static_cast<char>(data[0]);
    const auto* rest = reinterpret_cast<const char*>(data + 1);
    const auto restSize = static_cast<qsizetype>(size - 1);
    switch (mode) {
    case 't':
        CheckText(QString::fromUtf8(rest, restSize));
        break;
    case 'u': {
        std::u16string units(static_cast<std::size_t>(restSize / 2), u'\0');
        std::memcpy(units.data(), rest, units.size() * 2);
        CheckText(QStringView(units));
        break;
    }
    case 'd':
        if (restSize >= 8) {
            double x = 0;
            std::memcpy(&x, rest, sizeof x);
            CheckDouble(x);
        }
        break;
    case 'x':
        CheckDouble(
            std::strtod(std::string(rest, static_cast<std::size_t>(restSize)).c_str(), nullptr));
        break;
    default:
        break;
    }
    return 0;
}
