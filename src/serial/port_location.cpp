// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "port_location.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <optional>

namespace hydravelon
{

namespace
{

#ifndef Q_OS_WIN
// What the link `comn` names now; nothing when there is no such link.
std::optional<QString> LinkedDevice(int port)
{
    const QFileInfo link(PortLinkFolder() + u"/com" + QString::number(port));
    if (!link.isSymLink())
        return std::nullopt;
    // canonicalFilePath follows every link and is empty when the target is missing, so a dangling
    // link gives an empty name rather than the fallback device.
    return link.canonicalFilePath();
}
#endif

} // namespace

QString PortLinkFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/hydravelon/ports";
}

QString RealDevice(const QString& name)
{
    const QString real = QFileInfo(name).canonicalFilePath();
    return real.isEmpty() ? name : real;
}

QString DeviceForPort(int port)
{
#ifdef Q_OS_WIN
    return u"COM" + QString::number(port);
#else
    // Ports count from 1 and ttyS devices from 0, so COM1 falls back to /dev/ttyS0.
    return LinkedDevice(port).value_or(u"/dev/ttyS" + QString::number(port - 1));
#endif
}

QString DeviceToReopen(int port, const QString& opened)
{
#ifdef Q_OS_WIN
    Q_UNUSED(opened);
    return DeviceForPort(port);
#else
    // Without a link the device that was open is tried again; there is no /dev/ttyS fallback here.
    return LinkedDevice(port).value_or(opened);
#endif
}

} // namespace hydravelon
