// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "code_page.h"

#include <QList>
#include <QStringDecoder>
#include <QStringEncoder>
#include <array>

namespace hydravelon
{

namespace
{

#ifdef Q_OS_WIN
constexpr auto kCodePage = QStringConverter::System;
#else
constexpr auto kCodePage = "windows-1250";
#endif

// Decoding byte by byte through the converter on every received byte would cost far more than
// the byte is worth, so the converter's answer for each of the 256 codes is asked once.
const std::array<QChar, 256>& CodePageCharacters()
{
    static const std::array<QChar, 256> characters = [] {
        std::array<QChar, 256> table {};
        QStringDecoder decoder(kCodePage);
        for (int code = 0; code < 256; ++code) {
            const char byte = static_cast<char>(code);
            const QString decoded = decoder.decode(QByteArrayView(&byte, 1));
            table[code] = decoded.size() == 1 ? decoded.front() : QChar::ReplacementCharacter;
        }
        return table;
    }();
    return characters;
}

} // namespace

std::optional<QChar> CharFromCode(int code)
{
    if (code < 0 || code > 255)
        return std::nullopt;
    return CodePageCharacters()[code];
}

QByteArray ToCodePage(QStringView text)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    // The converter writes 0x1A for a character it cannot hold, which would look like a control
    // character in the file; each character is encoded alone so a failure can be told apart. A
    // converter that failed stays failed, so the next character gets a fresh one.
    std::optional<QStringEncoder> encoder;
    for (const char32_t codePoint : text.toUcs4()) {
        if (!encoder)
            encoder.emplace(kCodePage);
        const QByteArray encoded = encoder->encode(QStringView(QString::fromUcs4(&codePoint, 1)));
        if (encoder->hasError() || encoded.size() != 1) {
            bytes += '?';
            encoder.reset();
        } else {
            bytes += encoded;
        }
    }
    return bytes;
}

} // namespace hydravelon
