# e2e-screen: 800x600
"""On an 800×600 screen the main window fits the work area, title bar and toolbar reachable."""

from fit_check import check_fits
from velmora_e2e import run

run(lambda: check_fits("fit-800x600"))
