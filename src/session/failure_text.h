// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rs232.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace hydravelon
{

// Why COMn is not open, in Czech, with what the user can do about it. Empty for
// LineFailure::Kind::None.
QString FailureText(int port, const LineFailure& failure);

// The status's tooltip and accessible description while no measurement runs: which device COMn
// of the port setting (PortOfSetting()) opens and, when there is one, why the port is not open.
QString StatusToolTip(const std::optional<std::int16_t>& port, const QString& why);

// The same while a measurement runs on COMn: the device the port has open, or had open when it
// went away, with what the system knows of it ("COM1 = /dev/ttyUSB0 (FT232R USB UART, výrobce
// FTDI, sériové číslo A50285BI)"), and why the port is not open when it is not. An empty
// `device` stands for whatever COMn opens. Asking the system about its serial devices takes
// some 20 ms, so this is made when the status changes, not on every tick.
QString StatusToolTip(int port, const QString& device, const QString& why);

} // namespace hydravelon
