// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include "rs232.h"

#include <QString>
#include <optional>

// The system calls of the serial line library, in a file per system (qt_rs232_posix.cpp).
namespace hydravelon
{

class QtRS232;

namespace system
{

// What keeps a device from opening that the system can tell before trying: these reasons are
// clearer than what the open reports. Nothing when none is seen.
std::optional<LineFailure::Kind> DeviceProblem(const QString& device);

// `library` is shut down (QtRS232::Shutdown()) when the program ends by exit() without
// unwinding, as Qt ends it when the connection to the display breaks: a port left open keeps
// its lock file, and the device stays refused to everybody until the lock is removed. Until
// NoLongerAtExit(), which its destructor calls.
void ShutDownAtExit(QtRS232& library);
void NoLongerAtExit(QtRS232& library);

} // namespace system
} // namespace hydravelon
