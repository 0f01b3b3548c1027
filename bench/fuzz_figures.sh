#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs every fuzz target for long (600 s each by default) and prints executions, coverage and
# time per target.   bash bench/fuzz_figures.sh [SECONDS_PER_TARGET]
set -euo pipefail
exec bash "$(dirname "$0")/../tools/fuzz.sh" "${1:-600}"
