// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QChar>
#include <QStringView>
#include <optional>

namespace hydravelon
{

// The device's bytes and the log file are 8-bit text in the system's code page: the ANSI code
// page on Windows, Windows-1250 elsewhere, since the window's texts are Central European.

// The character whose code in the code page is `code`; nothing outside 0 to 255.
std::optional<QChar> CharFromCode(int code);

// The text in the code page, one byte per character; a character the code page cannot hold
// becomes '?'.
QByteArray ToCodePage(QStringView text);

} // namespace hydravelon
