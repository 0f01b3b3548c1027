#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# What the disk spool costs, before and after: hydravelon_mqtt_spool_bench of this checkout and
# of an earlier revision (built from `git archive` into BUILD/spool-before), one after the other
# in one run, each to a mosquitto of its own on 127.0.0.1. Bytes written to disk per reading are
# the "bytes written" a second divided by the rate. Prints; checks nothing.
#   bash bench/mqtt_spool_figures.sh [REVISION] [SECONDS] [BUILD]   (main, 15 s, build)
set -euo pipefail
revision=${1:-main}
seconds=${2:-15}
build=${3:-$(dirname "$0")/../build}
root=$(cd "$(dirname "$0")/.." && pwd)
before="$build/spool-before"
cmake --build "$build" --target hydravelon_mqtt_spool_bench >/dev/null
rm -rf "$before" && mkdir -p "$before/src"
git -C "$root" archive "$revision" | tar -x -C "$before/src"
cmake -S "$before/src" -B "$before/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    ${CMAKE_CXX_COMPILER_LAUNCHER:+-DCMAKE_CXX_COMPILER_LAUNCHER=$CMAKE_CXX_COMPILER_LAUNCHER} \
    >/dev/null
cmake --build "$before/build" --target hydravelon_mqtt_spool_bench >/dev/null
echo "== $revision ($(git -C "$root" rev-parse --short "$revision"))"
"$before/build/bin/hydravelon_mqtt_spool_bench" "$seconds"
echo "== this checkout"
"$build/bin/hydravelon_mqtt_spool_bench" "$seconds"
