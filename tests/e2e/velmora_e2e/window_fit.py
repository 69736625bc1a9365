"""The shared body of the screen-fit tests: the main window's frame, title bar included, lies
inside the work area, and a screenshot of the whole screen is kept."""

import time

from .session import check, start_velmora, stop, wait_for
from .x11 import (frame_geometry, inside, main_window, save_shot, screen_size, window_geometry,
                  window_visible, work_area)


def check_fits(shot, extra_env=None):
    proc = start_velmora(extra_env)
    try:
        wid = wait_for(main_window, what="the main window")
        wait_for(lambda: window_visible(wid), what="the main window to be shown")
        time.sleep(1.5)  # placed after the frame is known
        area = work_area()
        frame = frame_geometry(wid)
        client = window_geometry(wid)
        save_shot(shot)
        print("screen %s, work area %s, frame %s, window %s"
              % (screen_size(), area, frame, client))
        check(inside(frame, area), "the frame %s is not inside the work area %s" % (frame, area))
        check(inside(client, area), "the window %s is not inside the work area %s"
              % (client, area))
        check(proc.poll() is None, "velmora ended")
    finally:
        stop(proc)
