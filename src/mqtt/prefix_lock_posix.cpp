// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "mqtt_messages.h"
#include "prefix_lock.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace hydravelon
{

std::variant<std::unique_ptr<TopicPrefixLock>, TopicPrefixLock::Error> TopicPrefixLock::Take(
    const QString& folder, const QString& prefix)
{
    const QString path = folder + u'/' + QString::fromLatin1(ClientIdOf(prefix)) + u".lock";
    const QString file = u"Zámek začátku témat MQTT " + path;
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return Error { false, file + u" nelze vytvořit." };
    // With O_CLOEXEC, a child process never inherits the descriptor and keeps the lock alive after
    // this program ends. The mode 0600 applies only when the file is created.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return Error { false, file + u" nelze otevřít: " + qt_error_string(errno) + u'.' };
    // LOCK_NB fails at once instead of waiting for the other program. errno is saved before close,
    // which may change it.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        // Only EWOULDBLOCK means another holder; every other error is a problem with the file
        // itself.
        if (error == EWOULDBLOCK)
            return Error { true,
                u"Pod začátkem témat MQTT „" + prefix
                    + u"“ už publikuje jiný běžící program; čísla odečtů (seq) obou by se "
                      u"křížila. Zadejte jiný začátek témat volbou --mqtt-topic, nebo ukončete "
                      u"druhý program (zámek "
                    + path + u")." };
        return Error { false, file + u" nelze zamknout: " + qt_error_string(error) + u'.' };
    }
    // The object owns the descriptor, so the lock lasts exactly as long as the object does.
    return std::unique_ptr<TopicPrefixLock>(new TopicPrefixLock(fd));
}

TopicPrefixLock::~TopicPrefixLock()
{
    // Closing the descriptor releases the flock.
    if (m_fd >= 0)
        ::close(m_fd);
}

} // namespace hydravelon
