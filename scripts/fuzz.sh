#!/bin/bash
# Fuzzes one target for real: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a fuzz/fuzz_<TARGET>.cpp name (bmp, emf, store, ...). Builds the clang libFuzzer
# build in build-fuzz, copies the seed corpus into build-fuzz/corpus/TARGET (new inputs are
# kept there, the committed corpus stays as it is) and writes findings to build-fuzz/findings/.
#
# libFuzzer's limits are the program's budgets, so an input that breaks one is a finding (an
# "oom-" or "timeout-" file), not just a slow run:
#   memory: three canvases of fuzz/FuzzSupport.h's FuzzCanvas (1024 x 768, 24 bits) above what
#           the target holds after its seed corpus, as the whole process (-rss_limit_mb) and as
#           any one allocation (-malloc_limit_mb);
#   time:   about a second of processor time, times FUZZ_SLOWDOWN (default 5) for the
#           sanitizers, measured by the target itself (VELMORA_FUZZ_CPU_SECONDS; an input
#           over it aborts, a "crash-" file saying "over the time budget"). libFuzzer's own
#           -timeout counts the wall clock, which a busy machine or nice stretches many times
#           over, so it and the slow-unit report are left to catch hangs (FUZZ_HANG_SECONDS,
#           default 120).
# It runs as one job in fork mode and goes on past findings until the time is up.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 2 ]; then
  echo "usage: $0 TARGET SECONDS [libFuzzer options]" >&2
  exit 2
fi
target=$1 seconds=$2
shift 2
[ -f "fuzz/fuzz_${target}.cpp" ] || { echo "no fuzz target fuzz/fuzz_${target}.cpp" >&2; exit 2; }

if [ ! -f build-fuzz/build.ninja ]; then
  cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELMORA_FUZZ=ON \
    -DCMAKE_CXX_COMPILER=clang++-14 ${CCACHE:+-DCMAKE_CXX_COMPILER_LAUNCHER=ccache} >/dev/null
fi
cmake --build build-fuzz --target "fuzz_${target}" -j "${JOBS:-2}"

work=build-fuzz/corpus/$target findings=build-fuzz/findings/$target
mkdir -p "$work" "$findings"
cp -n fuzz/corpus/"$target"/* "$work"/ 2>/dev/null || true
cp -n fuzz/regressions/"$target"/* "$work"/ 2>/dev/null || true
export QT_QPA_PLATFORM=offscreen
# Leaks are not looked for: Qt and fontconfig keep one-time caches to the end. A small
# quarantine keeps freed memory from counting against the budget for long.
quarantine_mb=16
export ASAN_OPTIONS="detect_leaks=0:quarantine_size_mb=${quarantine_mb}${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
program=build-fuzz/fuzz/"fuzz_${target}"

canvas_bytes=$((1024 * 768 * 3))
budget_mb=$(((3 * canvas_bytes + (1 << 20) - 1) >> 20))
own_mb=$("$program" -runs=0 -print_final_stats=1 -detect_leaks=0 "$work" 2>&1 |
  sed -n 's/^stat::peak_rss_mb:[[:space:]]*//p' | tail -1)
rss_limit_mb=$((${own_mb:-0} + budget_mb + quarantine_mb))
export VELMORA_FUZZ_CPU_SECONDS=$((1 * ${FUZZ_SLOWDOWN:-5}))
timeout_s=${FUZZ_HANG_SECONDS:-120}
echo "limits: -rss_limit_mb=$rss_limit_mb (own ${own_mb:-?} MB + budget $budget_mb MB +" \
  "quarantine $quarantine_mb MB) -malloc_limit_mb=$budget_mb," \
  "processor time ${VELMORA_FUZZ_CPU_SECONDS} s, -timeout=$timeout_s (hangs)" >&2

exec "$program" -max_total_time="$seconds" -timeout="$timeout_s" -rss_limit_mb="$rss_limit_mb" \
  -malloc_limit_mb="$budget_mb" -report_slow_units="$timeout_s" -fork=1 -ignore_ooms=1 \
  -ignore_timeouts=1 -ignore_crashes=1 -detect_leaks=0 -artifact_prefix="$findings/" \
  -print_final_stats=1 "$@" "$work"
