"""Image functions of the job editor and the services (templates, crops). Images travel to and
from the program as base64-encoded PNG text."""
import os

import base

TEMP_FOLDER = "temp/"


def temp_img(mode, name="", suffix=""):
    """Template pictures of the install directory's temp/. "get-list" with a suffix such as ".bulk":
    the names of the files ending in it (names only, sorted); the suffix must be a plain file
    suffix."""
    if mode != "get-list":
        raise ValueError("temp_img: unknown mode %r" % (mode,))
    if suffix:
        base.check_name("x" + suffix)
    folder = base.app_dir() + TEMP_FOLDER
    try:
        entries = os.scandir(folder)
    except FileNotFoundError:
        return []
    with entries:
        return sorted(e.name for e in entries if e.name.endswith(suffix) and e.is_file())
