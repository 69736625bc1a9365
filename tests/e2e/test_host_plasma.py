# e2e-tray: none
"""Plasma's system tray (plasmashell, with kded5's statusnotifierwatcher as the watcher) from a
fresh home, started after Velmora; plasmashell killed and started again, then kded5 and
plasmashell both: our icon in the tray, driven by clicks on the panel's pixels."""

from velmora_e2e.host_behaviour import check_host
from velmora_e2e.hosts import Plasma
from velmora_e2e.session import run


def test():
    plasma = Plasma()
    rounds = [("plasmashell killed and restarted", plasma.kill_shell, plasma.start_shell),
              ("kded5 and plasmashell killed and restarted", plasma.kill, plasma.start)]
    check_host(plasma, 150, rounds)


run(test)
