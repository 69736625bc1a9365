# e2e-tray: none
"""xfce4-panel 4.18 from a first login's defaults, started after Velmora, killed and started
again twice: our icon in its systray, driven by clicks on the panel's pixels."""

import subprocess

from velmora_e2e.host_behaviour import check_host
from velmora_e2e.hosts import XfcePanel
from velmora_e2e.session import check, run


def test():
    panel = XfcePanel()

    def default_layout():
        # What the panel's migration took from Debian's default.xml: the systray plugin.
        out = subprocess.run(["xfconf-query", "-c", "xfce4-panel", "-p", "/plugins/plugin-6"],
                             capture_output=True, text=True).stdout.strip()
        check(out == "systray", "the panel's plugin-6 is %r, not Debian's systray" % out)

    rounds = [("host killed and restarted", panel.kill, panel.start),
              ("host killed and restarted again", panel.kill, panel.start)]
    check_host(panel, 10, rounds, after_first_start=default_layout)


run(test)
