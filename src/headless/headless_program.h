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
// in order. Needs Qt Core only. A write into standard output whose reader has gone ends it in
// order too. Returns the exit code: 0 after a signal and after --help, 1 when the config file
// cannot be read or the CSV file or standard output cannot be used or written, 2 for wrong usage
// (a config path that is no regular file among it).
int RunHeadless(int argc, char** argv);

} // namespace hydravelon
