#!/bin/bash
# Installs every Debian package that building, running and testing Velmora needs.
# Idempotent: when everything is present it only asks dpkg and returns.
set -euo pipefail

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config file ccache
  qt6-base-dev qt6-base-dev-tools qt6-svg-dev qt6-tools-dev qt6-l10n-tools libgl-dev
  libjpeg62-turbo-dev libtiff-dev libwmf-dev libuemf-dev libx11-dev libxcb1-dev
  # xdg-activation on Wayland: the protocol file, its code generator and client library, and
  # Qt's platform native interface (its private headers) for Qt's own connection and surfaces
  libwayland-dev wayland-protocols qt6-base-private-dev
  # run
  qt6-qpa-plugins qt6-image-formats-plugins qt6-translations-l10n libqt6svg6
  # run natively in a Wayland session (a dependency of the package as well)
  qt6-wayland
  fonts-arphic-ukai fonts-arphic-uming fonts-noto-cjk fontconfig xdg-user-dirs
  # tests and tools
  xvfb xauth openbox trayer xdotool x11-apps x11-utils x11-xserver-utils imagemagick
  dbus-x11 dbus at-spi2-core python3-pyatspi python3-gi libjpeg-turbo-progs
  desktop-file-utils appstream libglib2.0-bin gsettings-desktop-schemas
  cinnamon-desktop-data mate-desktop-common xfconf libxfconf-0-3 swaybg debootstrap
  # the package test (packaging.deb): lintian judges the .deb as Debian would, man reads its
  # manual page
  lintian man-db
  # e2e: the stand-in StatusNotifierWatcher (tests/e2e/velmora_e2e/sni.py) serves D-Bus
  python3-dbus
  # fuzzing (scripts/fuzz.sh: clang with libFuzzer and the sanitizers)
  clang-14 libclang-rt-14-dev
  # real desktops, headless (the `desktops` tier): another root setter, Debian's own default
  # wallpaper state, sway with its default picture and a screenshot tool, xfdesktop
  hsetroot desktop-base sway sway-backgrounds grim xfdesktop4
  # a real notification area on X11 (e2e test_host_xfce_panel): xfce4-panel's systray, an
  # XEmbed tray and a StatusNotifierItem host with its own watcher
  xfce4-panel
  # a second start under real Wayland compositors (the `desktops` tier): KWin, and another Qt
  # program (qdbusviewer) the user works in meanwhile
  kwin-wayland qt6-tools-dev-tools
  # ... and Plasma shell's window management protocol, which KWin trusts a launcher with
  plasma-wayland-protocols
  # StatusNotifierItem hosts under that sway (the `desktops` tier): swaybar comes with sway,
  # waybar draws the exported menu itself
  waybar
  # lint (scripts/lint.sh, the ctest label `lint`): clang-tidy
  clang-tidy-14
  # wallpapers Linux desktops show: Debian's default background, SVG reference renderer (bench)
  librsvg2-bin
  # real KDE Plasma, headless (the `desktops` tier): plasmashell from plasma-workspace, its
  # desktop shell package and default look-and-feel from plasma-desktop (about 390 packages,
  # 230 MB to download, without recommends)
  plasma-workspace plasma-desktop
  # GNOME Shell (an X11 compositor on Xvfb), caja drawing MATE's desktop, and the Cinnamon
  # session, each headless in its Debian default state (the `desktops` tier; together about 250
  # packages, 140 MB to download, 515 MB installed, without recommends)
  gnome-shell caja cinnamon
  # a first login on each desktop (desktops.tst_login): the session managers that run the XDG
  # autostart entries, with what their default sessions start (xfwm4, the panel and Thunar for
  # XFCE; marco, mate-panel and the settings daemon whose schemas marco needs for MATE; the
  # watcher Cinnamon's autostart starts; GNOME's session files), and dex, which runs them under
  # sway, and kwin_x11, which Plasma's session starts as its window manager
  xfce4-session xfwm4 xfce4-panel thunar mate-session-manager mate-panel marco
  mate-settings-daemon xapp-sn-watcher gnome-session dex kwin-x11
  # Windows (scripts/build-windows.sh): the mingw-w64 cross compilers, zlib for Windows, Wine to
  # run the Windows tier, NSIS for the installer, dpkg-dev for the SDK's Debian sources
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools libz-mingw-w64-dev
  wine wine64 nsis dpkg-dev xz-utils
  # Windows installer and e2e tests under Wine: Wine's own fonts (Marlett draws the title-bar
  # buttons of Wine's windows)
  fonts-wine
  # Windows: icotool packs the rendered icon sizes into velmora.exe's .ico and wrestool reads
  # the resources back in its test
  icoutils
  # the installer's screenshots in Chinese (packaging/windows-installer-shots.sh zh): the zh_CN
  # locale's source, compiled into the script's own folder for Wine
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
