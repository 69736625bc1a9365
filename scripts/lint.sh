#!/bin/bash
# clang-tidy over Velmora's own sources with the checks in .clang-tidy; any finding fails.
# Needs a configured and built tree (compile_commands.json and Qt's generated headers).
#   scripts/lint.sh [BUILD_DIR]        JOBS=n runs n at a time (default: every core)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=$(realpath "${1:-build}")
db=$build/compile_commands.json
[ -f "$db" ] || { echo "no $db: configure first" >&2; exit 2; }
command -v clang-tidy-14 >/dev/null ||
    { echo "clang-tidy-14 is missing: scripts/install-deps.sh installs it" >&2; exit 2; }

# Every program folder and the shared test helpers, with their Linux folders (desktop/linux,
# compose/loaders/linux); headers are checked through the sources that include them.
# desktop/windows and compose/loaders/windows are left out: they are not in a Linux build's
# compile_commands.json, and their Win32 headers (windows.h, shlobj.h) come only with the
# mingw-w64 sysroot of the Windows build.
folders='base|settings|mottos|publish|desktop|compose|prefs|app|tests/support'
mapfile -t files < <(grep -o '"file": "[^"]*"' "$db" | cut -d'"' -f4 |
    grep -E "^$root/($folders)/[^ ]*\.cpp$" | grep -v '/windows/' | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "no sources of ours in $db" >&2; exit 2; }

# A file found clean is not checked again while nothing it is made of has changed: its key is
# clang-tidy with these settings and flags, and every file of ours the last build compiled into
# it (ninja's record of its headers). System headers are not in the key: LINT_ALL=1 checks all.
# Keys and names leave out where the clone is, so the record is kept outside it where that can
# be written ($VELMORA_LINT_CACHE, default /var/cache/velmora): a new clone on the same machine
# (CI's) then checks only what differs. Otherwise it stays in the build folder.
cache=${VELMORA_LINT_CACHE:-/var/cache/velmora}
clean=$build/lint-clean
if mkdir -p "$cache" 2>/dev/null && [ -w "$cache" ]; then clean=$cache/lint-clean; fi
common=$({ clang-tidy-14 --version; cat .clang-tidy scripts/lint.sh; sed "s|$root|/SOURCE|g" "$db"; } |
    sha256sum | cut -d' ' -f1)
declare -A key=()
while IFS=$'\t' read -r src deps; do
    src=$(cd "$build" && realpath -m "$src")
    [ -z "${key[$src]:-}" ] || continue
    # A header moved or removed since the last build is still in ninja's record: its error
    # text goes into the key, so the file is checked again instead of stopping the lint.
    # shellcheck disable=SC2086 # deps is a list of paths without spaces
    key[$src]=$( (cd "$build" && echo "$common" && { sha256sum $deps 2>&1 || true; }) | sha256sum |
        cut -d' ' -f1)
done < <(cd "$build" && ninja -t deps 2>/dev/null | awk '
    /^[^ ]/ { if (src != "") print src "\t" deps; src = ""; deps = ""; next }
    /^    / { if (src == "") src = $1; if ($1 !~ /^\/usr\//) deps = deps " " $1 }
    END { if (src != "") print src "\t" deps }')
todo=()
for f in "${files[@]}"; do
    k=${key[$f]:-}
    if [ -z "${LINT_ALL:-}" ] && [ -n "$k" ] && grep -qsxF "$k ${f#"$root"/}" "$clean"; then
        continue
    fi
    todo+=("$f")
done

logs=$build/lint
rm -rf "$logs"
mkdir -p "$logs"
started=$(date +%s)
# -w: compiler warnings are g++'s job (see .clang-tidy); only the checks report here.
[ ${#todo[@]} -eq 0 ] || printf '%s\n' "${todo[@]}" | xargs -d '\n' -P "${JOBS:-$(nproc)}" -I{} sh -c '
    log="$2/$(echo "${3#$4/}" | tr / _).log"
    clang-tidy-14 -p "$1" --quiet --extra-arg=-w "$3" >"$log" 2>&1 || touch "$log.failed"' \
    _ "$build" "$logs" {} "$root"

cat "$logs"/*.log 2>/dev/null | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | sort -u || true
failed=$(find "$logs" -name '*.failed' | wc -l)
# This tree's clean files first, then what other trees recorded (less what failed here), kept
# to a bounded length; written aside and renamed, so a reader never sees half a record.
record=$(mktemp "$clean.XXXXXX")
{
    for f in "${files[@]}"; do
        log="$logs/$(echo "${f#"$root"/}" | tr / _).log"
        [ -n "${key[$f]:-}" ] && [ ! -e "$log.failed" ] && echo "${key[$f]} ${f#"$root"/}"
    done
    for f in "${files[@]}"; do
        log="$logs/$(echo "${f#"$root"/}" | tr / _).log"
        [ -n "${key[$f]:-}" ] && [ -e "$log.failed" ] && echo "failed ${key[$f]} ${f#"$root"/}"
    done
    cat "$clean" 2>/dev/null
} | awk '$1 == "failed" { bad[$2 " " $3] = 1; next } !bad[$0] && !seen[$0]++' |
    head -n 5000 >"$record" || true
chmod 644 "$record"
mv "$record" "$clean"
echo "clang-tidy: ${#files[@]} files, ${#todo[@]} checked ($((${#files[@]} - ${#todo[@]})) unchanged" \
    "since found clean), $failed with findings, $(($(date +%s) - started)) s"
[ "$failed" -eq 0 ]
