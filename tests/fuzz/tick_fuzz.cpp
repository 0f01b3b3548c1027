// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes from the line, cut into frames anywhere, with any constant typed, read as the session
// reads a frame and shown as the window shows a reading.
//
// Input: a flags byte (bit 0: Czech locale), a length byte and that many bytes of the constant
// (UTF-8), then the frames, each a length byte and that many bytes from the line; the length 255
// stands for a flood of 16,383 copies of the byte after it, the longest frame the line hands out.
#include "check.h"
#include "conversions.h"
#include "meter_settings.h"
#include "reading_tick.h"

#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cstdint>
#include <string>

namespace
{

using namespace hydravelon;

bool IsNumberText(const QString& text, QChar decimalSeparator)
{
    static const QRegularExpression point(QStringLiteral(R"(^-?\d+(\.\d+)?(E[+-]\d+)?$)"));
    static const QRegularExpression comma(QStringLiteral(R"(^-?\d+(,\d+)?(E[+-]\d+)?$)"));
    return (decimalSeparator == u',' ? comma : point).match(text).hasMatch();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const QLocale locale
        = (data[0] & 1) != 0 ? QLocale(QLocale::Czech, QLocale::Czechia) : QLocale::c();
    const std::size_t constantSize = std::min<std::size_t>(data[1], size - 2);
    const QString typed = QString::fromUtf8(
        reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(constantSize));
    const double constant = ConstantOf(typed);
    FUZZ_CHECK(
        constant == LeadingNumber(typed).value_or(0), u"the constant is not the one typed"_qs);
    QString frequencyText;
    QString flowText;

    for (std::size_t at = 2 + constantSize; at < size;) {
        const std::size_t length = data[at++];
        std::string bytes;
        if (length == 255) {
            bytes.assign(16 * 1024 - 1, at < size ? static_cast<char>(data[at++]) : '7');
        } else {
            const std::size_t taken = std::min(length, size - at);
            bytes.assign(reinterpret_cast<const char*>(data + at), taken);
            at += taken;
        }

        const QString frequencyBefore = frequencyText;
        const QString flowBefore = flowText;
        const auto shown = ReadingOfFrame(
            QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())), constant, locale);
        if (shown) {
            frequencyText = FrequencyReadOut(shown->frequency);
            flowText = FlowReadOut(shown->flow, locale);
            FUZZ_CHECK(shown->constant == constant, u"the reading names another constant"_qs);
        }

        FUZZ_CHECK(frequencyText == frequencyBefore
                || (frequencyText.endsWith(u" Hz")
                    && (frequencyText.startsWith(u' ') || frequencyText.startsWith(u'-'))
                    && IsNumberText(frequencyText.mid(1).chopped(3).prepend(
                                        frequencyText.startsWith(u'-') ? u"-" : u""),
                        u'.')),
            u"the frequency reads " + frequencyText);
        FUZZ_CHECK(flowText == flowBefore || flowText.isEmpty()
                || IsNumberText(flowText, locale.decimalPoint().front()),
            u"the flow reads " + flowText);
        if (shown) {
            FUZZ_CHECK(frequencyText == SignPositionText(shown->frequency) + u" Hz",
                u"the reading told is not the one shown"_qs);
            FUZZ_CHECK(
                flowText == (shown->flow ? GeneralNumberText(*shown->flow, locale) : QString()),
                u"the flow told is not the one shown"_qs);
        }
    }
    return 0;
}
