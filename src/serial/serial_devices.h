// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <optional>
#include <vector>

namespace hydravelon
{

// A serial device as the system knows it.
struct SerialDevice {
    QString path; // /dev/ttyUSB0
    QString byIdPath; // its stable name under /dev/serial/by-id, where there is one
    QString description;
    QString manufacturer;
    QString serialNumber;
    std::optional<quint16> vendorId;
    std::optional<quint16> productId;
};

// Every serial device the system knows, by path.
std::vector<SerialDevice> SerialDevices();

// What COMn opens: "COM1 = /dev/ttyUSB0 (FT232R USB UART, výrobce FTDI, sériové číslo
// A50285BI)", or "COM1 = /dev/ttyS0" when nothing more is known.
QString PortDeviceText(int port);

// The link that names the device of COMn, where there is one.
struct PortLink {
    int port = 0;
    QString target; // as written in the link
    bool dangling = false; // the target does not exist
};
std::optional<PortLink> LinkOfPort(int port);

struct AssignOutcome {
    bool done = false;
    QString message; // what was done, or why not, in Czech
};

// Makes COMn open `device` from now on: creates or replaces the link `comn` in the link folder.
// The device must be a character device (a link to one, such as a /dev/serial/by-id name, is
// kept as given, so the port follows the adapter wherever it is plugged in).
AssignOutcome AssignPort(int port, const QString& device);

} // namespace hydravelon
