#!/bin/bash
# Installs the built package on a fresh Debian 12 (minbase) root and starts Velmora there
# under Xvfb and openbox, so the package's dependency list is tested as a user would meet it.
#
#   sudo packaging/fresh-system-test.sh <velmora_*.deb>
#
# Needs root (debootstrap, chroot, mount) and network access to the machine's Debian mirror,
# read from /etc/apt/sources.list and /etc/apt/sources.list.d/ (MIRROR=<uri> overrides it).
# DEBOOTSTRAP_CACHE=<folder> keeps the downloaded packages between runs; KEEP_ROOT=1 keeps the
# root for a look afterwards. Every mount is undone on exit, whatever happens.
set -euo pipefail

suite=bookworm
deb=${1:-}
if [ -z "$deb" ] || [ ! -f "$deb" ]; then
    echo "usage: $0 <velmora_*.deb>" >&2
    exit 2
fi
deb=$(realpath "$deb")
if [ "$(id -u)" -ne 0 ]; then
    echo "$0: must run as root (debootstrap, chroot, mount)" >&2
    exit 2
fi
for tool in debootstrap chroot mount umount mknod; do
    command -v "$tool" >/dev/null || {
        echo "$0: $tool is missing" >&2
        exit 2
    }
done

started=$SECONDS
phase() { printf '\n== [%4ds] %s\n' $((SECONDS - started)) "$*"; }

# --- The mirror: "uri suite components" for every deb source of the host ------------------
host_sources() {
    local f
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$f" ] || continue
        sed -E 's/#.*//; s/\[[^]]*\]//' "$f" | awk '$1 == "deb" && NF >= 4 {
            comps = ""; for (i = 4; i <= NF; i++) comps = comps " " $i
            print $2, $3, comps }'
    done
    for f in /etc/apt/sources.list.d/*.sources; do
        [ -f "$f" ] || continue
        # deb822 stanzas, one per paragraph.
        awk 'BEGIN { RS = ""; FS = "\n" }
        {
            types = uris = suites = comps = ""; enabled = "yes"
            for (i = 1; i <= NF; i++) {
                line = $i
                if (line ~ /^[ \t]*#/) continue
                key = tolower(line); sub(/:.*/, "", key)
                val = line; sub(/^[^:]*:[ \t]*/, "", val)
                if (key == "types") types = val
                else if (key == "uris") uris = val
                else if (key == "suites") suites = val
                else if (key == "components") comps = val
                else if (key == "enabled") enabled = tolower(val)
            }
            if (enabled == "no" || (" " types " ") !~ / deb /) next
            nu = split(uris, u, /[ \t]+/); ns = split(suites, s, /[ \t]+/)
            for (a = 1; a <= nu; a++) for (b = 1; b <= ns; b++)
                if (u[a] != "" && s[b] != "") print u[a], s[b], comps
        }' "$f"
    done
}

# Debian's own suites of this release, main component: bookworm, -updates, -security.
mapfile -t debian_sources < <(host_sources | awk -v s="$suite" \
    '($2 == s || $2 == s "-updates" || $2 == s "-security") && / main( |$)/ { print $1, $2 }' |
    awk '!seen[$0]++')
mirror=${MIRROR:-}
if [ -z "$mirror" ]; then
    for entry in "${debian_sources[@]}"; do
        read -r uri s <<<"$entry"
        if [ "$s" = "$suite" ]; then
            mirror=$uri
            break
        fi
    done
fi
if [ -z "$mirror" ]; then
    echo "$0: no '$suite main' source in the host's apt configuration; set MIRROR=<uri>" >&2
    exit 2
fi
[ ${#debian_sources[@]} -gt 0 ] || debian_sources=("$mirror $suite")

# --- The root, and its clean-up --------------------------------------------------------------
work=$(mktemp -d "${TMPDIR:-/var/tmp}/velmora-fresh.XXXXXX")
root=$work/root
mkdir -p "$root"

mounts_below_root() {
    awk -v r="$root/" 'index($2 "/", r) == 1 { print $2 }' /proc/self/mounts | sort -r
}

cleanup() {
    local rc=$? pid link m
    set +e
    # Only processes whose root is our chroot, one by one.
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        link=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
        [ "$link" = "$root" ] && kill "$pid" 2>/dev/null
    done
    sleep 1
    for pid in $(ls /proc | grep -E '^[0-9]+$'); do
        link=$(readlink "/proc/$pid/root" 2>/dev/null) || continue
        [ "$link" = "$root" ] && kill -9 "$pid" 2>/dev/null
    done
    for m in $(mounts_below_root); do
        umount "$m" 2>/dev/null || umount -l "$m"
    done
    if [ -n "$(mounts_below_root)" ]; then
        echo "WARNING: still mounted below $root; not deleting $work" >&2
    elif [ "${KEEP_ROOT:-0}" = 1 ]; then
        echo "root kept in $root"
    else
        rm -rf --one-file-system "$work"
    fi
    exit $rc
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The packages the host has downloaded already are not fetched again: hard links to them go
# into the root's own package cache, where debootstrap and apt check each one against the
# mirror's checksum and fetch it anew when it differs. The host's files are only read.
seed_package_cache() {
    local into=$root/var/cache/apt/archives
    mkdir -p "$into/partial"
    find /var/cache/apt/archives -maxdepth 1 -name '*.deb' -print0 |
        xargs -0 -r cp -l -n -t "$into" 2>/dev/null || true
}
# dpkg in a root that is thrown away afterwards need not sync every file it writes.
mkdir -p "$root/etc/dpkg/dpkg.cfg.d"
echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/velmora-test-unsafe-io"

phase "debootstrap --variant=minbase $suite from $mirror into $root"
cache_args=()
if [ -n "${DEBOOTSTRAP_CACHE:-}" ]; then
    mkdir -p "$DEBOOTSTRAP_CACHE"
    cache_args=(--cache-dir="$(realpath "$DEBOOTSTRAP_CACHE")")
else
    seed_package_cache
fi
debootstrap --variant=minbase "${cache_args[@]}" "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1 ||
    {
        tail -30 "$work/debootstrap.log"
        exit 1
    }

: >"$root/etc/apt/sources.list"
for entry in "${debian_sources[@]}"; do
    read -r uri s <<<"$entry"
    echo "deb $uri $s main" >>"$root/etc/apt/sources.list"
done
echo "sources in the root:"
sed 's/^/  /' "$root/etc/apt/sources.list"
# No services start inside the root.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

phase "mounting /proc, /sys, /dev, /dev/pts, /dev/shm"
mount -t proc proc "$root/proc"
mount -t sysfs -o ro sysfs "$root/sys"
# A /dev of our own: a bind of the host's /dev could be emptied by a careless clean-up.
mount -t tmpfs -o mode=755,nosuid tmpfs "$root/dev"
for node in "null 1 3" "zero 1 5" "full 1 7" "random 1 8" "urandom 1 9" "tty 5 0"; do
    read -r name major minor <<<"$node"
    mknod -m 666 "$root/dev/$name" c "$major" "$minor"
done
mkdir -p "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777,nosuid,nodev tmpfs "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"; }

phase "apt-get install --no-install-recommends ./$(basename "$deb") xvfb openbox xdotool x11-utils man-db"
cp "$deb" "$root/tmp/"
seed_package_cache
in_root apt-get -q update >"$work/apt.log" 2>&1 || {
    tail -30 "$work/apt.log"
    exit 1
}
# Recommends are left out: the Depends line alone must be enough for Velmora to run.
if ! in_root DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
    "/tmp/$(basename "$deb")" xvfb openbox xdotool x11-utils man-db >>"$work/apt.log" 2>&1; then
    tail -40 "$work/apt.log"
    exit 1
fi
# "Need to get A/B": A fetched from the mirror, the rest of B found in the host's cache.
grep -E '^Need to get ' "$work/apt.log" || true
echo "installed: $(in_root dpkg-query -W -f='${Package} ${Version}' velmora)"
echo "Depends: $(in_root dpkg-query -W -f='${Depends}' velmora)"
echo "packages in the root: $(in_root dpkg-query -W -f='.\n' | wc -l)"

# --- Velmora under Xvfb and openbox, as an ordinary user -------------------------------------
phase "starting Xvfb, openbox and velmora"
in_root useradd --create-home --uid 4242 --shell /bin/bash tester
home=/home/tester
mkdir -p "$root/run/user/4242" "$root$home/Documents"
chmod 700 "$root/run/user/4242"
in_root chown -R tester:tester /run/user/4242 "$home/Documents"

# A display number no X server of the host (or of another run) holds: clients try the abstract
# socket first, and it is shared with the host. Ours listens on its own socket file only.
n=77
while grep -q "@/tmp/.X11-unix/X$n\b" /proc/net/unix || [ -e "/tmp/.X11-unix/X$n" ]; do
    n=$((n + 1))
done
display=:$n
in_root Xvfb "$display" -screen 0 1280x800x24 -nolisten tcp -nolisten local -noreset \
    >"$work/xvfb.log" 2>&1 &
for _ in $(seq 100); do
    [ -S "$root/tmp/.X11-unix/X${display#:}" ] && break
    sleep 0.1
done
[ -S "$root/tmp/.X11-unix/X${display#:}" ] || {
    cat "$work/xvfb.log"
    echo "FAIL: Xvfb did not start"
    exit 1
}

as_tester() {
    chroot --userspec=tester:tester "$root" /usr/bin/env -i PATH=/usr/bin:/bin LANG=C.UTF-8 \
        HOME=$home USER=tester DISPLAY=$display XDG_RUNTIME_DIR=/run/user/4242 \
        XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share "$@"
}
as_tester openbox >"$work/openbox.log" 2>&1 &
sleep 1
as_tester velmora >"$root/tmp/velmora.log" 2>&1 &
velmora_pid=$!

# From here on every check is counted, and a failing one does not stop the others.
set +e
failures=0
pass() { echo "PASS: $*"; }
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

window=""
for _ in $(seq 60); do
    window=$(as_tester xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | head -1) && [ -n "$window" ] && break
    kill -0 "$velmora_pid" 2>/dev/null || break
    sleep 0.5
done
if [ -n "$window" ]; then
    pass "the main window appeared ($(as_tester xdotool getwindowgeometry "$window" | tr '\n' ' '))"
else
    fail "no window named 'Velmora' (velmora $(kill -0 "$velmora_pid" 2>/dev/null && echo runs || echo ended))"
fi

phase "checks"
shipped=$(cd "$root/usr/share/velmora/mottoes" && ls)
copied=$(cd "$root$home/.local/share/velmora/mottoes" 2>/dev/null && ls)
if [ -n "$shipped" ] && [ "$shipped" = "$copied" ]; then
    pass "\$XDG_DATA_HOME/velmora/mottoes got the shipped files: $(echo $copied)"
else
    fail "\$XDG_DATA_HOME/velmora/mottoes holds '$(echo $copied)', shipped '$(echo $shipped)'"
fi

for face in "AR PL UKai CN" "AR PL UMing CN" "Noto Serif CJK SC"; do
    if in_root fc-list ":family=$face" family | grep -q .; then
        pass "font '$face' is installed"
    else
        fail "font '$face' is missing"
    fi
done
# The manual page, as a user asks for it.
if page=$(as_tester env MANPAGER=cat MANWIDTH=80 man velmora 2>&1) &&
    grep -q 'velmora - write a motto onto the desktop wallpaper' <<<"$page"; then
    pass "man velmora shows the manual page ($(wc -l <<<"$page") lines)"
else
    fail "man velmora: $(head -3 <<<"$page")"
fi
if [ -f "$root/usr/share/qt6/translations/qtbase_zh_CN.qm" ]; then
    pass "Qt's Chinese catalogue is installed"
else
    fail "qtbase_zh_CN.qm is missing"
fi

# A second start finds the first one and leaves at once with exit code 0.
if [ -n "$window" ]; then
    as_tester timeout 20 velmora >"$root/tmp/velmora2.log" 2>&1
    rc=$?
    count=$(as_tester xdotool search --onlyvisible --name '^Velmora$' 2>/dev/null | wc -l)
    if [ $rc -eq 0 ] && [ "$count" -eq 1 ]; then
        pass "a second start ended with 0 and left one main window"
    else
        fail "second start: exit $rc, $count window(s) named Velmora"
    fi
fi

# Draw the motto and apply it: toolbar buttons 4 and 5 (71 pixels wide, 8-pixel separators).
if [ -n "$window" ]; then
    as_tester xdotool windowactivate --sync "$window" 2>/dev/null || true
    as_tester xdotool mousemove --window "$window" 264 36 click 1
    sleep 2
    as_tester xdotool mousemove --window "$window" 335 36 click 1
    bmp=$root$home/Documents/MottoWallpaper.bmp
    for _ in $(seq 20); do
        [ -f "$bmp" ] && break
        sleep 0.5
    done
    if [ -f "$bmp" ] && [ "$(head -c 2 "$bmp")" = BM ]; then
        pass "draw and apply wrote ~/Documents/MottoWallpaper.bmp ($(stat -c %s "$bmp") bytes)"
    else
        fail "no ~/Documents/MottoWallpaper.bmp after draw and apply"
    fi
    if as_tester xprop -root _XROOTPMAP_ID | grep -q 'PIXMAP'; then
        pass "the root window carries _XROOTPMAP_ID"
    else
        fail "no _XROOTPMAP_ID on the root window"
    fi
fi

if kill -0 "$velmora_pid" 2>/dev/null; then
    pass "velmora still runs"
else
    fail "velmora ended early"
fi

phase "velmora's output"
sed 's/^/  /' "$root/tmp/velmora.log"

phase "done: $failures failure(s), $((SECONDS - started)) s in all"
[ $failures -eq 0 ]
