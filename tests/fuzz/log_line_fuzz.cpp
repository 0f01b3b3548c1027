// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any texts in the three read-outs through the log line: one line, CR LF once at its end, and
// in Windows-1250 every character the code page has, "?" for every one it lacks.
//
// Input: two length bytes, then UTF-16 code units (lone surrogates too): the first length gives
// Text1, the second Text2, the rest is Text3.
#include "check.h"
#include "code_page.h"
#include "save_reading.h"

#include <QSet>
#include <QStringDecoder>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// Every character the code page has, from its 256 codes.
const QSet<char32_t>& CodePageCharacters()
{
    static const QSet<char32_t> characters = [] {
        QSet<char32_t> all;
        for (int code = 0; code < 256; ++code)
            all.insert(hydravelon::CharFromCode(code)->unicode());
        return all;
    }();
    return characters;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    std::u16string units((size - 2) / 2, u'\0');
    std::memcpy(units.data(), data + 2, units.size() * 2);
    const std::size_t first = std::min<std::size_t>(data[0], units.size());
    const std::size_t second = std::min<std::size_t>(data[1], units.size() - first);
    const QString frequency = QString::fromStdU16String(units.substr(0, first));
    const QString flow = QString::fromStdU16String(units.substr(first, second));
    const QString constant = QString::fromStdU16String(units.substr(first + second));

    const QByteArray line
        = hydravelon::LogLine(QStringLiteral("14:05:09"), { frequency, flow, constant });
    FUZZ_CHECK(line.endsWith("\r\n"), u"the line does not end in CR LF"_qs);
    FUZZ_CHECK(line.count('\r') == 1 && line.count('\n') == 1, u"a line break within the line"_qs);

    QString record = u" cas odectu : 14:05:09 frekvence " + frequency + u"  průtok v litrech "
        + flow + u" konstanta " + constant;
    record.replace(u'\r', u' ').replace(u'\n', u' ');
    QStringDecoder fromCodePage("windows-1250");
    const QString decoded = fromCodePage(line.chopped(2));
    qsizetype at = 0;
    // A lone surrogate counts as one replacement character, which the code page lacks.
    for (const char32_t character : record.toUcs4()) {
        FUZZ_CHECK(at < decoded.size(), u"the line is too short"_qs);
        const QChar written = decoded[at++];
        const bool inCodePage = CodePageCharacters().contains(character);
        FUZZ_CHECK(inCodePage ? written.unicode() == character : written == u'?',
            u"character " + QString::number(static_cast<uint>(character), 16) + u" written as "
                + QString::number(written.unicode(), 16));
    }
    FUZZ_CHECK(at == decoded.size(), u"the line is too long"_qs);

    // A save killed in the middle of this line may leave any start of it. The whole line
    // without its end, as an editor leaves it, stays; a start before the constant's label
    // goes, unless a read-out's text holds that label itself.
    FUZZ_CHECK(
        !hydravelon::IsCutLogLine(line.chopped(2)) && !hydravelon::IsCutLogLine(line.chopped(1)),
        u"a whole line taken for a cut one"_qs);
    const qsizetype label = line.size() - 2 - hydravelon::ToCodePage(constant).size()
        - qsizetype(std::strlen(" konstanta "));
    if (line.left(label).contains(" konstanta "))
        return 0;
    for (qsizetype length = 1; length < label + qsizetype(std::strlen(" konstanta")); ++length) {
        FUZZ_CHECK(hydravelon::IsCutLogLine(line.left(length)),
            u"a cut line not taken for one: "_qs + QString::fromLatin1(line.left(length)));
    }
    return 0;
}
