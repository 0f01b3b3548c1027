#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
#
# Tries tools/add-spdx-headers.sh on a scratch repository with one file of each kind it knows:
# afterwards `reuse lint` must pass, a #! line or an <?xml?> declaration must still come first,
# the files must still work, and a second run must change nothing. Called by tools/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."

fail() {
    echo "test-add-spdx-headers: $*" >&2
    exit 1
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
repo="$work/repo"
mkdir -p "$repo/tools" "$repo/src" "$repo/.ci" "$repo/data" "$repo/LICENSES"
cp LICENSES/GPL-3.0-or-later.txt "$repo/LICENSES/"
cp -r .reuse "$repo/"
cp tools/add-spdx-headers.sh "$repo/tools/"
printf 'int main() { return 0; }\n' >"$repo/src/main.cpp"
printf '#pragma once\n' >"$repo/src/main.h"
printf 'add_executable(x main.cpp)\n' >"$repo/src/CMakeLists.txt"
printf '#!/usr/bin/env bash\necho ran\n' >"$repo/tools/script.sh"
printf '#!/usr/bin/env bash\necho ran\n' >"$repo/.ci/run"
printf '<?xml version="1.0" encoding="UTF-8"?>\n<component/>\n' >"$repo/data/a.metainfo.xml.in"
printf '<svg xmlns="http://www.w3.org/2000/svg"/>\n' >"$repo/data/icon.svg"
printf '[Desktop Entry]\nType=Application\nName=X\nExec=x\n' >"$repo/data/x.desktop"
printf '.TH X 1\n' >"$repo/data/x.1.in"
printf '# Title\n' >"$repo/README.md"
printf '/build/\n' >"$repo/.gitignore"
printf -- '---\nBasedOnStyle: WebKit\n' >"$repo/.clang-format"
printf 'a picture\n' >"$repo/src/window_corner.xpm"
git -C "$repo" init -q
git -C "$repo" add -A # tracked files, and below one the script must also find untracked
printf 'void f();\n' >"$repo/src/new_file.h"
sed -i 's|^Files: .*|Files: src/*.xpm|' "$repo/.reuse/dep5"

bash "$repo/tools/add-spdx-headers.sh" >/dev/null || fail "the script failed"
(cd "$repo" && reuse lint >"$work/lint.log" 2>&1) || {
    cat "$work/lint.log" >&2
    fail "reuse lint fails after the script"
}
for file in tools/script.sh .ci/run; do
    [ "$(head -n 1 "$repo/$file")" = '#!/usr/bin/env bash' ] || fail "$file lost its #! line"
    [ "$(bash "$repo/$file")" = ran ] || fail "$file no longer runs"
done
head -n 1 "$repo/data/a.metainfo.xml.in" | grep -q '^<?xml' || fail "the XML declaration moved"
desktop-file-validate "$repo/data/x.desktop" || fail "the desktop entry no longer validates"
grep -q SPDX "$repo/src/window_corner.xpm" && fail "a file listed in .reuse/dep5 got a header"

git -C "$repo" add -A
git -C "$repo" -c user.name=test -c user.email=test@localhost commit -qm files
bash "$repo/tools/add-spdx-headers.sh" >/dev/null || fail "the second run failed"
[ -z "$(git -C "$repo" status --porcelain)" ] || fail "a second run changed files again"
bash "$repo/tools/add-spdx-headers.sh" --check || fail "--check fails where every header is"

printf 'int g;\n' >"$repo/src/later.cpp"
if bash "$repo/tools/add-spdx-headers.sh" --check 2>/dev/null; then
    fail "--check passes a file without a header"
fi
grep -q SPDX "$repo/src/later.cpp" && fail "--check changed a file"
echo "test-add-spdx-headers: the script gives every kind of file a header reuse accepts"
