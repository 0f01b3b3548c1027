// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>

// What the serial devices' listing and the COMn links need from the system, one file per system
// (serial_devices_posix.cpp).
namespace hydravelon::system
{

// The stable name of a device, such as /dev/serial/by-id/usb-FTDI_…-if00-port0 for
// /dev/ttyUSB0, or nothing where the system has none.
QString StableDeviceName(const QString& devicePath);

bool IsCharacterDevice(const QString& path);

// Puts `from` in the place of `to` in one step, so that `to` never names nothing in between.
bool ReplaceFile(const QString& from, const QString& to);

} // namespace hydravelon::system
