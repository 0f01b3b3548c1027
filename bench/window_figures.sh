#!/bin/sh
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds hydravelon_window_load and runs it: the real window on the meter simulator, without a
# display: CPU at one and at ten readings a second and in a flood, and the latency from the line
# to the repainted read-out beside that of a 100 ms poller. Prints the figures; checks none of
# them.
set -eu

usage() {
    cat <<'USAGE'
Usage: bench/window_figures.sh [--xvfb] [BUILD_DIR] [PROGRAM OPTIONS]

  BUILD_DIR          build folder to use; configured first if it is new (default: build/
                     in the source tree)
  --xvfb             run on a virtual X server (xvfb-run) instead of Qt's offscreen platform
  --idle-seconds S   passed to the program: length of the idle phase (default 30)
  --flood-seconds S  passed to the program: length of the flood phase (default 10)
  --gone-seconds S   passed to the program: how long the device stays away (default 20)
  --ten-seconds S    passed to the program: length of the phase with ten readings a second
                     (default 30)
  --latency-readings N  passed to the program: readings sent to the window and to a 100 ms
                     poller side by side, for the latency of each (default 100)
  --baud B           passed to the program: the line's rate (default 1200)
  -- ARGS            pass ARGS to the program unchanged

Set CMAKE_BUILD_PARALLEL_LEVEL to limit the build's jobs.
USAGE
}

source_dir=$(cd "$(dirname "$0")/.." && pwd)
build_dir=
use_xvfb=0
program_args=

add_arg() {
    # Quoted for the `eval set --` below, so arguments with blanks survive.
    program_args="$program_args '$(printf '%s' "$1" | sed "s/'/'\\\\''/g")'"
}

while [ $# -gt 0 ]; do
    case $1 in
    -h | --help)
        usage
        exit 0
        ;;
    --xvfb) use_xvfb=1 ;;
    --idle-seconds | --flood-seconds | --gone-seconds | --ten-seconds | --latency-readings | \
        --baud | --simulator)
        [ $# -ge 2 ] || { echo "$1 needs a value" >&2; exit 2; }
        add_arg "$1"
        add_arg "$2"
        shift
        ;;
    --)
        shift
        for arg in "$@"; do add_arg "$arg"; done
        break
        ;;
    -*)
        echo "unknown option '$1'" >&2
        usage >&2
        exit 2
        ;;
    *)
        [ -z "$build_dir" ] || { echo "only one build folder, please" >&2; exit 2; }
        build_dir=$1
        ;;
    esac
    shift
done
[ -n "$build_dir" ] || build_dir=$source_dir/build

if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S "$source_dir" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DHYDRAVELON_WERROR=ON
fi
# Only what the figures need, so work in progress elsewhere does not stop them.
cmake --build "$build_dir" --target hydravelon_window_load hydravelon-meter-simulator

program=$build_dir/bin/hydravelon_window_load
eval set -- "$program_args"
if [ "$use_xvfb" -eq 1 ]; then
    command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed" >&2; exit 1; }
    QT_QPA_PLATFORM=xcb exec xvfb-run --auto-servernum "$program" "$@"
fi
QT_QPA_PLATFORM=offscreen exec "$program" "$@"
