# e2e-screen: 800x600
"""On an 800×600 screen the main window fits the work area, title bar and toolbar reachable."""

from velmora_e2e.session import run
from velmora_e2e.window_fit import check_fits

run(lambda: check_fits("fit-800x600"))
