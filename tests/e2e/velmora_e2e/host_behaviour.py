"""What the user does with the icon in a real notification area, driven by clicks on the
pixels the host draws: the icon appears when the host starts after the program, a left click
hides and shows the window, a double click is two clicks, the right click shows the host's menu
with every item, the icon comes back when the host is killed and restarted, and "退出" from the
menu ends the program with code 0, also while the About box or the quit question is open. Each
step prints its time; the test's output is the row of the host in the table of hosts."""

import time

from .accessibility import ShownMenuItems, app, click, find
from .hosts import MapEvents, click_icon
from .session import check, start_velmora, stop, wait_exit, wait_for
from .sni import WatcherTraffic, items_of
from .x11 import (click_at, close_box, key, save_shot, screen_size, shown_main_window,
                  wait_window, window_visible, windows_named)

MENU = ["下一条", "上一条", "选项...", "关于...", "使用说明", "登录时启动", "退出"]
ABOUT = "关于Velmora..."
QUESTION = "真到要关闭程序？"
# seconds from the watcher's first answer, once it has a host, to our item registered with it
REGISTER = 2.0


def _report(what, seconds):
    print("%-58s %6.2f s" % (what, seconds))


def icon_appears(host, proc, start, allowance, what):
    """Runs start() (the host, or a part of it) and waits for our icon in the tray's pixels;
    prints the times to the pixels, and from the watcher's having a host to our item's
    registering with it, as the bus saw them."""
    width, height = screen_size()
    traffic = WatcherTraffic(what.replace(" ", "-"))
    try:
        began = time.monotonic()
        start()
        icon = None
        while time.monotonic() - began < allowance:
            icon = host.tray_icon(True, width, height)
            if icon:
                break
            host.check_running()
            time.sleep(0.1)
        took = time.monotonic() - began
        save_shot("icon-" + what.replace(" ", "-"))
        check(icon is not None,
              "no icon in %s's tray %.0f s after %s" % (host.name, allowance, what))
        _report("%s: icon in the tray's pixels after" % what, took)
    finally:
        traffic.stop()
    delays = traffic.registration_delays(proc.pid)
    if delays is not None:
        _report("%s: item registered after the host, by" % what, delays[0])
        _report("%s: item registered after the watcher answered, by" % what, delays[1])
        check(delays[1] <= REGISTER,
              "the item took %.2f s to register with %s's watcher once it answered"
              % (delays[1], host.name))
    elif items_of(proc.pid):
        print("%s: the item stayed registered with the watcher" % what)
    else:
        print("%s: drawn through XEmbed (no item registered)" % what)
    return icon


def toggles(host, wid, icon):
    """A left click hides the window (the tray's copy stays where it was), the next shows it;
    a double click sends two releases, so the window is hidden and shown again."""
    width, height = screen_size()
    events = MapEvents(wid)
    try:
        began = time.monotonic()
        click_icon(icon)
        wait_for(lambda: not window_visible(wid), 5, what="a left click to hide the window")
        _report("left click: window hidden after", time.monotonic() - began)
        try:
            hidden_icon = wait_for(lambda: host.tray_icon(False, width, height), 5,
                                   what="the tray's icon alone while the window is hidden")
        finally:
            save_shot("hidden")
        check(abs(hidden_icon[0] - icon[0]) <= 4,
              "the icon clicked at x %d is not the tray's (at %d)" % (icon[0], hidden_icon[0]))
        time.sleep(0.6)  # keep the two clicks apart from a double click
        began = time.monotonic()
        click_icon(icon)
        wait_for(lambda: window_visible(wid), 5, what="a left click to show the window")
        _report("left click: window shown after", time.monotonic() - began)
        time.sleep(0.6)

        before = events.counts()
        began = time.monotonic()
        click_icon(icon, repeat=2)
        wait_for(lambda: events.counts()[1] > before[1], 5,
                 what="the double click's second release to show the window again")
        _report("double click: hidden and shown again after", time.monotonic() - began)
        time.sleep(0.8)
        unmaps, maps = events.counts()
        check((unmaps - before[0], maps - before[1]) == (1, 1),
              "a double click hid %d and showed %d times" % (unmaps - before[0],
                                                            maps - before[1]))
        check(window_visible(wid), "the window is hidden after a double click")
    finally:
        events.close()


def open_menu(icon, shot, choose=None):
    """The right click on the icon: every item of the menu, as the host shows it; then the
    item choose is clicked, if given; gives the time of that click."""
    shown = ShownMenuItems()
    try:
        began = time.monotonic()
        click_icon(icon, 3)
        shown.wait_items(MENU, 10)
        _report("right click: menu with all %d items after" % len(MENU),
                time.monotonic() - began)
        save_shot(shot)
        if choose:
            time.sleep(0.3)  # a host may build its menu anew once it is open
            item = shown.wait_items([choose], 5)[choose]
            clicked = time.monotonic()
            click(item)
            return clicked
        return None
    finally:
        shown.close()


def quit_from_menu(proc, icon, what):
    began = open_menu(icon, "menu-" + what.replace(" ", "-"), "退出")
    code = wait_exit(proc, 10.0)
    _report("退出 %s: ended after" % what, time.monotonic() - began)
    check(code == 0, "velmora ended with exit code %s after 退出 %s" % (code, what))


def check_host(host, start_allowance, restarts, after_first_start=None):
    """The whole row for one host. restarts: [(what, kill, start)] rounds of killing the host
    (or a part of it) and starting it again; after_first_start checks the host's own state."""
    width, height = screen_size()
    proc = start_velmora(host.program_env)
    try:
        wid = shown_main_window(settle=1.5)
        icon = icon_appears(host, proc, host.start, start_allowance, "host started late")
        if after_first_start:
            after_first_start()
        toggles(host, wid, icon)
        open_menu(icon, "menu")
        key("Escape")
        time.sleep(0.5)

        for what, kill, start in restarts:
            kill()
            wait_for(lambda: host.tray_icon(True, width, height) is None, 10,
                     what="the icon to go with the killed host")
            time.sleep(0.5)
            icon = icon_appears(host, proc, start, start_allowance, what)
            toggles(host, wid, icon)

        # The About box is open: the icon's menu still ends the program.
        velmora = app(proc.pid)
        click(find(velmora, "关于...", "push button"))
        wait_window(ABOUT)
        quit_from_menu(proc, icon, "with the About box open")
        check(not windows_named(ABOUT), "the About box outlived the program")

        # A second program with the host running: the quit question is open.
        began = time.monotonic()
        proc = start_velmora(host.program_env)
        wid = shown_main_window()
        icon = wait_for(lambda: host.tray_icon(True, width, height), 10,
                        what="the icon of a program started with the host running")
        _report("program started with the host running: icon after", time.monotonic() - began)
        click_at(*close_box(wid))
        wait_window(QUESTION)
        quit_from_menu(proc, icon, "with the quit question open")
        host.check_running()
    finally:
        stop(proc)
        host.kill()
