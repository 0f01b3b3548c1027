// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

namespace hydravelon
{

// The device behind COMn. On Windows that is COMn itself. Elsewhere it is the target of the
// symbolic link `comn` in `hydravelon/ports` under the user's config home
// ($XDG_CONFIG_HOME, else ~/.config) when that link exists, else /dev/ttyS<n-1>. A link that
// leads nowhere gives an empty name, which no port opens.
QString DeviceForPort(int port);

// The device to open again for COMn after `opened`, the device it had open, went away: the
// target of the link `comn` as it is now, where there is one (empty when it leads nowhere), else
// `opened` itself. Never /dev/ttyS<n-1> unless that is what was open: a port that falls back to
// the default device would report a line with no meter on it as open.
QString DeviceToReopen(int port, const QString& opened);

// The device that `name` resolves to through every link: the name a device is opened and
// locked by, so that two names of one device meet the same lock. `name` itself when it cannot
// be resolved.
QString RealDevice(const QString& name);

// The folder that holds the `comn` links.
QString PortLinkFolder();

} // namespace hydravelon
