"""Shows a file outside the program (notes, help videos, plots) with the desktop's opener.

The opener runs detached, with an argument list, never through a shell; the program does not wait
for it. Without a display (DISPLAY or WAYLAND_DISPLAY) or without the file, nothing starts and the
refusal is logged: a caller gets False, never an exception. DAVADI_VIEWER names another program
to use in place of xdg-open (the tests use a recording stand-in).
"""
import os
import shutil
import subprocess

import base

DEFAULT_OPENER = "xdg-open"
OPENER_VARIABLE = "DAVADI_VIEWER"


def has_display():
    return bool(os.environ.get("DISPLAY") or os.environ.get("WAYLAND_DISPLAY"))


def opener():
    """The program that opens files: DAVADI_VIEWER when set, otherwise xdg-open."""
    return os.environ.get(OPENER_VARIABLE) or DEFAULT_OPENER


def show(path, *args):
    """Opens `path` (any further arguments go before it); True when the opener was started."""
    if not isinstance(path, str) or not os.path.isfile(path):
        base.log("viewer: no file to show: %r" % (path,))
        return False
    if not has_display():
        base.log("viewer: no display to show %s" % path)
        return False
    program = shutil.which(opener())
    if program is None:
        base.log("viewer: no program %r to show %s" % (opener(), path))
        return False
    try:
        # A session of its own: a signal to the program's terminal does not reach the opener.
        subprocess.Popen([program, *map(str, args), path], stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                         start_new_session=True, close_fds=True)
    except OSError as error:
        base.log("viewer: %s did not start for %s: %s" % (program, path, error))
        return False
    return True
