// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "command_line.h"
#include "headless_exec.h"
#include "headless_program.h"
#include "window_program.h"

int main(int argc, char** argv)
{
    switch (hydravelon::ProgramFor(argc, argv)) {
    case hydravelon::ProgramKind::Headless: // needs no display
        // When this call returns instead of putting the headless program in the process's place,
        // the same headless measurement runs here, within this process.
        hydravelon::ReplaceWithHeadlessProgram(argv);
        return hydravelon::RunHeadless(argc, argv);
    case hydravelon::ProgramKind::CommandLine: // needs no display
        return hydravelon::RunCommandLine(argc, argv);
    case hydravelon::ProgramKind::Window:
        break;
    }
    // Reached by the Window kind and by any value the switch does not list.
    return hydravelon::RunWindow(argc, argv);
}
