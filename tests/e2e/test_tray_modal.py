"""The tray icon answers while a modal window is open, through real clicks on the icon in
trayer: a left click hides and shows the window behind the About box, the right click opens
the menu, minimising the About box never leaves the program unreachable, and "退出" from the
menu ends the program while the quit question is open."""

import time

from velmora_e2e.accessibility import PopupWatcher, app, click, find, tray_menu_item
from velmora_e2e.session import check, run, start_velmora, stop, wait_exit, wait_for
from velmora_e2e.x11 import (click_at, click_tray, close_box, in_place_above, key, main_window,
                             minimize, save_shot, tray_icon, wait_window, window_visible,
                             windows_named, wm_state)

ABOUT = "关于Velmora..."


def about_window():
    ids = windows_named(ABOUT, visible_only=False)
    return ids[0] if ids else None


def test():
    proc = start_velmora()
    try:
        wid = wait_for(main_window, what="the main window")
        wait_for(lambda: window_visible(wid), what="the main window to be shown")
        tray_icon()
        velmora = app()

        # The About box is open: the icon still hides and shows the window.
        click(find(velmora, "关于...", "push button"))
        about = wait_window(ABOUT)
        click_tray()
        wait_for(lambda: not window_visible(wid), 5,
                 what="a tray click to hide the window while the About box is open")
        time.sleep(0.6)
        click_tray()
        wait_for(lambda: window_visible(wid), 5, what="a tray click to show the window again")
        check(window_visible(about), "the About box went away")

        # The right click opens the menu; Escape closes it.
        watcher = PopupWatcher()
        try:
            click_tray(3)
            watcher.wait(5)
        finally:
            watcher.close()
        key("Escape")
        time.sleep(0.3)

        # Minimising the About box: the program stays reachable through the icon.
        minimize(about)
        time.sleep(0.5)
        save_shot("modal-about-minimised")
        print("after minimising the About box: window %s %s, box %s %s"
              % (window_visible(wid), wm_state(wid), window_visible(about), wm_state(about)))
        if window_visible(wid) and window_visible(about):
            pass  # nothing hid: reachable as it is
        else:
            click_tray()
            try:
                wait_for(lambda: window_visible(wid) and window_visible(about), 5,
                         what="a tray click to bring back the window and the About box")
            finally:
                print("after the click: window %s %s, box %s %s"
                      % (window_visible(wid), wm_state(wid), window_visible(about),
                         wm_state(about)))
        check(wm_state(about) == "Normal", "the About box stays %s" % wm_state(about))
        # What the user clicks on: the box whole in its place, over the window it blocks.
        wait_for(lambda: in_place_above(about, wid), 5,
                 what="the About box whole in its place above the window")
        # The box answers, and after it the toolbar does.
        click(find(velmora, "确定", "push button"))
        wait_for(lambda: not window_visible(about), 5, what="the About box to close")
        click(find(velmora, "关于...", "push button"))
        about = wait_window(ABOUT)
        click(find(velmora, "确定", "push button"))
        wait_for(lambda: not window_visible(about), 5, what="the About box to close again")

        # The quit question is open: "退出" from the icon's menu ends the program.
        click_at(*close_box(wid))
        wait_window("真到要关闭程序？")
        save_shot("modal-quit-question")
        tray_menu_item("退出")
        code = wait_exit(proc, 10.0)
        check(code == 0, "velmora ended with %s" % code)
    finally:
        stop(proc)


run(test)
