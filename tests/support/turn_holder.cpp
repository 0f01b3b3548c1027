// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Another copy of the program in the middle of appending to a file: opens the file given,
// takes the turn on it and holds it until its standard input ends. Prints "holding" once it
// has the turn, "no turn" when it could not get it.
#include "append_file.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    hydravelon::AppendFile file;
    if (file.Open(QString::fromLocal8Bit(argv[1])))
        return 1;
    std::puts(file.TakeTurn() ? "holding" : "no turn");
    std::fflush(stdout);
    while (std::getchar() != EOF) { }
    return 0;
}
