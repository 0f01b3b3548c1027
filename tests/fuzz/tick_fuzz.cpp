// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes from the line, cut into ticks anywhere, with any constant, through the reading tick
// on the test double of the serial library and plain texts for the window.
//
// Input: a flags byte (bit 0: Czech locale), a length byte and that many bytes of the constant
// (UTF-8), then the ticks, each a length byte and that many bytes from the line; the length 255
// stands for a flood of 20,000 copies of the byte after it.
#include "check.h"
#include "conversions.h"
#include "fake_form.h"
#include "fake_rs232.h"
#include "meter_state.h"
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
    testing::FakeForm form;
    form.text3 = QString::fromUtf8(
        reinterpret_cast<const char*>(data + 2), static_cast<qsizetype>(constantSize));
    MeterState state { 1, 0 };
    testing::FakeRS232 line;
    line.recordReads = false;

    for (std::size_t at = 2 + constantSize; at < size;) {
        const std::size_t length = data[at++];
        std::string bytes;
        if (length == 255) {
            bytes.assign(20000, at < size ? static_cast<char>(data[at++]) : '7');
        } else {
            const std::size_t taken = std::min(length, size - at);
            bytes.assign(reinterpret_cast<const char*>(data + at), taken);
            at += taken;
        }
        line.Send(bytes);

        const QString text1Before = form.text1;
        const QString text2Before = form.text2;
        const std::size_t waiting = line.Waiting();
        const auto shown = ReadingTick(state, line, form, locale);

        FUZZ_CHECK(waiting - line.Waiting() == std::min<std::size_t>(waiting, kMaxBytesPerTick),
            u"the tick took the wrong number of bytes"_qs);
        FUZZ_CHECK(state.constant == LeadingNumber(form.text3).value_or(0),
            u"the constant is not the one typed"_qs);
        FUZZ_CHECK(form.text1 == text1Before
                || (form.text1.endsWith(u" Hz")
                    && (form.text1.startsWith(u' ') || form.text1.startsWith(u'-'))
                    && IsNumberText(form.text1.mid(1).chopped(3).prepend(
                                        form.text1.startsWith(u'-') ? u"-" : u""),
                        u'.')),
            u"Text1 shows " + form.text1);
        FUZZ_CHECK(form.text2 == text2Before || form.text2.isEmpty()
                || IsNumberText(form.text2, locale.decimalPoint().front()),
            u"Text2 shows " + form.text2);
        if (shown) {
            FUZZ_CHECK(form.text1 == SignPositionText(shown->frequency) + u" Hz",
                u"the reading told is not the one shown"_qs);
            FUZZ_CHECK(
                form.text2 == (shown->flow ? GeneralNumberText(*shown->flow, locale) : QString()),
                u"the flow told is not the one shown"_qs);
        } else {
            FUZZ_CHECK(form.text1 == text1Before && form.text2 == text2Before,
                u"a read-out changed without a reading"_qs);
        }
    }
    return 0;
}
