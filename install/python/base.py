"""Shared helpers of the installed modules: where the program keeps its files, and database access.

The program finds its install directory in DAVADI_APP_DIR and its work directory in
DAVADI_WORK_DIR; these helpers read the same variables, so the modules and the program always
agree. Without the variable the install directory is the one holding this module's folder.
"""
import contextlib
import os
import sqlite3
import urllib.parse

DEFAULT_WORK_DIR = "/home/pi/Desktop/rurud/"
_MODULE_DIR = os.path.dirname(os.path.abspath(__file__))


def _as_dir(path):
    return path if path.endswith("/") else path + "/"


def app_dir():
    """The install directory, ending in "/"."""
    return _as_dir(os.environ.get("DAVADI_APP_DIR") or os.path.dirname(_MODULE_DIR))


def work_dir():
    """The work directory (job files, logs), ending in "/"."""
    return _as_dir(os.environ.get("DAVADI_WORK_DIR") or DEFAULT_WORK_DIR)


def check_name(name):
    """A file name from the operator or a caller: refused when it could leave its directory."""
    if not isinstance(name, str) or not name or name in (".", "..") or ".." in name:
        raise ValueError("invalid file name: %r" % (name,))
    if "/" in name or "\\" in name or any(ord(ch) < 32 or ord(ch) == 127 for ch in name):
        raise ValueError("invalid file name: %r" % (name,))
    return name


def _uri(path, mode):
    return "file:%s?mode=%s" % (urllib.parse.quote(os.path.abspath(path)), mode)


@contextlib.contextmanager
def connect(path, readonly=False):
    """An open connection to an existing database file (never creates one), committed on success,
    rolled back on an exception, closed in every case. Rows can be read by column name."""
    db = sqlite3.connect(_uri(path, "ro" if readonly else "rw"), uri=True, timeout=2.0)
    db.row_factory = sqlite3.Row
    try:
        with db:
            yield db
    finally:
        db.close()


def app_db(name, readonly=False):
    """A settings database of the install directory, such as "setting.db" or "library.db"."""
    return connect(app_dir() + check_name(name), readonly)


def to_float(value, default=0.0):
    """A stored number, which the program may have written as text; default for empty or bad text."""
    try:
        return float(value)
    except (TypeError, ValueError):
        return default


def to_int(value, default=0):
    try:
        return int(float(value))
    except (TypeError, ValueError, OverflowError):
        return default
