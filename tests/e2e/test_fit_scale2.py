# e2e-screen: 1920x1080
"""At scale 2 on a 1920×1080 screen (960×540 logical) the main window fits the work area."""

from velmora_e2e.session import run
from velmora_e2e.window_fit import check_fits

run(lambda: check_fits("fit-scale2", {"QT_SCALE_FACTOR": "2"}))
