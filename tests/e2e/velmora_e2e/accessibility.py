"""Velmora's widgets, menus and boxes found by their accessible names and roles through AT-SPI,
clicked with xdotool at the extents AT-SPI reports (an AT-SPI action that opens a modal box
does not return in time)."""

from .session import check, wait_for
from .x11 import click_at, click_tray, key, type_text


def _pyatspi():
    import pyatspi
    return pyatspi


def app(pid=None, timeout=15.0):
    """velmora's accessible application (that of process pid when given; a velmora that ended
    a moment ago may still be listed) once one of its windows is on the screen."""
    pyatspi = _pyatspi()

    def find_app():
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            a = desktop.getChildAtIndex(i)
            try:
                if a is None or a.name != "Velmora":
                    continue
                if pid is not None and a.get_process_id() != pid:
                    continue
                # Without event listeners the client's cache misses new windows (menus, boxes).
                a.set_cache_mask(0)
                a.clear_cache()
                if any(showing(a.getChildAtIndex(j)) for j in range(a.childCount)):
                    return a
            except Exception:
                continue
        return None
    return wait_for(find_app, timeout, 0.2, "the accessible application 'Velmora'")


def extents(acc):
    """(x, y, width, height) of an accessible in screen coordinates."""
    pyatspi = _pyatspi()
    e = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return e.x, e.y, e.width, e.height


def showing(acc):
    """Shown, with an area on the screen."""
    pyatspi = _pyatspi()
    try:
        return acc.getState().contains(pyatspi.STATE_SHOWING) and extents(acc)[2] > 0
    except Exception:
        return False


def checked(acc):
    pyatspi = _pyatspi()
    return acc.getState().contains(pyatspi.STATE_CHECKED)


def text_of(acc):
    t = acc.queryText()
    return t.getText(0, t.characterCount)


def walk(acc):
    """acc and everything below it, depth first in the order of the children."""
    if acc is None:
        return
    yield acc
    try:
        count = acc.childCount
    except Exception:
        return
    for i in range(count):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child)


def _matching(root, name, role, only_showing):
    for acc in walk(root):
        try:
            if name is not None and acc.name != name:
                continue
            if role is not None and acc.getRoleName() != role:
                continue
        except Exception:
            continue
        if only_showing and not showing(acc):
            continue
        yield acc


def find_all(root, name=None, role=None, only_showing=True):
    """Every accessible below root named name and of role (e.g. "push button", "menu item",
    "dialog"), by default only those on the screen."""
    return list(_matching(root, name, role, only_showing))


def first(root, name=None, role=None):
    """The first accessible on the screen below root named name and of role, or None."""
    return next(_matching(root, name, role, True), None)


def find(root, name=None, role=None, timeout=10.0):
    """The first accessible on the screen below root named name and of role, waited for."""
    what = "accessible %r (%s)" % (name, role or "any role")
    return wait_for(lambda: first(root, name, role), timeout, 0.2, what)


def click(acc, dx=None, dy=None, button=1):
    """Clicks with xdotool at the accessible's extents (the centre unless dx, dy given)."""
    x, y, w, h = extents(acc)
    check(w > 0 and h > 0, "accessible %r has no area on the screen" % acc.name)
    click_at(x + (w // 2 if dx is None else dx), y + (h // 2 if dy is None else dy), button)


def main_window_acc(application):
    """The main window's accessible (a filler named "Velmora" among the application's windows)."""
    return find(application, "Velmora", "filler")


def main_editor(application):
    """memMotto, found by its accessible name."""
    return find(main_window_acc(application), "座右铭", "text")


def click_text_line(acc, line, offset, first_visible=0, margin=4):
    """Clicks into line `line` (0-based) of a plain text box, on the character at `offset`.
    Qt 6.4 reports the character extents of a QPlainTextEdit as if every line were the first
    (right x, right height, the y of the first line less the document margin), so y is made
    from the line's place among the visible lines."""
    pyatspi = _pyatspi()
    x, y, w, h = acc.queryText().getCharacterExtents(offset, pyatspi.DESKTOP_COORDS)
    check(w > 0 and h > 0, "character %d of %r has no extents" % (offset, acc.name))
    click_at(x + w // 2, y + margin + (line - first_visible) * h + h // 2)


def set_interval(dialog, minutes):
    """Types minutes into the field beside "自动切换座右铭:" on the page "座右铭"."""
    label = find(dialog, "自动切换座右铭:", "label")
    lx, ly, lw, lh = extents(label)
    fields = [s for s in find_all(dialog, role="spin button")
              if abs(extents(s)[1] + extents(s)[3] // 2 - (ly + lh // 2)) < 8
              and extents(s)[0] > lx]
    check(fields, "no spin field beside 自动切换座右铭:")
    x, y, w, h = extents(fields[0])
    click_at(x + w // 3, y + h // 2)
    key("ctrl+a")
    type_text(str(minutes))
    return fields[0]


# Popup menus ------------------------------------------------------------------------------

class PopupWatcher:
    """Catches the next popup menu velmora shows. Popup menus are no children of the
    application's accessible, so they are found through their "showing" event."""

    def __init__(self):
        self.menus = []
        self._pyatspi = _pyatspi()
        self._pyatspi.Registry.registerEventListener(self._event,
                                                     "object:state-changed:showing")

    def _event(self, event):
        try:
            if event.detail1 == 1 and event.source.getRoleName() in ("popup menu", "menu"):
                self.menus.append(event.source)
        except Exception:
            pass

    def _pump(self):
        from gi.repository import GLib
        context = GLib.MainContext.default()
        while context.pending():
            context.iteration(False)

    def wait(self, timeout=10.0):
        def shown():
            self._pump()
            return self.menus[-1] if self.menus else None
        return wait_for(shown, timeout, interval=0.05, what="a popup menu")

    def close(self):
        try:
            self._pyatspi.Registry.deregisterEventListener(self._event,
                                                           "object:state-changed:showing")
        except Exception:
            pass


def _menu_item(menu, caption):
    for i in range(menu.childCount):
        item = menu.getChildAtIndex(i)
        try:
            if item is not None and item.name == caption and item.getRoleName() == "menu item":
                return item
        except Exception:
            pass
    return None


def tray_menu_item(caption, timeout=10.0):
    """Opens the tray icon's menu with a right click and clicks its item caption."""
    watcher = PopupWatcher()
    try:
        click_tray(3)
        menu = watcher.wait(timeout)
        item = wait_for(lambda: _menu_item(menu, caption), timeout,
                        what="menu item '%s'" % caption)
        click(item)
    finally:
        watcher.close()


MENU_ITEM_ROLES = ("menu item", "check menu item", "radio menu item")


class ShownMenuItems(PopupWatcher):
    """Catches the items of the next menu that any program shows, also one a tray host draws
    from the item's exported menu: GTK tells of each item shown, Qt of the menu, whose children
    are its items."""

    def __init__(self):
        self._items = []
        super().__init__()

    def _event(self, event):
        super()._event(event)
        try:
            if event.detail1 == 1 and event.source.getRoleName() in MENU_ITEM_ROLES:
                self._items.append(event.source)
        except Exception:
            pass

    def _named(self):
        items = list(self._items)
        for menu in self.menus:
            items += [menu.getChildAtIndex(i) for i in range(menu.childCount)]
        # The newest of each name that is still on the screen: a host that rebuilds its menu
        # when it opens (Plasma, on the layout's update) leaves the first items dead.
        named = {}
        for item in reversed(items):
            try:
                if (item is not None and item.getRoleName() in MENU_ITEM_ROLES
                        and item.name not in named and showing(item)):
                    named[item.name] = item
            except Exception:
                pass
        return named

    def wait_items(self, captions, timeout=10.0):
        """{caption: accessible} once every caption is among the items shown."""
        def all_shown():
            self._pump()
            named = self._named()
            return named if all(c in named for c in captions) else None
        try:
            return wait_for(all_shown, timeout, 0.05, "menu items %s" % ", ".join(captions))
        except Exception:
            print("menu items shown:", sorted(self._named()))
            raise
