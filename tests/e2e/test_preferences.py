"""The preferences dialog: pick a position, vertical text, another motto file and a line by
clicking into the preview; after "确定" the editor shows that motto and the store holds the
new values."""

import os

from velmora_e2e.accessibility import (app, checked, click, click_text_line, extents, find,
                                       find_all, main_editor, main_window_acc, showing, text_of)
from velmora_e2e.session import VELMORA, check, run, start_velmora, stop, wait_for
from velmora_e2e.store import SETTINGS_KEY, dword, seed_store, string_value
from velmora_e2e.x11 import click_at, save_shot, wait_window

MOTTO_FILE = "daodejing.txt"


def content_lines(name):
    """The motto file's lines as velmora reads them: UTF-8 with its mark, comments removed."""
    path = os.path.join(os.path.dirname(os.path.realpath(VELMORA)), "mottoes", name)
    with open(path, encoding="utf-8-sig") as f:
        text = f.read()
    return [line for line in text.splitlines() if not line.startswith("#")]


def blank(line):
    return line.strip("".join(chr(c) for c in range(0x21))) == ""


def test():
    seed_store({SETTINGS_KEY: {"CurrentMottoFile": "lunyu.txt", "MottoPosition": 4}})
    lines = content_lines(MOTTO_FILE)
    # The second motto of the file: the first non-blank line after the first blank one that
    # follows a motto.
    first = next(i for i, l in enumerate(lines) if not blank(l))
    gap = next(i for i in range(first, len(lines)) if blank(lines[i]))
    target = next(i for i in range(gap, len(lines)) if not blank(lines[i]))
    expected = []
    for line in lines[target:target + 3]:  # MaxMottoLines 3
        if blank(line):
            break
        expected.append(line.strip("".join(chr(c) for c in range(0x21))))

    proc = start_velmora()
    try:
        wait_window("Velmora")
        velmora = app()
        editor = main_editor(velmora)
        before = text_of(editor)
        check(before.startswith("学而时习之"), "the editor starts with %r" % before[:20])

        click(find(velmora, "选项", "push button"))
        dialog = find(velmora, "Velmora 选项设置", "dialog")
        check(checked(find(dialog, "中部", "radio button")), "position 4 is not shown as 中部")
        south_east = find(dialog, "东南", "radio button")
        vertical = find(dialog, "文字竖排(如有字符建议用全角)", "check box")
        click(south_east)
        click(vertical, dx=8)
        wait_for(lambda: checked(south_east) and checked(vertical), 5,
                 what="东南 and vertical text ticked")
        save_shot("prefs-page-general")

        click(find(dialog, "座右铭", "page tab"))
        combo = find(dialog, role="combo box")
        check(combo.name == "lunyu.txt", "the combo box shows %r" % combo.name)
        # Open the list with the arrow and pick the file.
        x, y, w, h = extents(combo)
        click_at(x + w - 8, y + h // 2)
        item = find(velmora, MOTTO_FILE, "list item")
        click(item)
        wait_for(lambda: find(dialog, role="combo box").name == MOTTO_FILE, 5,
                 what="the combo box naming " + MOTTO_FILE)
        # The preview is the tall text box; the line field is the spin field in the combo's row.
        preview = max(find_all(dialog, role="text"), key=lambda t: extents(t)[3])
        wait_for(lambda: text_of(preview).rstrip("\n").split("\n") == lines, 5,
                 what="the preview showing the lines of " + MOTTO_FILE)
        line_field = next(s for s in find_all(dialog, role="spin button")
                          if abs(extents(s)[1] - y) < 5 and extents(s)[0] > x + w)
        check(text_of(line_field) == "1",
              "line field %r after picking the file" % text_of(line_field))

        offset = sum(len(l) + 1 for l in lines[:target])
        click_text_line(preview, target, offset + 1)
        wait_for(lambda: text_of(line_field) == str(target + 1), 5,
                 what="the line field showing %d" % (target + 1))
        save_shot("prefs-page-motto")

        click(find(dialog, "确定", "push button"))
        wait_for(lambda: not showing(dialog), 5, what="the dialog to close")
        wait_for(lambda: text_of(main_editor(velmora)) == "\n".join(expected), 5,
                 what="the editor showing the motto at line %d" % (target + 1))
        save_shot("prefs-after-ok")

        check(string_value(SETTINGS_KEY, "CurrentMottoFile") == MOTTO_FILE,
              "CurrentMottoFile %r" % string_value(SETTINGS_KEY, "CurrentMottoFile"))
        stored = {n: dword(SETTINGS_KEY, n) for n in (
            "MottoPosition", "MaxMottoLines", "XMargin", "YMargin", "AutoSwitchInterval",
            "RefreshBeforeDraw", "RestoreWhenExit", "VerticalText", "CurrentFileLineNumber")}
        want = {"MottoPosition": 8, "MaxMottoLines": 3, "XMargin": 10, "YMargin": 10,
                "AutoSwitchInterval": 0, "RefreshBeforeDraw": 1, "RestoreWhenExit": 0,
                "VerticalText": 1, "CurrentFileLineNumber": target + 1}
        check(stored == want, "store holds %s, expected %s" % (stored, want))
        panels = [a.name for a in find_all(main_window_acc(velmora), role="label")]
        check(MOTTO_FILE in panels, "no status panel names the motto file: %s" % panels)
    finally:
        stop(proc)


run(test)
