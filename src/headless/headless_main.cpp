// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The measurement without a window as a program of its own, which loads no Qt Gui, no Widgets
// and no X11 libraries: `hydravelon --headless` runs it in its own place (see headless_exec.h).
#include "headless_program.h"

int main(int argc, char** argv)
{
    return hydravelon::RunHeadless(argc, argv);
}
