#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds hydravelon_long_run and runs it offscreen: an hour of the window with the simulator at
# ten readings a second, the record window open and recording to CSV, then 200 cycles of the
# device pulled away and brought back. Prints the figures; checks none of them.
#   bash bench/long_run.sh [--seconds S] [--cycles N]
set -euo pipefail
build=$(dirname "$0")/../build
cmake --build "$build" --target hydravelon_long_run hydravelon-meter-simulator >/dev/null
QT_QPA_PLATFORM=offscreen exec "$build/bin/hydravelon_long_run" "$@"
