"""In a GNOME session the wallpaper goes through gsettings (keyfile backend here): start-up
changes no setting; after "写入座右铭" and "应用壁纸" the background names our bitmap with the
layout left as it was, OriginalWallpaper names the picture GNOME showed before, a second apply
names the same bitmap by its other spelling, and "恢复原来壁纸" puts every setting back exactly."""

import os
import subprocess
import urllib.parse

from velmora_e2e.accessibility import app, click, find
from velmora_e2e.pictures import make_picture
from velmora_e2e.session import MOTTO_WALLPAPER, check, run, start_velmora, stop, wait_for
from velmora_e2e.store import DESKTOP_KEY, SETTINGS_KEY, seed_store, string_value
from velmora_e2e.x11 import save_shot, wait_window

SCHEMA = "org.gnome.desktop.background"
ENV = dict(os.environ, XDG_CURRENT_DESKTOP="GNOME", GSETTINGS_BACKEND="keyfile")
KEYFILE = os.path.join(os.environ["XDG_CONFIG_HOME"], "glib-2.0", "settings", "keyfile")
SECOND_NAME = os.path.join(os.path.dirname(MOTTO_WALLPAPER), ".", "MottoWallpaper.bmp")


def gsettings(*args):
    out = subprocess.run(["gsettings"] + list(args), env=ENV, capture_output=True, text=True,
                         check=True).stdout.strip()
    return out


def shown(key="picture-uri"):
    """The local path a picture key names."""
    value = gsettings("get", SCHEMA, key).strip("'")
    url = urllib.parse.urlparse(value)
    return urllib.parse.unquote(url.path) if url.scheme == "file" else value


def same_file_content(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def test():
    picture = make_picture("gnome-pic.jpg", 1000, 600)
    gsettings("set", SCHEMA, "picture-uri", "file://" + urllib.parse.quote(picture))
    gsettings("set", SCHEMA, "picture-options", "zoom")
    check(shown() == picture, "gsettings did not take the picture: %r" % shown())
    dark_key = "picture-uri-dark" in gsettings("list-keys", SCHEMA).split()
    seed_store({SETTINGS_KEY: {"CurrentMottoFile": "lunyu.txt", "MottoPosition": 8}})
    settings_before = gsettings("list-recursively", SCHEMA)
    dark_before = gsettings("get", SCHEMA, "picture-uri-dark") if dark_key else None

    proc = start_velmora(ENV)
    try:
        wait_window("Velmora")
        velmora = app()
        # The start-up refresh read GNOME's picture into the store.
        wait_for(lambda: string_value(DESKTOP_KEY, "OriginalWallpaper") == picture, 15,
                 what="OriginalWallpaper naming GNOME's picture")
        check(string_value(DESKTOP_KEY, "Wallpaper") == picture,
              "Wallpaper is %r" % string_value(DESKTOP_KEY, "Wallpaper"))
        check(gsettings("list-recursively", SCHEMA) == settings_before,
              "start-up changed the settings")

        click(find(velmora, "写入座右铭", "push button"))
        click(find(velmora, "应用壁纸", "push button"))
        wait_for(lambda: shown().endswith("/MottoWallpaper.bmp"), 20,
                 what="picture-uri naming MottoWallpaper.bmp")
        first = shown()
        check(same_file_content(first, MOTTO_WALLPAPER), "GNOME shows another file than our bitmap")
        if dark_key:  # the light scheme shows picture-uri: the dark picture stays
            check(gsettings("get", SCHEMA, "picture-uri-dark") == dark_before,
                  "picture-uri-dark is %s" % gsettings("get", SCHEMA, "picture-uri-dark"))
        # "zoom" is fill, WallpaperStyle 10: left as it was.
        check(gsettings("get", SCHEMA, "picture-options") == "'zoom'",
              "picture-options %s" % gsettings("get", SCHEMA, "picture-options"))
        check(string_value(DESKTOP_KEY, "Wallpaper") == MOTTO_WALLPAPER,
              "Wallpaper is %r" % string_value(DESKTOP_KEY, "Wallpaper"))
        check(string_value(DESKTOP_KEY, "OriginalWallpaper") == picture,
              "OriginalWallpaper is %r" % string_value(DESKTOP_KEY, "OriginalWallpaper"))
        with open(KEYFILE, encoding="utf-8") as f:
            check("MottoWallpaper.bmp" in f.read(), "the keyfile does not name the bitmap")
        save_shot("gnome-after-apply")

        # Naming the same path again would not make GNOME reload: a repeated apply names the
        # bitmap by its other spelling, which leaves no file behind.
        with open(MOTTO_WALLPAPER, "rb") as f:
            first_bitmap = f.read()
        click(find(velmora, "下一条", "push button"))
        click(find(velmora, "写入座右铭", "push button"))
        click(find(velmora, "应用壁纸", "push button"))

        def second_name_shown():
            with open(MOTTO_WALLPAPER, "rb") as f:
                now = f.read()
            return shown() == SECOND_NAME and now != first_bitmap
        wait_for(second_name_shown, 20, what="picture-uri naming the bitmap's other spelling")
        check(os.path.normpath(shown()) == MOTTO_WALLPAPER, "the other spelling is another file")
        click(find(velmora, "应用壁纸", "push button"))
        wait_for(lambda: shown() == MOTTO_WALLPAPER, 20,
                 what="the next apply naming the bitmap's plain spelling again")
        check(string_value(DESKTOP_KEY, "Wallpaper") == MOTTO_WALLPAPER,
              "Wallpaper is %r after the second apply" % string_value(DESKTOP_KEY, "Wallpaper"))
        check(string_value(DESKTOP_KEY, "OriginalWallpaper") == picture,
              "OriginalWallpaper changed by the second apply")

        click(find(velmora, "恢复原来壁纸", "push button"))
        wait_for(lambda: string_value(DESKTOP_KEY, "Wallpaper") == picture, 20,
                 what="Wallpaper naming GNOME's earlier picture again")
        wait_for(lambda: os.path.basename(shown()) == "gnome-pic.jpg", 20,
                 what="picture-uri naming the earlier picture")
        check(same_file_content(shown(), picture), "GNOME shows another picture after restore")
        check(gsettings("list-recursively", SCHEMA) == settings_before,
              "the settings differ after restore")
    finally:
        stop(proc)


run(test)
