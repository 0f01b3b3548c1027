// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QtGlobal>

namespace hydravelon
{

// What stands at a path that is no regular file.
enum class FileKind {
    Regular,
    Folder,
    Fifo,
    CharacterDevice,
    BlockDevice,
    Socket,
    Other,
};

// A small file of the user's (the config file, the password file) opened for reading, and only
// when it is a regular file: a FIFO would wait for its writer for ever, a device could be
// endless or change its line on open, a folder has no lines. The path is looked at before it is
// opened, so that a device is not even opened (opening a serial line raises its DTR), then opened
// without waiting, so that nothing put in its place between the look and the open can hold the
// program up either, and what was opened is looked at once more: the kind and the permissions
// are those of the file read. A link to a regular file is fine.
//
// The system calls are in regular_file_posix.cpp.
class RegularFile
{
public:
    enum class Opening {
        Opened,
        Failed, // Error() says why
        NotAFile, // Kind() says what it is
    };

    explicit RegularFile(const QString& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    Opening Outcome() const { return m_outcome; }
    // The system's error number of the open, or of the last read that failed; 0 when none did.
    int Error() const { return m_error; }
    FileKind Kind() const { return m_kind; }
    // The permission bits of the file opened (07777).
    unsigned Permissions() const { return m_permissions; }

    // Up to `room` bytes into `into`, taken again where a signal broke the read off: the count
    // read, 0 at the end, -1 when it fails (Error() says why). Nothing is buffered here, so a
    // secret read is nowhere but in `into`.
    qint64 Read(char* into, qint64 room);

private:
    int m_descriptor = -1;
    Opening m_outcome = Opening::Failed;
    int m_error = 0;
    FileKind m_kind = FileKind::Other;
    unsigned m_permissions = 0;
};

} // namespace hydravelon
