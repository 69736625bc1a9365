"""Helpers for Velmora's end-to-end tests on a real X display (started by run-e2e.sh)."""

import os
import subprocess
import sys
import time

VELMORA = os.environ.get("VELMORA_BIN", "velmora")
HOME = os.environ["HOME"]
STORE = os.path.join(os.environ["XDG_CONFIG_HOME"], "velmora", "user.reg")
SHOTS = os.environ.get("E2E_SHOTS", "/tmp")


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout=10.0, interval=0.1, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(interval)
    raise Failure("timed out waiting for " + what)


def start_velmora(extra_env=None):
    env = dict(os.environ)
    if extra_env:
        env.update(extra_env)
    log = open(os.path.join(SHOTS, "velmora.log"), "ab")
    return subprocess.Popen([VELMORA], env=env, stdout=log, stderr=log)


def windows_named(name, visible_only=True):
    args = ["xdotool", "search"]
    if visible_only:
        args.append("--onlyvisible")
    args += ["--name", "^%s$" % name]
    out = subprocess.run(args, capture_output=True, text=True).stdout.split()
    return [int(w) for w in out]


def wait_window(name, timeout=15.0, visible=True):
    return wait_for(lambda: windows_named(name, visible), timeout, what="window '%s'" % name)[0]


def window_visible(wid):
    out = subprocess.run(["xwininfo", "-id", str(wid)], capture_output=True, text=True).stdout
    return "IsViewable" in out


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


def screenshot(name):
    path = os.path.join(SHOTS, name + ".png")
    subprocess.run(["import", "-window", "root", path], check=False)
    return path


def click(x, y, button=1):
    subprocess.run(["xdotool", "mousemove", "--sync", str(int(x)), str(int(y)), "click", str(button)],
                   check=True)


def stop(proc, timeout=5.0):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def run(test):
    """Runs test() and prints a closing line; exit code 0 on success."""
    try:
        test()
    except Failure as e:
        print("FAIL:", e)
        print("0 passed, 1 failed")
        sys.exit(1)
    print("1 passed, 0 failed")
