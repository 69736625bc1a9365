# e2e-tray: none
"""A StatusNotifierItem host that draws no menu of its own (as swaybar does) asks the item
for one with ContextMenu(x, y) on a right click: Velmora's own menu opens at that point with
all its items, and "退出" in it ends the program. Activate(x, y), the host's left click, hides
and shows the window."""

import subprocess

from velmora_e2e.accessibility import PopupWatcher, _menu_item, click, extents
from velmora_e2e.session import check, run, start_velmora, stop, wait_exit, wait_for
from velmora_e2e.sni import item_call, item_property, start_watcher, wait_item
from velmora_e2e.x11 import key, main_window, save_shot, window_visible

ITEMS = ["下一条", "上一条", "选项...", "关于...", "使用说明", "退出"]


def context_menu(service, x, y):
    """The host's right click at x, y: the pointer is there, the host names the place."""
    subprocess.run(["xdotool", "mousemove", "--sync", str(x), str(y)], check=True)
    watcher = PopupWatcher()
    try:
        item_call(service, "ContextMenu", x, y)
        return watcher.wait(5)
    finally:
        watcher.close()


def test():
    host = start_watcher()
    proc = start_velmora()
    try:
        wid = wait_for(main_window, what="the main window")
        wait_for(lambda: window_visible(wid), what="the main window to be shown")
        service = wait_item(10)
        check(item_property(service, "ItemIsMenu") in (None, "(<false>,)"),
              "the item says it is only a menu: %s" % item_property(service, "ItemIsMenu"))

        menu = context_menu(service, 400, 300)
        for caption in ITEMS:
            wait_for(lambda: _menu_item(menu, caption), 5, what="menu item '%s'" % caption)
        mx, my, _, _ = extents(menu)
        check(abs(mx - 400) <= 8 and abs(my - 300) <= 8,
              "the menu opened at %d,%d, not at the host's 400,300" % (mx, my))
        save_shot("sni-context-menu")
        key("Escape")

        # The host's left click toggles, as the icon's does.
        item_call(service, "Activate", 400, 300)
        wait_for(lambda: not window_visible(wid), 5, what="Activate to hide the window")
        item_call(service, "Activate", 400, 300)
        wait_for(lambda: window_visible(wid), 5, what="Activate to show the window")

        # Hidden, the host's menu still reaches "退出", which ends the program.
        item_call(service, "Activate", 400, 300)
        wait_for(lambda: not window_visible(wid), 5, what="Activate to hide the window")
        menu = context_menu(service, 200, 150)
        click(wait_for(lambda: _menu_item(menu, "退出"), 5, what="menu item '退出'"))
        code = wait_exit(proc, 10.0)
        check(code == 0, "velmora ended with exit code %s after 退出" % code)
    finally:
        stop(proc)
        host.terminate()
        host.wait(5)


run(test)
