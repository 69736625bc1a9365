#!/bin/bash
# Cross-builds Velmora for 64-bit Windows with Debian's mingw-w64 and packs the installer.
#
#   scripts/build-windows.sh            packages, SDK (once per machine), Velmora, installer + zip
#   scripts/build-windows.sh sdk        packages and the SDK only
#   then: ctest --preset windows        the Windows tier (label windows), under Wine
#
# The SDK (Qt base, libjpeg, libtiff built for Windows) lives outside the clone, in
# $VELMORA_WINDOWS_CACHE (default /var/cache/velmora) under a name keyed by the versions and
# recipe that made it; $VELMORA_WINDOWS_SDK overrides the whole path. It is built in a temporary
# folder and renamed when complete, so a half build is never picked up. Sources come through a
# private apt configuration in the cache folder: the machine's own apt setup is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
what=${1:-all}

packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools
  libz-mingw-w64-dev wine wine64 nsis dpkg-dev xz-utils qt6-base-dev cmake ninja-build
  xvfb qt6-translations-l10n) # the tier: a display per test, Qt's Chinese texts
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=900 install -y \
    --no-install-recommends "${missing[@]}"
fi

toolchain=$repo/cmake/mingw-w64-toolchain.cmake
jobs=${VELMORA_WINDOWS_JOBS:-$(nproc)}

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev)
mingw_version=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix)
recipe_hash=$( (sed -n '/^# SDK recipe begin/,/^# SDK recipe end/p' "$0"; cat "$toolchain") |
  sha256sum | cut -c1-12)
cache=${VELMORA_WINDOWS_CACHE:-/var/cache/velmora}
key="qt${qt_version%%+*}-mingw${mingw_version%%-*}-$recipe_hash"
sdk=${VELMORA_WINDOWS_SDK:-$cache/windows-sdk-$key}
export VELMORA_WINDOWS_SDK=$sdk

# Where the sources come from does not change what is built, so this stays out of the recipe.
fetch_sources() { # $1: work folder; the sources are unpacked there
  local apt=$cache/apt
  mkdir -p "$apt/lists/partial" "$apt/archives/partial" "$apt/parts" "$apt/prefs"
  : >"$apt/sources.list"
  # deb-src twins of the machine's own deb entries: its mirror or proxy, no host named here
  "$repo/scripts/lib/deb-src-from-apt.sh" >"$apt/parts/machine.sources"
  local opts=(-o "Dir::Etc::SourceList=$apt/sources.list" -o "Dir::Etc::SourceParts=$apt/parts"
    -o "Dir::Etc::PreferencesParts=$apt/prefs" -o "Dir::State=$apt" -o "Dir::State::Lists=$apt/lists"
    -o "Dir::State::status=/dev/null" -o "Dir::Cache=$apt" -o "APT::Sandbox::User=root" -q)
  apt-get "${opts[@]}" update
  (cd "$1" && apt-get "${opts[@]}" source "qt6-base=$qt_version")
  # A mirror may list a source version it cannot serve (a security suite's, say): the newest one
  # that downloads is taken.
  local pkg version
  for pkg in libjpeg-turbo tiff; do
    for version in $(apt-cache "${opts[@]}" showsrc "$pkg" | sed -n 's/^Version: //p' |
      sort -u -r -V); do
      (cd "$1" && apt-get "${opts[@]}" source "$pkg=$version") && continue 2
    done
    echo "no source of $pkg could be fetched" >&2
    return 1
  done
}

# (Below, -no-feature-direct2d1_1 and not -no-feature-direct2d: Gui's DirectWrite font engine,
# which the windows platform takes, is built only with Direct2D on.)
# SDK recipe begin
# Qt's options, inside the recipe: changing them changes the key, so a new SDK is built.
# Only what the Windows build links and ships is made: Core, Gui, Widgets, Network (local
# sockets) and Test; the windows platform, the vista style and the image format plugins, whose
# JPEG one takes the libjpeg built above. Left out, as nothing of Velmora uses them: the Direct2D
# platform (a second copy of the windows one), TLS, HTTP and the rest of the network stack
# beyond local sockets, TUIO touch, Qt Concurrent and Qt Xml, Markdown and PDF writing, and the
# widgets no window of Velmora's shows (graphics view, MDI, calendar and date editors, dial, LCD,
# tool box, column view, command link, font combo, text browser, splash, key sequence editor,
# wizard, undo view). A Windows build that starts using one of them must take it off this list.
qt_options=(-release -shared -xplatform win32-g++ -qt-host-path /usr -no-opengl
  -no-feature-vulkan -no-feature-tabletevent -no-feature-sql -no-feature-printsupport
  -no-feature-dbus -no-feature-direct2d1_1 -no-ssl -no-feature-networklistmanager -no-feature-http
  -no-feature-networkdiskcache -no-feature-udpsocket -no-feature-dnslookup -no-feature-socks5
  -no-feature-sspi -no-feature-topleveldomain
  -no-feature-tuiotouch -no-feature-concurrent -no-feature-xml -no-feature-textmarkdownreader
  -no-feature-textmarkdownwriter -no-feature-pdf -no-feature-graphicsview -no-feature-mdiarea
  -no-feature-calendarwidget -no-feature-dial -no-feature-lcdnumber -no-feature-toolbox
  -no-feature-columnview -no-feature-commandlinkbutton -no-feature-fontcombobox
  -no-feature-textbrowser -no-feature-splashscreen -no-feature-keysequenceedit -no-feature-wizard
  -no-feature-undoview
  -nomake examples -nomake tests -no-pkg-config -qt-zlib -qt-libpng
  -system-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype)
build_sdk() {
  tmp=$sdk.partial.$$
  local start=$SECONDS
  rm -rf "$tmp"
  mkdir -p "$tmp/src" "$tmp/prefix"
  trap 'rm -rf "$tmp"' EXIT
  fetch_sources "$tmp/src"
  local prefix=$tmp/prefix
  local cross=(-G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_WINDOWS_SDK="$prefix"
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix")

  cmake -S "$tmp"/src/libjpeg-turbo-*/ -B "$tmp/b-jpeg" "${cross[@]}" -DENABLE_SHARED=OFF \
    -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF
  nice cmake --build "$tmp/b-jpeg" -j "$jobs" --target install

  cmake -S "$tmp"/src/tiff-*/ -B "$tmp/b-tiff" "${cross[@]}" -DBUILD_SHARED_LIBS=OFF -Djpeg=ON \
    -Dzlib=ON -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a -Dlzma=OFF -Dzstd=OFF -Dwebp=OFF \
    -Djbig=OFF -Dlerc=OFF -Dlibdeflate=OFF -Dpixarlog=OFF -Dold-jpeg=OFF -Djpeg12=OFF -Dcxx=OFF \
    -Dtiff-tools=OFF -Dtiff-tests=OFF -Dtiff-contrib=OFF -Dtiff-docs=OFF
  nice cmake --build "$tmp/b-tiff" -j "$jobs" --target install

  mkdir -p "$tmp/b-qt"
  (cd "$tmp/b-qt" && "$tmp"/src/qt6-base-*/configure -prefix "$prefix" "${qt_options[@]}" -- \
    -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELMORA_WINDOWS_SDK="$prefix" \
    -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake)
  nice cmake --build "$tmp/b-qt" -j "$jobs"
  cmake --install "$tmp/b-qt"
  # where the time went, for the next trim: ninja's log (start, end in ms, output) per step
  cp "$tmp/b-qt/.ninja_log" "$prefix/QT-NINJA-LOG"

  # the prefix is moved into place: every path inside it must be relative (Qt's are)
  grep -rl "$prefix" "$prefix/lib/cmake" "$prefix/lib/pkgconfig" 2>/dev/null |
    xargs -r sed -i "s|$prefix|$sdk|g"
  dpkg-query -W qt6-base-dev g++-mingw-w64-x86-64-posix >"$prefix/VERSIONS"
  ls -d "$tmp"/src/*/ >>"$prefix/VERSIONS"
  echo "$((SECONDS - start))" >"$prefix/BUILD-SECONDS"
  rm -rf "$sdk"
  mv "$prefix" "$sdk"
  rm -rf "$tmp"
  trap - EXIT
  echo "Windows SDK built in $((SECONDS - start)) s: $sdk"
}
# SDK recipe end

if [ -f "$sdk/BUILD-SECONDS" ]; then
  echo "Windows SDK: $sdk (built in $(cat "$sdk/BUILD-SECONDS") s)"
else
  mkdir -p "$(dirname "$sdk")"
  build_sdk
fi
[ "$what" = sdk ] && exit 0

# The SVG pictures become PNGs through the host's icon renderer (Linux build, build/).
[ -f build/build.ninja ] || cmake --preset default
nice cmake --build --preset default --target velmora-render-icon
cmake --preset windows -DVELMORA_WERROR="${VELMORA_WERROR:-OFF}"
nice cmake --build --preset windows -j "$jobs"
(cd build-windows && cpack)
