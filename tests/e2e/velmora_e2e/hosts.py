"""Real notification areas a test starts itself, each from the fresh home's defaults, and our
icon found in the pixels they draw: a host runs in a process group of its own, so that killing
it takes its plugins and helpers along, as a crash of the panel does."""

import os
import signal
import subprocess
import time

from .pictures import read_picture
from .session import SHOTS, check, wait_for
from .x11 import click_at


def start_host(argv, log_name, env=None):
    log = open(os.path.join(SHOTS, log_name), "ab")
    return subprocess.Popen(argv, stdout=log, stderr=log, env=env, start_new_session=True)


def kill_host(proc):
    """SIGKILL to the host and everything in its process group."""
    try:
        os.killpg(proc.pid, signal.SIGKILL)
    except ProcessLookupError:
        pass
    proc.wait(10)


# Our icon in the host's pixels ---------------------------------------------------------------

def screen_with_panels(region):
    """What the screen shows inside region, ARGB windows (Plasma's panel) included: xwd reads
    the root's 24-bit image without them, ImageMagick's import takes each window's own."""
    shot = subprocess.run(["import", "-window", "root", "ppm:-"], capture_output=True,
                          check=True).stdout
    return read_picture(shot, "ppm", crop=region)


def _cream(r, g, b):
    # The icon's sky: #FDF6E3 at the top to #E8DCC0 at the bottom, a warm light colour that
    # neither a dark nor a light grey panel has.
    return r >= 210 and g >= 195 and b >= 160 and 12 <= r - b <= 50 and r >= g >= b


def _red(r, g, b):
    # The sun, #C0392B; lightened to #DB7363 where Plasma shows the icon under the pointer.
    return r >= 140 and r - g >= 70 and r - b >= 70


def find_icons(region):
    """[(x, y, w, h)] in screen coordinates, left to right, of each copy of our icon drawn
    inside region (the tray's, and a window list's or pager's), found by its colours: a block
    of the sky's cream with the red sun in it."""
    rx, ry, rw, rh = region
    picture = screen_with_panels(region)
    columns = {}
    for y in range(picture.height):
        for x in range(picture.width):
            if _cream(*picture.pixel(x, y)):
                columns.setdefault(x, []).append(y)
    # Columns of cream that touch (up to a gap of a few pixels) make one copy.
    groups, current = [], []
    for x in sorted(columns):
        if current and x - current[-1] > 4:
            groups.append(current)
            current = []
        current.append(x)
    if current:
        groups.append(current)
    icons = []
    for xs in groups:
        ys = [y for x in xs for y in columns[x]]
        x0, x1, y0, y1 = xs[0], xs[-1], min(ys), max(ys)
        if len(ys) < 6 or x1 - x0 > 64 or y1 - y0 > 64:
            continue
        if any(_red(*picture.pixel(x, y)) for y in range(y0, y1 + 1)
               for x in range(x0, x1 + 1)):
            icons.append((rx + x0, ry + y0, x1 - x0 + 1, y1 - y0 + 1))
    return icons


def wait_icon(find, timeout):
    """What find() returns once it is not None (our icon where the host draws it), and the
    seconds that took."""
    started = time.monotonic()
    icon = wait_for(find, timeout, 0.1, "our icon in the host's pixels")
    return icon, time.monotonic() - started


def click_icon(icon, button=1, repeat=1):
    x, y, w, h = icon
    click_at(x + w // 2, y + h // 2, button, repeat)


# What the window did -------------------------------------------------------------------------

class MapEvents:
    """Counts the unmaps and maps of one window while it runs (xev on its structure events), so
    that a double click that hides and shows again is told apart from one that did nothing."""

    def __init__(self, wid):
        self._log = os.path.join(SHOTS, "xev-%x.log" % wid)
        self._out = open(self._log, "wb")
        self._proc = subprocess.Popen(["xev", "-id", str(wid), "-event", "structure"],
                                      stdout=self._out, stderr=subprocess.DEVNULL)
        time.sleep(0.3)

    def counts(self):
        self._out.flush()
        with open(self._log, "rb") as f:
            text = f.read().decode("utf-8", "replace")
        lines = text.splitlines()
        return (sum(l.startswith("UnmapNotify event") for l in lines),
                sum(l.startswith("MapNotify event") for l in lines))

    def close(self):
        self._proc.terminate()
        self._proc.wait(5)
        self._out.close()


def check_host_alive(proc, name):
    check(proc.poll() is None, "%s ended (exit code %s)" % (name, proc.returncode))


# The hosts -----------------------------------------------------------------------------------

class Host:
    """A notification area: its programs, where on the screen it draws, and how many copies of
    our icon its panels show while the window is shown (the tray's, plus a window list's or a
    pager's) and while it is hidden (the tray's alone). The tray's copy is the rightmost."""

    name = ""
    env = None  # the host's environment
    program_env = None  # Velmora's, when it differs from the test's
    copies_shown = 1

    def __init__(self):
        self.procs = []

    def region(self, width, height):
        raise NotImplementedError

    def start(self):
        raise NotImplementedError

    def kill(self):
        """Kills every program of the host, the last started first."""
        while self.procs:
            kill_host(self.procs.pop())

    def check_running(self):
        for proc in self.procs:
            check_host_alive(proc, self.name)

    def tray_icon(self, shown, width, height):
        """Our icon in the tray, or None while the host does not draw every copy it should."""
        icons = find_icons(self.region(width, height))
        return icons[-1] if len(icons) == (self.copies_shown if shown else 1) else None


class XfcePanel(Host):
    """xfce4-panel as a first login starts it: with an empty xfconf channel it runs its own
    migration, which takes Debian's /etc/xdg/xfce4/panel/default.xml as it is (4.18 asks no
    question). That layout has a top panel with the window list, the pager, the systray
    (XEmbed, and a StatusNotifierItem host with a watcher of its own), the clock."""

    name = "xfce4-panel"
    env = program_env = dict(os.environ, XDG_CURRENT_DESKTOP="XFCE")
    copies_shown = 3

    def region(self, width, height):
        return 0, 0, width, 28

    def start(self):
        self.procs.append(start_host(["xfce4-panel"], "xfce4-panel.log", self.env))


class Plasma(Host):
    """plasmashell with kded5, whose statusnotifierwatcher module is the watcher, as a Plasma
    session starts them, on software rendering; from a fresh home Plasma lays out its default
    panel (task manager, system tray, clock) along the bottom. Velmora is told it runs in
    Plasma, so it reads the wallpaper from plasmashell, which comes after it."""

    name = "plasmashell"
    env = program_env = dict(os.environ, XDG_CURRENT_DESKTOP="KDE", KDE_FULL_SESSION="true",
                             KDE_SESSION_VERSION="5", QT_QUICK_BACKEND="software",
                             QT_XCB_GL_INTEGRATION="none")
    copies_shown = 2

    def region(self, width, height):
        return 0, height - 44, width, 44

    def start(self):
        self.start_watcher()
        self.start_shell()

    def start_watcher(self):
        self.procs.insert(0, start_host(["kded5"], "kded5.log", self.env))

    def start_shell(self):
        self.procs.append(start_host(["plasmashell", "--no-respawn"], "plasmashell.log",
                                     self.env))

    def kill_shell(self):
        kill_host(self.procs.pop())
