// SPDX-FileCopyrightText: 2026 The hydravelon developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

namespace hydravelon
{

// The measurement without a window and without a display (hydravelon --headless …): the session
// on the real serial line, its settings from the options and the config file, each change of
// status as one Czech line on standard error, the readings as CSV lines appended to a file or
// written to standard output. A port that does not open is tried again about once a second for
// as long as the program runs, as is a device that went away. SIGTERM, SIGINT and SIGHUP end it
// in order. Needs Qt Core only. Returns the exit code: 0 after a signal, 1 when the CSV file
// cannot be used or written, 2 for wrong usage.
int RunHeadless(int argc, char** argv);

} // namespace hydravelon
