#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Makes the Debian package from a configured and built folder (default: build) and checks it as
# a user would get it: its files, its fields, and the unpacked program, menu entry, AppStream
# metainfo, icons and manual pages. Called by tools/test.sh; the package stays in the folder.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}

fail() {
    echo "check-package: $*" >&2
    exit 1
}
step() { echo "check-package: $*"; }

app_id=cz.hydravelon.Hydravelon
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt; configure $build first"
deb="$build/hydravelon_${version}_$(dpkg --print-architecture).deb"

# Everything the package installs, and nothing else (folders left out).
expected_files="usr/bin/hydravelon
usr/bin/hydravelon-meter-simulator
usr/lib/systemd/system/hydravelon@.service
usr/libexec/hydravelon/hydravelon-headless
usr/share/applications/$app_id.desktop
usr/share/doc/hydravelon/copyright
usr/share/doc/hydravelon/hydravelon-example.conf
usr/share/icons/hicolor/128x128/apps/$app_id.png
usr/share/icons/hicolor/16x16/apps/$app_id.png
usr/share/icons/hicolor/256x256/apps/$app_id.png
usr/share/icons/hicolor/32x32/apps/$app_id.png
usr/share/icons/hicolor/48x48/apps/$app_id.png
usr/share/icons/hicolor/64x64/apps/$app_id.png
usr/share/icons/hicolor/scalable/apps/$app_id.svg
usr/share/man/man1/hydravelon-meter-simulator.1.gz
usr/share/man/man1/hydravelon.1.gz
usr/share/metainfo/$app_id.metainfo.xml"

work=$(mktemp -d)
program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

step "making $deb"
rm -f "$deb"
(cd "$build" && cpack -G DEB) >"$work/cpack.log" 2>&1 || {
    cat "$work/cpack.log" >&2
    fail "cpack failed"
}
[ -f "$deb" ] || {
    cat "$work/cpack.log" >&2
    fail "cpack made no $deb"
}

step "contents"
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./||' | sort >"$work/actual"
sort <<<"$expected_files" >"$work/expected"
missing=$(comm -23 "$work/expected" "$work/actual")
unexpected=$(comm -13 "$work/expected" "$work/actual")
[ -z "$missing" ] || fail "missing from the package:"$'\n'"$missing"
[ -z "$unexpected" ] || fail "not expected in the package:"$'\n'"$unexpected"

step "fields"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = hydravelon ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
# The libraries come with a version from dpkg-shlibdeps, Qt's translations without one.
for package in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6 libmosquitto1 \
    qt6-translations-l10n; do
    [[ ", $depends," =~ ", $package"[\ ,] ]] || fail "Depends lacks $package: '$depends'"
done

step "unpacking"
root="$work/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin"
for program in "$bin"/*; do
    # A run path would load libraries from the build folder instead of the system's.
    if readelf -d "$program" | grep -Eq '\((RPATH|RUNPATH)\)'; then
        fail "$program has a run path: $(readelf -d "$program" | grep -E 'R(UN)?PATH')"
    fi
done

# The unpacked programs run in a scratch folder, home and config home of their own.
mkdir -p "$work/home" "$work/run"
unpacked=(env -u LD_LIBRARY_PATH -C "$work/run" HOME="$work/home"
    XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen)

step "version"
shown=$("${unpacked[@]}" "$bin/hydravelon" --version) || fail "hydravelon --version failed"
[ "$shown" = "hydravelon $version" ] || fail "--version printed '$shown', not 'hydravelon $version'"
"${unpacked[@]}" "$bin/hydravelon-meter-simulator" --help >/dev/null \
    || fail "hydravelon-meter-simulator --help failed"

step "headless: wrong usage, and the installed program found without the window's libraries"
code=0
"${unpacked[@]}" "$bin/hydravelon" --headless --port 9 >/dev/null 2>"$work/headless.log" || code=$?
[ "$code" = 2 ] || fail "hydravelon --headless --port 9 exited with $code, not 2"
"${unpacked[@]}" "$bin/hydravelon" --headless --device "$work/none" >/dev/null \
    2>"$work/headless.log" &
program_pid=$!
sleep 2
grep -q 'COM CHYBA' "$work/headless.log" || fail "no COM CHYBA from a missing device:"$'\n'"$(cat "$work/headless.log")"
# hydravelon replaced itself by hydravelon-headless, which loads no Qt Gui.
! grep -q libQt6Gui "/proc/$program_pid/maps" || fail "hydravelon --headless loaded Qt Gui"
kill -TERM "$program_pid"
code=0
wait "$program_pid" || code=$?
program_pid=
[ "$code" = 0 ] || fail "hydravelon --headless ended on SIGTERM with $code, not 0"

step "window: start offscreen, end on SIGTERM"
"${unpacked[@]}" "$bin/hydravelon" >"$work/window.log" 2>&1 &
program_pid=$!
sleep 2
if ! kill -0 "$program_pid" 2>/dev/null; then
    code=0
    wait "$program_pid" || code=$?
    program_pid=
    cat "$work/window.log" >&2
    fail "the program ended by itself within 2 s (exit code $code)"
fi
kill -TERM "$program_pid"
for _ in $(seq 100); do
    kill -0 "$program_pid" 2>/dev/null || break
    sleep 0.1
done
kill -0 "$program_pid" 2>/dev/null && {
    cat "$work/window.log" >&2
    fail "the program still runs 10 s after SIGTERM"
}
code=0
wait "$program_pid" || code=$?
program_pid=
[ "$code" -eq 0 ] || {
    cat "$work/window.log" >&2
    fail "the program ended with exit code $code after SIGTERM, not 0"
}

step "menu entry"
share="$root/usr/share"
desktop="$share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate rejects $desktop"
entry() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(entry Icon)" = "$app_id" ] || fail "the entry's Icon is '$(entry Icon)', not $app_id"
exec_program=$(entry Exec | cut -d' ' -f1)
[ -x "$bin/$exec_program" ] || fail "the entry starts '$exec_program', which the package lacks"
for key in 'Name\[cs\]' 'GenericName\[cs\]' 'Comment\[cs\]' GenericName Comment Keywords; do
    [ -n "$(entry "$key")" ] || fail "the entry has no $key"
done

step "AppStream metainfo"
metainfo="$share/metainfo/$app_id.metainfo.xml"
appstreamcli validate --no-net --strict "$metainfo" || fail "appstreamcli rejects $metainfo"
appstreamcli validate-tree --no-net --strict "$root" || fail "appstreamcli rejects the tree"
grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"" "$metainfo" \
    || fail "the metainfo has no release $version with a date"

step "icons"
# Width and height are the two big-endian 32-bit numbers after "IHDR" in a PNG.
png_size() {
    od -An -tu1 -j16 -N8 "$1" \
        | awk '{ print $1*2^24 + $2*2^16 + $3*2^8 + $4 "x" $5*2^24 + $6*2^16 + $7*2^8 + $8 }'
}
for size in 16 32 48 64 128 256; do
    png="$share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    [ "$(head -c 8 "$png" | od -An -tx1 | tr -d ' ')" = 89504e470d0a1a0a ] || fail "$png is no PNG"
    [ "$(png_size "$png")" = "${size}x${size}" ] || fail "$png is $(png_size "$png")"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$app_id.svg" \
    || fail "the scalable icon is no SVG"

step "manual pages"
for page in hydravelon hydravelon-meter-simulator; do
    file="$share/man/man1/$page.1.gz"
    gzip -t "$file" || fail "$file is no gzip file"
    zcat "$file" >"$work/$page.1"
    grep -Eq "^\.TH \"?${page^^}\"? \"?1\"? .*\"$page $version\"" "$work/$page.1" \
        || fail "the title line of $page(1) does not name version $version"
    groff -K utf8 -man -Tutf8 -ww -z "$work/$page.1" 2>"$work/groff.log" || true
    [ ! -s "$work/groff.log" ] || {
        cat "$work/groff.log" >&2
        fail "groff warns about $page(1)"
    }
done
# The program's page is written by hand: it and --help must name the same options.
"${unpacked[@]}" "$bin/hydravelon" --help | grep -oE -- '--[a-z][a-z-]*' | sort -u \
    >"$work/help-options"
sed 's/\\-/-/g' "$work/hydravelon.1" | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/page-options"
diff "$work/help-options" "$work/page-options" >/dev/null || fail "options in --help (<) and" \
    "hydravelon(1) (>) differ:"$'\n'"$(diff "$work/help-options" "$work/page-options")"

step "copyright"
grep -q 'GNU General Public License' "$share/doc/hydravelon/copyright" \
    || fail "the copyright file does not name the GPL"

step "service"
# systemd-analyze verify needs the program the unit starts, so it checks a copy that starts the
# unpacked one; it runs without a system manager. Unknown keys are only warned about: any word
# from it fails the check.
mkdir -p "$work/units"
sed "s|/usr/bin/hydravelon |$bin/hydravelon |" "$root/usr/lib/systemd/system/hydravelon@.service" \
    >"$work/units/hydravelon@.service"
grep -q "^ExecStart=$bin/hydravelon --headless --config /etc/hydravelon/%i.conf\$" \
    "$work/units/hydravelon@.service" || fail "the service does not start hydravelon --headless"
(cd "$work/units" && SYSTEMD_LOG_COLOR=0 systemd-analyze verify --man=no \
    ./hydravelon@bench1.service) >"$work/verify.log" 2>&1 || {
    cat "$work/verify.log" >&2
    fail "systemd-analyze verify rejects hydravelon@.service"
}
[ ! -s "$work/verify.log" ] || {
    cat "$work/verify.log" >&2
    fail "systemd-analyze verify warns about hydravelon@.service"
}

step "$deb is fine"
