#!/bin/bash
# Fuzzes one target for real: scripts/fuzz.sh TARGET SECONDS [libFuzzer options...]
# TARGET is a fuzz/fuzz_<TARGET>.cpp name (bmp, emf, store, ...). Builds the clang libFuzzer
# build in build-fuzz, copies the seed corpus into build-fuzz/corpus/TARGET (new inputs are
# kept there, the committed corpus stays as it is) and writes crashes to build-fuzz/findings/.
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
# Leaks are not looked for: Qt and fontconfig keep one-time caches to the end.
export ASAN_OPTIONS="detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
exec build-fuzz/fuzz/"fuzz_${target}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=3072 -detect_leaks=0 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$@" "$work"
