// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "pseudo_terminal.h"

#include "rs232.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace hydravelon::testing
{

// openpty gives both ends and the slave's name, and raw mode keeps the line discipline from
// translating or echoing bytes.
PseudoTerminal::PseudoTerminal()
{
    int slave = -1;
    char name[256] = {};
    if (openpty(&m_master, &slave, name, nullptr, nullptr) != 0)
        throw std::runtime_error("openpty failed");
    termios settings {};
    tcgetattr(slave, &settings);
    cfmakeraw(&settings);
    tcsetattr(slave, TCSANOW, &settings);
    // Only the program under test holds the slave open, so the master can see it close.
    ::close(slave);
    // Non-blocking, so with a full buffer write() returns at once and WriteSome reports 0 instead
    // of hanging the test.
    fcntl(m_master, F_SETFL, fcntl(m_master, F_GETFL) | O_NONBLOCK);
    // A program the test starts must not inherit the master: the device could never go away.
    fcntl(m_master, F_SETFD, FD_CLOEXEC);
    m_slavePath = QString::fromLocal8Bit(name);
}

PseudoTerminal::~PseudoTerminal()
{
    CloseMaster();
}

// Retries every millisecond for up to 10 seconds, then throws, as when nobody reads the slave and
// its buffer stays full.
void PseudoTerminal::Write(std::string_view bytes)
{
    QElapsedTimer timer;
    timer.start();
    while (!bytes.empty() && timer.elapsed() < 10000) {
        bytes.remove_prefix(WriteSome(bytes));
        if (!bytes.empty())
            QThread::msleep(1);
    }
    if (!bytes.empty())
        throw std::runtime_error("the pseudo-terminal took no more bytes");
}

std::size_t PseudoTerminal::WriteSome(std::string_view bytes)
{
    // An error, including a full buffer, counts as 0 bytes taken.
    const ssize_t written = ::write(m_master, bytes.data(), bytes.size());
    return written > 0 ? static_cast<std::size_t>(written) : 0;
}

void PseudoTerminal::CloseMaster()
{
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
}

bool PseudoTerminal::SlaveOpen() const
{
    // A zero timeout polls without waiting. POLLHUP on the master means no process holds the slave
    // open.
    pollfd fd { m_master, POLLOUT, 0 };
    ::poll(&fd, 1, 0);
    return (fd.revents & POLLHUP) == 0;
}

PortLinks::PortLinks()
{
    // Remembers whether the variable was set at all, so the destructor can unset it rather than
    // leave it empty.
    if (qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
        m_previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home.path()));
    QDir(m_home.path()).mkpath(QStringLiteral("hydravelon/ports"));
}

PortLinks::~PortLinks()
{
    if (m_previous)
        qputenv("XDG_CONFIG_HOME", *m_previous);
    else
        qunsetenv("XDG_CONFIG_HOME");
}

void PortLinks::Link(int port, const QString& device)
{
    // For example, port 3 gives <home>/hydravelon/ports/com3. An old link is removed first because
    // QFile::link does not replace an existing file.
    const QString link = m_home.path() + u"/hydravelon/ports/com" + QString::number(port);
    QFile::remove(link);
    if (!QFile::link(device, link))
        throw std::runtime_error("cannot make the port link");
}

QString LockFileOf(const QString& device)
{
    // For example, "/dev/pts/5" becomes "pts_5", giving "/var/lock/LCK..pts_5" when that folder is
    // writable.
    QString name = device.startsWith(u"/dev/") ? device.mid(5) : device;
    name.replace(u'/', u'_');
    for (const char16_t* folder : { u"/var/lock", u"/run/lock", u"/tmp" }) {
        if (QFileInfo(QString::fromUtf16(folder)).isWritable())
            return QString::fromUtf16(folder) + u"/LCK.." + name;
    }
    return {};
}

void RunEventsFor(std::chrono::milliseconds time)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < time.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
}

std::string ReadBytes(RS232& line, int port, std::size_t count, std::chrono::milliseconds timeout)
{
    std::string received;
    QElapsedTimer timer;
    timer.start();
    while (received.size() < count && timer.elapsed() < timeout.count()) {
        // Oldest first keeps the bytes in order. A frame may bring more than asked for, so the
        // result can exceed `count`.
        const auto frame = line.TakeFrame(static_cast<std::int16_t>(port), FrameTake::Oldest);
        if (!frame) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(2);
            continue;
        }
        received += frame->bytes.toStdString();
    }
    return received;
}

} // namespace hydravelon::testing
