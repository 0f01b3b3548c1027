// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QProcessEnvironment>
#include <QStringList>
#include <functional>

namespace hydravelon
{

class Form1;

// The program with its window, as main() runs it: the application with Qt's options from the
// arguments, Qt's texts in the desktop's language, the main window on the real serial line, and
// SIGTERM, SIGINT and SIGHUP ending it in order. Given a recording alone (RecordingToShow()), the
// window of that recording in place of the main window, and no serial line. `shown` is called once
// the window is shown (the tests' copy of the program drives the window through it). Returns the
// exit code; without a display it says so on standard error, with what the program does without a
// window, and returns 1.
int RunWindow(int argc, char** argv, const std::function<void(Form1&)>& shown = {});

// Whether the platform Qt will use for the window has a display to show it on: the platform
// named by -platform among `arguments`, else by QT_QPA_PLATFORM, else the desktop's, X11 or
// Wayland, which needs DISPLAY or WAYLAND_DISPLAY. X11 named needs DISPLAY; any other platform
// named (offscreen, wayland, vnc …) is left to Qt, and a display that Qt cannot reach after all
// is told by RunWindow.
bool DisplayAvailable(const QStringList& arguments, const QProcessEnvironment& environment);

} // namespace hydravelon
