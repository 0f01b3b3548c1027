// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace hydravelon
{

// What the arguments ask for. `--headless` anywhere asks for the measurement without a window;
// otherwise `--config` asks for the window with the settings of a config file, and any other
// argument that is not one of Qt's own options (see qt_options.h) for the command line.
enum class ProgramKind { Window, CommandLine, Headless };
ProgramKind ProgramFor(int argc, char** argv);

// The program's command line, for what needs no window and no display: help, the version, the
// serial devices and the COMn links. Qt's own options among the arguments are left out, as they
// concern the window. Returns the exit code: 0 done, 1 failed, 2 wrong usage.
int RunCommandLine(int argc, char** argv);

} // namespace hydravelon
