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

# The folders whose findings are fixed; their headers are checked through them. publish,
# desktop, compose, prefs, app and tests/support join as theirs are fixed.
folders='base|settings|mottos'
mapfile -t files < <(grep -o '"file": "[^"]*"' "$db" | cut -d'"' -f4 |
    grep -E "^$root/($folders)/[^ ]*\.cpp$" | sort -u)
[ ${#files[@]} -gt 0 ] || { echo "no sources of ours in $db" >&2; exit 2; }

logs=$build/lint
rm -rf "$logs"
mkdir -p "$logs"
started=$(date +%s)
printf '%s\n' "${files[@]}" | xargs -d '\n' -P "${JOBS:-$(nproc)}" -I{} sh -c '
    log="$2/$(echo "${3#$4/}" | tr / _).log"
    clang-tidy-14 -p "$1" --quiet "$3" >"$log" 2>&1 || touch "$log.failed"' \
    _ "$build" "$logs" {} "$root"

cat "$logs"/*.log | grep -E '^[^ ]+:[0-9]+:[0-9]+: (warning|error):' | sort -u || true
failed=$(find "$logs" -name '*.failed' | wc -l)
echo "clang-tidy: ${#files[@]} files, $failed with findings, $(($(date +%s) - started)) s"
[ "$failed" -eq 0 ]
