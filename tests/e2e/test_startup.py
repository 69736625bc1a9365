"""The real binary starts, shows its window titled "Velmora" and creates its settings key."""

from velmora_e2e.session import check, run, start_velmora, stop, wait_for
from velmora_e2e.store import store_text
from velmora_e2e.x11 import wait_window


def test():
    proc = start_velmora()
    try:
        wid = wait_window("Velmora")
        check(wid > 0, "main window not found")
        wait_for(lambda: "[HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora]" in store_text(),
                 what="the settings key in the store file")
    finally:
        stop(proc)


run(test)
