#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the C++ sources against the project's own rules: every file of src/, tests/, bench/ and
# tools/ formatted as .clang-format says, and src/ free of what .clang-tidy checks, its warnings
# taken as errors (.clang-tidy says so). clang-tidy reads the compile commands of a configured build (tools/test.sh
# makes build/); the files moc and uic generate are not ours and are not checked.
#   bash tools/lint.sh [BUILD_DIR]   (default build)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
hydravelon_install_packages
build=${1:-build}
if [[ ! -f $build/compile_commands.json ]]; then
    echo "No $build/compile_commands.json: configure the build first (tools/test.sh does)" >&2
    exit 1
fi

echo "Format: clang-format"
git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'bench/*.cpp' 'bench/*.h' \
    'tools/*.cpp' 'tools/*.h' | xargs -0 clang-format --dry-run --Werror

echo "clang-tidy: src/"
start=$SECONDS
# Only the sources of src/ that the build compiles: a path under the build folder (moc's and
# uic's files) does not match.
run-clang-tidy -p "$build" -j "$(nproc)" -quiet "^$PWD/src/.*\.cpp\$" >"$build/clang-tidy.log" 2>&1 || {
    grep -E 'warning:|error:' -A3 "$build/clang-tidy.log" >&2 || cat "$build/clang-tidy.log" >&2
    exit 1
}
echo "clang-tidy: no warnings ($((SECONDS - start)) s)"
