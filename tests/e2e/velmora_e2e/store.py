"""The settings store file ($XDG_CONFIG_HOME/velmora/user.reg): read values back, seed it
before the program starts."""

import os

from .pictures import write_bmp
from .session import MOTTO_WALLPAPER, PICTURES

STORE = os.path.join(os.environ["XDG_CONFIG_HOME"], "velmora", "user.reg")
SETTINGS_KEY = "HKEY_CURRENT_USER\\Software\\Quorvane\\Velmora"
DESKTOP_KEY = "HKEY_CURRENT_USER\\Control Panel\\Desktop"


def store_text():
    try:
        with open(STORE, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def store_value(key, name):
    """The raw right-hand side of "name"=... under [key] in the store file, or None."""
    section = None
    for line in store_text().splitlines():
        line = line.strip()
        if line.startswith("[") and line.endswith("]"):
            section = line[1:-1]
        elif section == key and line.startswith('"%s"=' % name):
            return line.split("=", 1)[1]
    return None


def dword(key, name):
    raw = store_value(key, name)
    if raw is None or not raw.startswith("dword:"):
        return None
    value = int(raw[6:], 16)
    return value - (1 << 32) if value >= 1 << 31 else value


def string_value(key, name):
    """A REG_SZ value of the store as text, or None."""
    raw = store_value(key, name)
    if raw is None or not raw.startswith('"'):
        return None
    return raw[1:-1].replace('\\"', '"').replace("\\\\", "\\")


def _reg_string(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def _reg_dword(value):
    return "dword:%08x" % (value & 0xFFFFFFFF)


def seed_store(keys):
    """Writes the store file before velmora starts: keys maps a key path to {name: value};
    an int becomes a REG_DWORD, a str a REG_SZ."""
    lines = ["Windows Registry Editor Version 5.00", ""]
    for key, values in keys.items():
        lines.append("[%s]" % key)
        for name, value in values.items():
            raw = _reg_dword(value) if isinstance(value, int) else _reg_string(value)
            lines.append("%s=%s" % (_reg_string(name), raw))
        lines.append("")
    os.makedirs(os.path.dirname(STORE), exist_ok=True)
    with open(STORE, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def seed_switching(minutes):
    """A store for automatic switching every `minutes` whose desktop already shows our own
    bitmap, so that every cycle moves on to the next motto."""
    original = os.path.join(PICTURES, "original.bmp")
    write_bmp(original, 320, 200, (30, 110, 60))
    write_bmp(MOTTO_WALLPAPER, 64, 40, (200, 200, 200))
    seed_store({
        SETTINGS_KEY: {"CurrentMottoFile": "lunyu.txt", "CurrentFileLineNumber": 1,
                       "AutoSwitchInterval": minutes},
        DESKTOP_KEY: {"Wallpaper": MOTTO_WALLPAPER, "OriginalWallpaper": original,
                      "TileWallpaper": "0", "WallpaperStyle": "2"},
    })
