// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "command_line.h"
#include "window_program.h"

int main(int argc, char** argv)
{
    // An argument other than Qt's own options asks for the command line, which needs no display.
    if (hydravelon::WantsCommandLine(argc, argv))
        return hydravelon::RunCommandLine(argc, argv);
    return hydravelon::RunWindow(argc, argv);
}
