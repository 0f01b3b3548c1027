#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs what is missing, builds, and opens the window with a simulated meter on COM1, in a
# throwaway config home. Options after the script's name go to the simulator (--value 57,
# --crlf, --flood, --period-ms 500 ...).
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
hydravelon_install_packages

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build --parallel "$(nproc)"

config_home=$(mktemp -d)
build/bin/hydravelon-meter-simulator --config-home "$config_home" --port 1 "$@" &
simulator=$!
trap 'kill "$simulator" 2>/dev/null; wait "$simulator" 2>/dev/null; rm -rf "$config_home"' EXIT
for _ in $(seq 50); do
    [ -L "$config_home/hydravelon/ports/com1" ] && break
    sleep 0.1
done

echo "Press SPUŠTĚNÍ MĚŘENÍ to start; ULOŽIT DATA appends to $PWD/HYDRAVELON.TXT."
XDG_CONFIG_HOME="$config_home" build/bin/hydravelon
