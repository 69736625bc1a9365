# e2e-tray: none
"""A StatusNotifierItem host that starts after Velmora (a panel that loses the race at login)
gets the icon within two seconds, and again when it restarts; without one, minimising leaves
an ordinary minimised window as before."""

import time

from velmora_e2e.session import check, run, start_velmora, stop, wait_for
from velmora_e2e.sni import (item_call, registered_items, start_watcher, stop_watcher,
                             wait_item)
from velmora_e2e.x11 import activate, minimize, shown_main_window, window_visible, wm_state

LATE = 2.0  # seconds a host may wait for the icon


def registered_after_start():
    started = time.monotonic()
    host = start_watcher()
    service = wait_item(LATE + 3)
    took = time.monotonic() - started
    print("item registered %.2f s after the host started" % took)
    check(took <= LATE, "the item took %.2f s to register with the new host" % took)
    return host, service


def test():
    proc = start_velmora()
    host = None
    try:
        wid = shown_main_window(settle=1.5)

        # No host yet: an ordinary minimised window.
        minimize(wid)
        wait_for(lambda: wm_state(wid) == "Iconic", 5, what="the window to be minimised")
        activate(wid)
        wait_for(lambda: window_visible(wid), 5, what="the window to come back")

        for round in ("late", "restarted", "restarted again"):
            host, service = registered_after_start()
            check(registered_items() == [service], "the host knows %s" % registered_items())
            # The icon works: the host's left click hides and shows the window.
            item_call(service, "Activate", 10, 10)
            wait_for(lambda: not window_visible(wid), 5,
                     what="Activate to hide the window (%s host)" % round)
            item_call(service, "Activate", 10, 10)
            wait_for(lambda: window_visible(wid), 5,
                     what="Activate to show the window (%s host)" % round)
            stop_watcher(host)
            host = None
        check(proc.poll() is None, "velmora ended")
    finally:
        stop(proc)
        if host is not None:
            host.terminate()
            host.wait(5)


run(test)
