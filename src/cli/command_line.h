// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace hydravelon
{

// The program's command line, for what needs no window and no display: help, the version, the
// serial devices and the COMn links. Returns the exit code: 0 done, 1 failed, 2 wrong usage.
int RunCommandLine(int argc, char** argv);

} // namespace hydravelon
