"""Velmora's end-to-end test helpers (the tests run through run-e2e.sh), one module per kind:
session (start, wait, check, the run's own folder), store (the settings store file), x11
(windows, the pointer, keys, screen pixels), accessibility (widgets by their AT-SPI names) and
pictures (test pictures, bitmaps and pixel comparisons)."""
