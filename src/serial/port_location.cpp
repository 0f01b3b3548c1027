// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "port_location.h"

#include <QFileInfo>
#include <QStandardPaths>

namespace hydravelon
{

QString PortLinkFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + u"/hydravelon/ports";
}

QString DeviceForPort(int port)
{
#ifdef Q_OS_WIN
    return u"COM" + QString::number(port);
#else
    const QFileInfo link(PortLinkFolder() + u"/com" + QString::number(port));
    if (link.isSymLink())
        return link.canonicalFilePath();
    return u"/dev/ttyS" + QString::number(port - 1);
#endif
}

} // namespace hydravelon
