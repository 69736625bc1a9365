#!/bin/bash
# ctest entry for the fresh-system check: builds the package from this build tree, then installs
# and starts it on a new Debian 12 root. Skipped (exit 77) when not run as root.
#   run-fresh-system-test.sh <build-dir> <source-dir>
set -uo pipefail
build=$1
source=$2
if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the fresh-system check needs root (debootstrap, chroot, mount)"
    exit 77
fi
tmp=$(mktemp -d /tmp/velmora-fresh.XXXXXX)
trap 'rm -rf "$tmp"' EXIT
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
deb=$(ls "$tmp"/velmora_*.deb | head -1)
"$source/packaging/fresh-system-test.sh" "$deb"
