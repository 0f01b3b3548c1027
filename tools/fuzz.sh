#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang in build-fuzz/ and runs each for a fixed time on a
# copy of its seed corpus (tests/fuzz/corpus/<name>). Prints, for each target, the executions,
# the coverage (libFuzzer's cov: edges and ft: features) and the time. A property that breaks
# fails the run and leaves the input as build-fuzz/crash-<name>-*.
#   bash tools/fuzz.sh [SECONDS_PER_TARGET]   (default 20)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-20}

cache=()
if command -v ccache >/dev/null; then
    cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DHYDRAVELON_WERROR=ON -DHYDRAVELON_FUZZ=ON -DHYDRAVELON_BENCHMARKS=OFF "${cache[@]}" >/dev/null
cmake --build build-fuzz --target hydravelon_fuzz_targets

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
printf '%-12s %12s %8s %8s %8s\n' target executions cov ft seconds
for corpus in tests/fuzz/corpus/*/; do
    name=$(basename "$corpus")
    mkdir -p "$work/$name"
    log=$work/$name.log
    if ! build-fuzz/bin/hydravelon_fuzz_"$name" -max_total_time="$seconds" -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix=build-fuzz/crash-"$name"- \
        "$work/$name" "$corpus" >"$log" 2>&1; then
        status=1
        echo "hydravelon_fuzz_$name failed:" >&2
        tail -n 40 "$log" >&2
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    time=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1)
    cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
    ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
    printf '%-12s %12s %8s %8s %8s\n' "$name" "${runs:-?}" "${cov:-?}" "${ft:-?}" "${time:-?}"
done
exit $status
