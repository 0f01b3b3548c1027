#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, checks the licence headers, builds, and runs every test: once in an
# optimised build with warnings as errors, whose Debian package it then makes and checks
# (tools/check-package.sh), once under AddressSanitizer and UndefinedBehaviorSanitizer, the
# tests of the threaded code once more under ThreadSanitizer, then every fuzz target for 20 s in a
# clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
hydravelon_install_packages

echo "Licences: reuse lint"
if ! reuse lint --quiet; then
    reuse lint || true
    echo "A file lacks its licence header: run bash tools/add-spdx-headers.sh" >&2
    exit 1
fi
bash tools/test-add-spdx-headers.sh

jobs=$(nproc)
# A compiler cache, where the machine has one, makes a second run rebuild only what changed.
cache=()
if command -v ccache >/dev/null; then
    cache=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
export QT_QPA_PLATFORM=offscreen

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHYDRAVELON_WERROR=ON "${cache[@]}"
cmake --build build --parallel "$jobs"
ctest --test-dir build --output-on-failure --parallel "$jobs"
bash tools/check-package.sh build

cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHYDRAVELON_WERROR=ON "${cache[@]}" \
    -DHYDRAVELON_SANITIZE=ON -DHYDRAVELON_BENCHMARKS=OFF
cmake --build build-sanitize --parallel "$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-sanitize --output-on-failure --parallel "$jobs"

# ThreadSanitizer: only the tests of the code that runs threads are built (tests/thread_tests.cmake).
# Qt is not built with it; tools/tsan.supp lists what it reports inside Qt alone.
start=$SECONDS
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHYDRAVELON_WERROR=ON \
    "${cache[@]}" -DHYDRAVELON_TSAN=ON -DHYDRAVELON_BENCHMARKS=OFF
cmake --build build-tsan --parallel "$jobs" --target hydravelon_thread_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tools/tsan.supp" \
    ctest --test-dir build-tsan --output-on-failure --parallel "$jobs"
echo "ThreadSanitizer: $((SECONDS - start)) s"

bash tools/fuzz.sh 20
