// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace hydravelon
{

// Whether the arguments ask for the command line rather than the window: any argument that is not
// one of Qt's own options (see qt_options.h) does.
bool WantsCommandLine(int argc, char** argv);

// The program's command line, for what needs no window and no display: help, the version, the
// serial devices and the COMn links. Qt's own options among the arguments are left out, as they
// concern the window. Returns the exit code: 0 done, 1 failed, 2 wrong usage.
int RunCommandLine(int argc, char** argv);

} // namespace hydravelon
