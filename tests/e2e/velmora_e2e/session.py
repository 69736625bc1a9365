"""One test run: the program, waiting, checks, and the run's own folder (E2E_SHOTS, made by
run-e2e.sh and kept only when the test fails) for screenshots and logs."""

import os
import subprocess
import sys
import time
import traceback

VELMORA = os.environ.get("VELMORA_BIN", "velmora")
HOME = os.environ["HOME"]
SHOTS = os.environ["E2E_SHOTS"]
PICTURES = os.path.join(HOME, "Pictures")
MOTTO_WALLPAPER = os.path.join(HOME, "Documents", "MottoWallpaper.bmp")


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


def stop(proc, timeout=5.0):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(timeout)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def wait_exit(proc, timeout):
    """The exit code once proc has ended within timeout; raises Failure otherwise."""
    try:
        return proc.wait(timeout)
    except subprocess.TimeoutExpired:
        raise Failure("velmora did not end within %.1f s" % timeout)


def run(test):
    """Runs test() and prints a closing line; exit code 0 on success. On a failure the run's
    folder with its screenshots and logs is kept, and the message says where."""
    try:
        test()
    except Exception as e:
        if not isinstance(e, Failure):
            traceback.print_exc()
        print("FAIL:", e)
        print("screenshots and logs kept in", SHOTS)
        print("0 passed, 1 failed")
        sys.exit(1)
    print("1 passed, 0 failed")
