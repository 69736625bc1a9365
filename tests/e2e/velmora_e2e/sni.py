"""StatusNotifierItem hosts on the test's session bus: a stand-in for the watcher that panels
run (org.kde.StatusNotifierWatcher), started as a process of its own with
`python3 -m velmora_e2e.sni`, and the calls a host makes to an item, made with gdbus as a host
would make them."""

import os
import re
import subprocess
import sys

from velmora_e2e.session import SHOTS, wait_for

WATCHER = "org.kde.StatusNotifierWatcher"
WATCHER_PATH = "/StatusNotifierWatcher"
ITEM_PATH = "/StatusNotifierItem"
ITEM = "org.kde.StatusNotifierItem"


def start_watcher():
    """A watcher with a host registered, as a panel brings one; returns its process once it
    owns its name."""
    log = open(os.path.join(SHOTS, "sni-watcher.log"), "ab")
    proc = subprocess.Popen([sys.executable, "-m", "velmora_e2e.sni"], stdout=log, stderr=log)
    wait_for(lambda: _owner(WATCHER) or proc.poll() is not None, 10,
             what="the StatusNotifierWatcher to own its name")
    if proc.poll() is not None:
        raise RuntimeError("the fake StatusNotifierWatcher ended at once")
    return proc


def stop_watcher(proc):
    proc.terminate()
    proc.wait(5)
    wait_for(lambda: not _owner(WATCHER), 5, what="the StatusNotifierWatcher's name to go")


def _gdbus(*args):
    return subprocess.run(["gdbus", "call", "--session", *args], capture_output=True,
                          text=True, timeout=10)


def _owner(name):
    r = _gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
               "--method", "org.freedesktop.DBus.NameHasOwner", name)
    return r.returncode == 0 and "true" in r.stdout


def registered_items():
    """The items the running watcher knows, as their services registered them."""
    r = _gdbus("--dest", WATCHER, "--object-path", WATCHER_PATH, "--method",
               "org.freedesktop.DBus.Properties.Get", WATCHER, "RegisteredStatusNotifierItems")
    if r.returncode != 0:
        return []
    return re.findall(r"'([^']*)'", r.stdout)


def items_of(pid):
    """The registered items that process pid serves."""
    mine = []
    for item in registered_items():
        r = _gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
                   "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID",
                   item.split("/", 1)[0])
        if r.returncode == 0 and re.search(r"\b%d\b" % pid, r.stdout):
            mine.append(item)
    return mine


def wait_item(timeout):
    """The service of the one item that registers with the running watcher within timeout."""
    return wait_for(lambda: (registered_items() or [None])[0], timeout,
                    what="an item to register with the StatusNotifierWatcher")


class WatcherTraffic:
    """The watcher's comings, its hosts and the items registering with it, as dbus-monitor sees
    them on the bus with the time of each message: the delay from the watcher's having a host
    to an item's registering is read from the bus itself, not from how often a test asks."""

    MATCHES = ["type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged',"
               "arg0='%s'" % WATCHER,
               "type='signal',interface='%s',member='StatusNotifierHostRegistered'" % WATCHER,
               "type='method_call',interface='%s',member='RegisterStatusNotifierItem'" % WATCHER,
               "type='method_return'"]

    def __init__(self, name):
        self.path = os.path.join(SHOTS, "watcher-traffic-%s.log" % name)
        self.log = open(self.path, "w")
        self.proc = subprocess.Popen(["dbus-monitor", "--session", *self.MATCHES],
                                     stdout=self.log, stderr=subprocess.STDOUT)
        # The monitor's own name is lost once it watches.
        wait_for(lambda: "member=NameLost" in open(self.path).read(), 10,
                 what="dbus-monitor to watch the bus")

    def stop(self):
        self.proc.terminate()
        self.proc.wait(5)
        self.log.close()

    def messages(self):
        """(kind, time, sender, member, [string arguments]) of each message, in order; a
        reply's member is empty."""
        out = []
        for line in open(self.path, encoding="utf-8", errors="replace"):
            head = re.match(r"(signal|method call|method return) time=([\d.]+) sender=(\S+)"
                            r"(?:.*member=(\w+))?", line)
            if head:
                out.append((head[1], float(head[2]), head[3], head[4] or "", []))
            elif out and line.startswith("   string "):
                out[-1][4].append(line.strip()[len("string "):].strip('"'))
        return out

    def registration_delays(self, pid):
        """(from the host, from the watcher's answer): seconds from the watcher's having a host
        (its new owner, or the host registered with it, whichever came last), and from the
        watcher's first answer after that (a watcher still loading answers late, and no
        program can register sooner), to pid's first item registered after them; None if pid
        registered nothing while the monitor ran."""
        host_at = answered_at = None
        owner = None
        for kind, at, sender, member, args in self.messages():
            if member == "NameOwnerChanged" and len(args) == 3 and args[2]:
                owner, host_at, answered_at = args[2], at, None
            elif member == "StatusNotifierHostRegistered":
                host_at, answered_at = at, at
            elif kind == "method return" and sender == owner and answered_at is None:
                answered_at = at
            elif (kind == "method call" and member == "RegisterStatusNotifierItem"
                  and host_at is not None and _pid_of(sender) == pid):
                return at - host_at, at - (answered_at if answered_at is not None else host_at)
        return None


def _pid_of(connection):
    r = _gdbus("--dest", "org.freedesktop.DBus", "--object-path", "/org/freedesktop/DBus",
               "--method", "org.freedesktop.DBus.GetConnectionUnixProcessID", connection)
    found = re.search(r"\(uint32 (\d+),\)", r.stdout) if r.returncode == 0 else None
    return int(found[1]) if found else None


def item_call(service, method, *args):
    """A host's call to the item (Activate, ContextMenu, SecondaryActivate with x, y)."""
    r = _gdbus("--dest", service, "--object-path", ITEM_PATH, "--method",
               ITEM + "." + method, *[str(a) for a in args])
    if r.returncode != 0:
        raise RuntimeError("%s on %s failed: %s" % (method, service, r.stderr.strip()))


def item_property(service, name):
    r = _gdbus("--dest", service, "--object-path", ITEM_PATH, "--method",
               "org.freedesktop.DBus.Properties.Get", ITEM, name)
    return r.stdout.strip() if r.returncode == 0 else None


# What a real watcher declares; Qt reads IsStatusNotifierHostRegistered only once the object
# says it has it.
INTROSPECTION = """<node>
 <interface name="org.kde.StatusNotifierWatcher">
  <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
  <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
  <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
  <property name="ProtocolVersion" type="i" access="read"/>
  <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
  <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
  <signal name="StatusNotifierHostRegistered"/>
 </interface>
 <interface name="org.freedesktop.DBus.Properties">
  <method name="Get"><arg type="s" direction="in"/><arg type="s" direction="in"/>
   <arg type="v" direction="out"/></method>
  <method name="GetAll"><arg type="s" direction="in"/><arg type="a{sv}" direction="out"/></method>
 </interface>
 <interface name="org.freedesktop.DBus.Introspectable">
  <method name="Introspect"><arg type="s" direction="out"/></method>
 </interface>
</node>
"""


def _serve():
    import dbus
    import dbus.service
    from dbus.mainloop.glib import DBusGMainLoop
    from gi.repository import GLib

    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()

    class Watcher(dbus.service.Object):
        def __init__(self):
            super().__init__(bus, WATCHER_PATH)
            self.items = []
            bus.add_signal_receiver(self._owner_changed, "NameOwnerChanged",
                                    "org.freedesktop.DBus")

        def _owner_changed(self, name, old, new):
            if not new and name in self.items:
                self.items.remove(name)
                self.StatusNotifierItemUnregistered(name)

        @dbus.service.method(WATCHER, in_signature="s", sender_keyword="sender")
        def RegisterStatusNotifierItem(self, service, sender=None):
            # A path alone names an object of the caller.
            name = sender + service if service.startswith("/") else service
            print("registered", name, flush=True)
            if name not in self.items:
                self.items.append(name)
                self.StatusNotifierItemRegistered(name)

        @dbus.service.method(WATCHER, in_signature="s")
        def RegisterStatusNotifierHost(self, service):
            pass

        @dbus.service.signal(WATCHER, signature="s")
        def StatusNotifierItemRegistered(self, name):
            pass

        @dbus.service.signal(WATCHER, signature="s")
        def StatusNotifierItemUnregistered(self, name):
            pass

        @dbus.service.signal(WATCHER, signature="")
        def StatusNotifierHostRegistered(self):
            pass

        def _properties(self):
            return {"RegisteredStatusNotifierItems": dbus.Array(self.items, signature="s"),
                    "IsStatusNotifierHostRegistered": dbus.Boolean(True),
                    "ProtocolVersion": dbus.Int32(0)}

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
        def Get(self, interface, name):
            return self._properties()[name]

        @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
        def GetAll(self, interface):
            return self._properties()

        @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s")
        def Introspect(self):
            return INTROSPECTION

    watcher = Watcher()
    # The name last, as a panel takes it once its watcher is ready.
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    watcher.StatusNotifierHostRegistered()
    GLib.MainLoop().run()
    del name


if __name__ == "__main__":
    _serve()
