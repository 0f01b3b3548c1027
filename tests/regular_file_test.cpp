// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "regular_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace hydravelon
{
namespace
{

using namespace Qt::StringLiterals;

void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// What stands at a path decides whether it is opened: only a regular file, or a link to one, is;
// anything else is named without waiting, and a path that leads nowhere gives the system's reason.
TEST(RegularFile, OpensOnlyARegularFileAndNamesWhatElseStandsThere)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath(u"file"_s);
    ASSERT_NO_FATAL_FAILURE(Write(file, "bytes"));
    ASSERT_TRUE(QFile::link(file, folder.filePath(u"link"_s)));
    ASSERT_TRUE(QDir(folder.path()).mkdir(u"folder"_s));
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.filePath(u"fifo"_s)).constData(), 0600), 0);
    // A socket bound to a path leaves a socket file there; the test's folder keeps its name short.
    const QByteArray socketPath = QFile::encodeName(folder.filePath(u"socket"_s));
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), qsizetype(sizeof address.sun_path));
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket, 0);
    ASSERT_EQ(::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(socket);

    const struct {
        QString path;
        RegularFile::Opening outcome;
        FileKind kind;
        int error;
    } cases[] = {
        { file, RegularFile::Opening::Opened, FileKind::Regular, 0 },
        { folder.filePath(u"link"_s), RegularFile::Opening::Opened, FileKind::Regular, 0 },
        { folder.filePath(u"folder"_s), RegularFile::Opening::NotAFile, FileKind::Folder, 0 },
        { folder.filePath(u"fifo"_s), RegularFile::Opening::NotAFile, FileKind::Fifo, 0 },
        { u"/dev/null"_s, RegularFile::Opening::NotAFile, FileKind::CharacterDevice, 0 },
        { folder.filePath(u"socket"_s), RegularFile::Opening::NotAFile, FileKind::Socket, 0 },
        { folder.filePath(u"missing"_s), RegularFile::Opening::Failed, FileKind::Other, ENOENT },
        { file + u"/below"_s, RegularFile::Opening::Failed, FileKind::Other, ENOTDIR },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        RegularFile opened(c.path);
        EXPECT_EQ(opened.Outcome(), c.outcome);
        EXPECT_EQ(opened.Error(), c.error);
        if (c.outcome != RegularFile::Opening::Failed) {
            EXPECT_EQ(opened.Kind(), c.kind);
        }
        if (c.outcome != RegularFile::Opening::Opened) {
            char byte = 0;
            EXPECT_EQ(opened.Read(&byte, 1), -1);
        }
    }
}

// The permissions are the file's, not the link's, and a read goes on where the last one ended.
TEST(RegularFile, ReadsInPiecesToTheEndAndGivesTheFilesPermissions)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(u"secret"_s);
    ASSERT_NO_FATAL_FAILURE(Write(path, "first line\nsecond"));
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    const QString link = folder.filePath(u"link"_s);
    ASSERT_TRUE(QFile::link(path, link));

    RegularFile file(link);
    ASSERT_EQ(file.Outcome(), RegularFile::Opening::Opened);
    EXPECT_EQ(file.Permissions(), 0600u);
    QByteArray read;
    char piece[4];
    for (qint64 got = 0; (got = file.Read(piece, sizeof piece)) > 0;) {
        EXPECT_LE(got, qint64(sizeof piece));
        read.append(piece, got);
    }
    EXPECT_EQ(read, "first line\nsecond");
    EXPECT_EQ(file.Read(piece, sizeof piece), 0);
    EXPECT_EQ(file.Error(), 0);
}

} // namespace
} // namespace hydravelon
