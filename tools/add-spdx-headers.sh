#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 The hydravelon developers
# SPDX-License-Identifier: GPL-3.0-or-later
# Gives every file of the repository (tracked, or new and not ignored) that has no SPDX licence
# header the project's header, in the comment syntax of its kind, so that `reuse lint` passes.
# Files that cannot carry a comment are listed in .reuse/dep5 and left alone.
#   bash tools/add-spdx-headers.sh           adds the missing headers
#   bash tools/add-spdx-headers.sh --check   changes nothing; fails when a header is missing
set -euo pipefail
cd "$(dirname "$0")/.."

check_only=false
[ "${1:-}" = --check ] && check_only=true

# Split so that reuse does not read these lines as this script's own licence.
tag_copyright='SPDX-File''CopyrightText:'
tag_license='SPDX-License''-Identifier:'
copyright="$tag_copyright 2026 The hydravelon developers"
license="$tag_license GPL-3.0-or-later"

mapfile -t covered < <(sed -n 's/^Files: *//p' .reuse/dep5 | tr ' ' '\n' | sed '/^$/d')

is_covered() {
    local pattern
    for pattern in "${covered[@]}"; do
        # shellcheck disable=SC2053 # the dep5 entries are glob patterns
        [[ $1 == $pattern ]] && return 0
    done
    return 1
}

# Prints the comment style of a file: "line PREFIX" or "block OPEN CLOSE"; nothing if unknown.
style_of() {
    local file=$1
    if head -c 2 "$file" | grep -q '^#!'; then
        echo 'line #'
        return
    fi
    case "$file" in
    *.cpp | *.h | *.hpp | *.c) echo 'line //' ;;
    *CMakeLists.txt | *.cmake | *.sh | *.py | *.desktop | *.yml | *.yaml | *.toml | .gitignore \
        | */.gitignore | .clang-format | .clang-tidy | .ci/*) echo 'line #' ;;
    *.md | *.xml | *.xml.in | *.svg | *.ui | *.qrc) echo 'block <!-- -->' ;;
    *.[1-8] | *.[1-8].in) echo 'line .\"' ;;
    esac
}

# Writes the header into the file: after a #! line or an <?xml ...?> declaration, else on top.
add_header() {
    local file=$1 kind=$2 open=$3 close=${4:-}
    local header
    if [ "$kind" = line ]; then
        header=$(printf '%s %s\n%s %s' "$open" "$copyright" "$open" "$license")
    else
        header=$(printf '%s %s %s\n%s %s %s' "$open" "$copyright" "$close" "$open" "$license" \
            "$close")
    fi
    local first
    first=$(head -n 1 "$file")
    local temporary
    temporary=$(mktemp)
    if [[ $first == '#!'* || $first == '<?xml'* ]]; then
        { printf '%s\n%s\n' "$first" "$header"; tail -n +2 "$file"; } >"$temporary"
    else
        { printf '%s\n\n' "$header"; cat "$file"; } >"$temporary"
    fi
    cat "$temporary" >"$file" # keeps the file's mode
    rm -f "$temporary"
}

missing=0
unknown=0
while IFS= read -r file; do
    [ -f "$file" ] || continue # deleted but still in the index
    case "$file" in LICENSES/* | .reuse/*) continue ;; esac
    is_covered "$file" && continue
    grep -q "$tag_license" "$file" && continue
    read -r -a style <<<"$(style_of "$file")"
    if [ ${#style[@]} -eq 0 ]; then
        echo "no comment syntax known for $file: add it to tools/add-spdx-headers.sh," \
            "or list the file in .reuse/dep5" >&2
        unknown=$((unknown + 1))
        continue
    fi
    missing=$((missing + 1))
    if $check_only; then
        echo "no SPDX header: $file" >&2
    else
        add_header "$file" "${style[@]}"
        echo "header added: $file"
    fi
done < <(git ls-files --cached --others --exclude-standard | sort -u)

if [ "$unknown" -gt 0 ] || { $check_only && [ "$missing" -gt 0 ]; }; then
    $check_only && echo "Run: bash tools/add-spdx-headers.sh" >&2
    exit 1
fi
