#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up time of the window and its resident memory after 3 idle seconds, offscreen: the
# median and the range over RUNS starts (default 20).   bash bench/startup_figures.sh [RUNS] [BUILD]
set -euo pipefail
runs=${1:-20}
build=${2:-$(dirname "$0")/../build}
cmake --build "$build" --target hydravelon_startup >/dev/null
results=$(for _ in $(seq "$runs"); do
    QT_QPA_PLATFORM=offscreen "$build/bin/hydravelon_startup" \
        "$(python3 -c 'import time; print(time.clock_gettime_ns(time.CLOCK_MONOTONIC))')"
done)
sort -n <<<"$results" | awk '{ t[NR] = $1; m[NR] = $2 } END {
    printf "start-up to the window shown: median %.1f ms (%.1f to %.1f ms) over %d starts\n",
        t[int((NR + 1) / 2)], t[1], t[NR], NR }'
sort -k2 -n <<<"$results" | awk '{ m[NR] = $2 } END {
    printf "resident memory after 3 s idle: median %.1f MB (%.1f to %.1f MB)\n",
        m[int((NR + 1) / 2)], m[1], m[NR] }'
