// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QByteArray>
#include <QString>
#include <variant>

namespace hydravelon
{

// Why a password file gave no password. The message names the file, never what it holds.
struct PasswordFileError {
    enum class Kind {
        WrongUsage, // a file others may read, no regular file, no password in it
        Unreadable, // missing, or not to be opened or read by this user
    };
    Kind kind = Kind::WrongUsage;
    QString message; // Czech, whole sentences

    // 2 for wrong usage, 1 for a file that cannot be read, as for a config file.
    int ExitCode() const { return kind == Kind::WrongUsage ? 2 : 1; }
};

// The password in the file's first line, without its CR LF. As ssh does with a key, a file
// whose permissions give its group or others anything at all is refused (the password may have
// been seen), and so is a file that is no regular file; the permissions are those of the file
// opened, so a link to a file of mode 0600 is fine. An empty first line is refused: a login
// with an empty password is no login worth a file.
std::variant<QByteArray, PasswordFileError> ReadPasswordFile(const QString& path);

} // namespace hydravelon
