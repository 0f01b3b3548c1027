# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later

# Installs the Debian packages the project needs when any is missing. Sourced by the scripts.
hydravelon_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-serialport-dev
    qt6-charts-dev libqt6opengl6-dev libgl-dev qt6-svg-dev qt6-translations-l10n
    libgtest-dev libgmock-dev libbenchmark-dev
    fonts-liberation2
    clang libclang-rt-14-dev
    reuse librsvg2-bin help2man dpkg-dev desktop-file-utils appstream groff-base
)
# systemd-analyze, which checks the service unit of the package.
hydravelon_packages+=(systemd)
# The calibration protocol's font, with Czech letters, and pdftotext, which its tests read it with.
hydravelon_packages+=(fonts-dejavu-core poppler-utils)
# Publishing to an MQTT broker; the tests start a broker of their own and make its certificates.
hydravelon_packages+=(libmosquitto-dev mosquitto mosquitto-clients openssl)
# The formatting and clang-tidy checks (tools/lint.sh).
hydravelon_packages+=(clang-format clang-tidy)
# locale-gen, for the Czech locale some tests run under.
hydravelon_packages+=(locales)

hydravelon_install_packages() {
    local missing=()
    local package
    for package in "${hydravelon_packages[@]}" "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" \
            || missing+=("$package")
    done
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        "${sudo[@]}" apt-get update -qq
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq \
            --no-install-recommends "${missing[@]}"
    fi
    # The tests run the JSON and CSV numbers under a Czech desktop's locale too, whose decimal
    # separator is a comma; a fresh Debian has only C.UTF-8.
    if ! locale -a 2>/dev/null | grep -qix 'cs_CZ\.utf-\?8'; then
        echo "Generating the locale cs_CZ.UTF-8"
        "${sudo[@]}" sed -i 's/^# *\(cs_CZ\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
        grep -qx 'cs_CZ.UTF-8 UTF-8' /etc/locale.gen \
            || echo 'cs_CZ.UTF-8 UTF-8' | "${sudo[@]}" tee -a /etc/locale.gen >/dev/null
        "${sudo[@]}" locale-gen >/dev/null
    fi
}
