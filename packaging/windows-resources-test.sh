#!/bin/bash
# velmora.exe's own resources, read from the file as Windows would: the icon (the same pictures
# as the Linux icons, rendered from the same SVG), the version information (the project's
# version) and the application manifest (per-monitor DPI awareness v2, long paths, the common
# controls v6, no elevation).
#   packaging/windows-resources-test.sh <velmora.exe> <version> <velmora-render-icon> <velmora.svg>
set -euo pipefail
exe=$1 version=$2 render=$3 svg=$4
fail() { echo "FAIL: $*"; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The resource directory's types: 3 icon, 14 icon group, 16 version, 24 manifest.
x86_64-w64-mingw32-objdump -p "$exe" >"$tmp/headers"
grep -q 'The .rsrc Resource Directory section' "$tmp/headers" || fail "velmora.exe has no resources"
types=$(sed -n '/The .rsrc Resource Directory section/,$p' "$tmp/headers" |
  sed -n 's/^0[0-9a-f]*   Entry: ID: 0x\([0-9a-f]*\),.*/\1/p' | sort -u | tr '\n' ' ')
echo "resource types: $types"
for t in 000003 00000e 000010 000018; do
  [[ " $types" == *" $t "* ]] || fail "no resource of type 0x$t in velmora.exe"
done

# The version information, decompiled.
x86_64-w64-mingw32-windres -J coff -O rc -i "$exe" -o "$tmp/velmora.rc"

IFS=. read -r major minor patch <<<"$version"
grep -q "FILEVERSION $major, *$minor, *$patch, *0" "$tmp/velmora.rc" ||
  fail "FILEVERSION is not $version: $(grep FILEVERSION "$tmp/velmora.rc" || echo none)"
grep -q "PRODUCTVERSION $major, *$minor, *$patch, *0" "$tmp/velmora.rc" ||
  fail "PRODUCTVERSION is not $version"
for field in 'FileVersion' 'ProductVersion'; do
  grep -q "VALUE \"$field\", \"$version\"" "$tmp/velmora.rc" || fail "$field is not \"$version\""
done
for field in '"ProductName", "Velmora"' '"OriginalFilename", "velmora.exe"' \
  '"CompanyName", "Quorvane"'; do
  grep -qF "VALUE $field" "$tmp/velmora.rc" || fail "no VALUE $field in the version information"
done

# The manifest, as the loader reads it.
wrestool -x --raw -t 24 "$exe" >"$tmp/manifest.xml"
[ -s "$tmp/manifest.xml" ] || fail "no manifest"
for want in '<dpiAwareness[^>]*>PerMonitorV2<' '<dpiAware[^>]*>true/pm<' \
  '<longPathAware[^>]*>true<' 'name="Microsoft.Windows.Common-Controls"[^>]*version="6.0.0.0"' \
  '<requestedExecutionLevel level="asInvoker"' "version=\"$version.0\""; do
  tr -d '\r\n' <"$tmp/manifest.xml" | grep -q "$want" || fail "the manifest lacks $want"
done
[ "$(wrestool -l -t 24 "$exe" | wc -l)" = 1 ] || fail "more than one manifest"

# The icon: the sizes the shell asks for, each the Linux build's picture of that size.
wrestool -x -t 14 "$exe" >"$tmp/velmora.ico"
icotool -l "$tmp/velmora.ico" >"$tmp/sizes"
cat "$tmp/sizes"
mkdir "$tmp/icon" "$tmp/linux"
icotool -x -o "$tmp/icon" "$tmp/velmora.ico"
QT_QPA_PLATFORM=offscreen "$render" "$svg" "$tmp/linux" 16 24 32 48 64 128 256 >/dev/null
for size in 16 24 32 48 64 128 256; do
  grep -q -- "--width=$size --height=$size --bit-depth=32" "$tmp/sizes" ||
    fail "the icon has no ${size}x$size picture in 32 bits"
  got=$(ls "$tmp/icon"/*_"${size}x${size}x32.png")
  # compared as pixels: the small sizes are stored as bitmaps, the large ones as PNG
  compare -metric AE "$got" "$tmp/linux/${size}x${size}/apps/velmora.png" null: 2>"$tmp/ae" ||
    fail "the ${size}x$size icon differs from the Linux one in $(cat "$tmp/ae") pixels"
done
echo "velmora.exe: icon, version $version and manifest present"
