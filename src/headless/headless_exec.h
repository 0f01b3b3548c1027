// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace hydravelon
{

// Replaces the running program by the headless one (hydravelon-headless) with the same
// arguments and process id: `hydravelon` links the window's libraries, which a measurement
// without a window would otherwise load (Qt Gui, Widgets, X11, OpenGL) and keep in memory. The
// headless program is looked for beside the running one (the build folder) and at its installed
// place relative to it (../libexec/hydravelon/). Returns only when it could not be run; the
// caller then runs the measurement itself. The system calls are POSIX's (headless_exec_posix.cpp).
void ReplaceWithHeadlessProgram(char** argv);

} // namespace hydravelon
