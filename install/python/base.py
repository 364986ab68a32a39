"""Shared helpers of the installed modules: where the program keeps its files, and database access.

The program finds its install directory in DAVADI_APP_DIR and its work directory in
DAVADI_WORK_DIR; these helpers read the same variables, so the modules and the program always
agree. Without the variable the install directory is the one holding this module's folder.
"""
import contextlib
import decimal
import math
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


def under(folder, name):
    """The path of file `name` (checked with check_name) inside `folder`; refused when a link would
    take it out of that folder."""
    folder = os.path.realpath(folder)
    path = os.path.join(folder, check_name(name))
    if os.path.dirname(os.path.realpath(path)) != folder:
        raise ValueError("file name leaves its folder: %r" % (name,))
    return path


def number(value):
    """A number as the program stores it: six significant digits, unless that would drop whole
    units or write an exponent; then every digit of the shortest exact form, in plain decimals.
    Zero (also -0.0) is "0", a flag is "1" or "0", an integer keeps all its digits."""
    if isinstance(value, bool):
        return "1" if value else "0"
    if isinstance(value, int):
        return str(value)
    value = float(value)
    if value == 0.0:
        return "0"
    general = "%.6g" % value
    if not math.isfinite(value) or "e" not in general:
        return general
    return format(decimal.Decimal(repr(value)).normalize(), "f")


def log(line):
    """Writes a line to the program's log; never raises, so a refusal can be logged anywhere."""
    try:
        import thread
        thread.message({"opt": "log", "context": str(line)})
    except Exception:  # noqa: BLE001 - a log line must not turn into a failure of its caller
        pass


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
