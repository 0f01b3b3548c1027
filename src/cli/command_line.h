// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace hydravelon
{

// What the arguments ask for. `--headless` anywhere asks for the measurement without a window;
// otherwise any of the session's options (IsSessionOption(): --port, --constant, --config …)
// asks for the window with those settings, a file alone for the window of that recording
// (RecordingToShow()), and any other argument that is not one of Qt's own options (see
// qt_options.h) for the command line.
enum class ProgramKind { Window, CommandLine, Headless };
ProgramKind ProgramFor(int argc, char** argv);

// The CSV recording that the program's own arguments (Qt's options left out) ask to be shown:
// a single argument that is no option, as `hydravelon FILE.csv` or a file manager gives it.
std::optional<QString> RecordingToShow(const QStringList& own);

// The program's command line, for what needs no window and no display: help, the version, the
// serial devices and the COMn links. Qt's own options among the arguments are left out, as they
// concern the window. Returns the exit code: 0 done, 1 failed, 2 wrong usage.
int RunCommandLine(int argc, char** argv);

} // namespace hydravelon
