#!/bin/bash
# Builds the Debian package from a built tree into a temporary folder and checks what it holds.
#   check-package.sh <build folder> <source folder>
# VELMORA_RUNTIME_DEPENDS and VELMORA_ICON_SIZES come from packaging/CMakeLists.txt.
set -uo pipefail
build=$1
source=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$tmp/out" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "FAIL: cpack -G DEB"
    exit 1
fi
debs=("$tmp"/out/velmora_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    ls -l "$tmp/out"
    echo "FAIL: expected one velmora_*.deb"
    exit 1
fi
deb=${debs[0]}
echo "package: $(basename "$deb")"

app_id=$(basename "$(ls "$source"/packaging/*.desktop)" .desktop)
listing=$(dpkg-deb -c "$deb")
paths=$(awk '{print $6}' <<<"$listing" | sed 's|^\./|/|')

expect=(
    /usr/bin/velmora
    /usr/share/velmora/Readme.txt
    "/usr/share/applications/$app_id.desktop"
    "/usr/share/metainfo/$app_id.metainfo.xml"
    /usr/share/icons/hicolor/scalable/apps/velmora.svg
    /usr/share/doc/velmora/README.md
    /usr/share/doc/velmora/copyright
    /usr/share/doc/velmora/changelog.gz
    /usr/share/man/man1/velmora.1.gz
)
for size in $VELMORA_ICON_SIZES; do
    expect+=("/usr/share/icons/hicolor/${size}x${size}/apps/velmora.png")
done
for f in "$source"/data/motto-texts/*.txt; do
    expect+=("/usr/share/velmora/mottoes/$(basename "$f")")
done
for p in "${expect[@]}"; do
    grep -qxF "$p" <<<"$paths" || fail "missing $p"
done

# Owned by root, and the program is executable.
if awk '$2 != "root/root"' <<<"$listing" | grep -q .; then
    fail "entries not owned by root/root"
fi
grep -qE '^-rwxr-xr-x .* \./usr/bin/velmora$' <<<"$listing" || fail "/usr/bin/velmora is not 0755"

# The installed text files are the sources themselves.
dpkg-deb -x "$deb" "$tmp/root"
same() { cmp -s "$1" "$tmp/root$2" || fail "$2 differs from $1"; }
same "$source/Readme.txt" /usr/share/velmora/Readme.txt
same "$source/README.md" /usr/share/doc/velmora/README.md
same "$source/app/icons/velmora.svg" /usr/share/icons/hicolor/scalable/apps/velmora.svg
for f in "$source"/data/motto-texts/*.txt; do
    same "$f" "/usr/share/velmora/mottoes/$(basename "$f")"
done
same "$source/packaging/copyright" /usr/share/doc/velmora/copyright
zcat "$tmp/root/usr/share/doc/velmora/changelog.gz" | cmp -s - "$source/packaging/changelog" ||
    fail "changelog.gz is not packaging/changelog"

# The manual page reads without a complaint from man and names the project's version.
page=$tmp/root/usr/share/man/man1/velmora.1.gz
if [ -f "$page" ]; then
    out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >"$tmp/page.txt")
    [ -z "$out" ] || fail "man velmora: $out"
    version=$(dpkg-deb -f "$deb" Version)
    grep -q "^Velmora $version " "$tmp/page.txt" || fail "the manual page does not name $version"
fi

# Each rendered icon has its own size.
for size in $VELMORA_ICON_SIZES; do
    png=$tmp/root/usr/share/icons/hicolor/${size}x${size}/apps/velmora.png
    [ -f "$png" ] || continue
    file -b "$png" | grep -q "^PNG image data, $size x $size, 8-bit/color RGBA" ||
        fail "$png: $(file -b "$png")"
done

# The installed tree as a software centre sees it.
if ! out=$(appstreamcli validate-tree --no-net "$tmp/root" 2>&1) || grep -qE '^[EW]: ' <<<"$out"; then
    echo "$out"
    fail "appstreamcli validate-tree"
fi

# Control fields: shlibdeps found the Qt libraries, and the runtime list is there.
for field in Package Version Architecture Depends; do
    echo "$field: $(dpkg-deb -f "$deb" "$field")"
done
[ "$(dpkg-deb -f "$deb" Package)" = velmora ] || fail "Package is not velmora"
[ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
depends=$(dpkg-deb -f "$deb" Depends)
# libqt6svg6 also carries the SVG icon engine plugin.
for pkg in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 $VELMORA_RUNTIME_DEPENDS; do
    grep -qE "(^|, )$pkg( |,|$)" <<<"$depends" || fail "Depends lacks $pkg"
done
# The exact Qt the binary was built against (it reaches into Qt's private platform classes).
[ -n "${VELMORA_QT_ABI:-}" ] || fail "VELMORA_QT_ABI is not set"
grep -qF "$VELMORA_QT_ABI" <<<"$depends" || fail "Depends lacks $VELMORA_QT_ABI"

# What Debian asks of a package: no lintian error or warning. An override, if ever needed,
# ships with the package with a comment saying why.
if out=$(lintian --tag-display-limit 0 "$deb" 2>&1); then rc=0; else rc=$?; fi
[ -n "$out" ] && echo "$out"
if [ $rc -ne 0 ] || grep -qE '^[EW]: ' <<<"$out"; then
    fail "lintian"
fi

if [ $failures -ne 0 ]; then
    echo "$failures check(s) failed"
    exit 1
fi
echo "package checks passed"
