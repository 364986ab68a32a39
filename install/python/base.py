"""Shared helpers of the installed modules: where the program keeps its files, and database access.

The program finds its install directory in DAVADI_APP_DIR and its work directory in
DAVADI_WORK_DIR; these helpers read the same variables, so the modules and the program always
agree. Without the variable the install directory is the one holding this module's folder.
"""
import collections
import contextlib
import ctypes
import decimal
import fcntl
import math
import os
import re
import sqlite3
import stat
import threading
import unicodedata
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


_CONTROL = re.compile("[\x00-\x1f\x7f]")


def check_name(name):
    """A file name from the operator or a caller: refused when it could leave its directory."""
    if not isinstance(name, str) or not name or name in (".", "..") or ".." in name:
        raise ValueError("invalid file name: %r" % (name,))
    if "/" in name or "\\" in name or _CONTROL.search(name):
        raise ValueError("invalid file name: %r" % (name,))
    return name


def under(folder, name):
    """The path of file `name` (checked with check_name) inside `folder`; refused when a link would
    take it out of that folder."""
    folder = _real_folder(folder)
    path = os.path.join(folder, check_name(name))
    # A name that is no link stays in the folder; only a link is followed to where it leads.
    if os.path.islink(path) and os.path.dirname(os.path.realpath(path)) != folder:
        raise ValueError("file name leaves its folder: %r" % (name,))
    return path


# Each folder's real path with the directory it named then: resolved again (a look at every part of
# the path) only once the folder names another directory.
_real_folders = {}


def _real_folder(folder):
    try:
        found = os.stat(folder)
    except OSError:
        return os.path.realpath(folder)
    identity = (found.st_dev, found.st_ino)
    kept = _real_folders.get(folder)
    if kept is None or kept[0] != identity:
        kept = (identity, os.path.realpath(folder))
        _real_folders[folder] = kept
    return kept[1]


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


def _uri(path, mode, vfs=None):
    uri = "file:%s?mode=%s" % (urllib.parse.quote(os.path.abspath(path)), mode)
    return uri + "&vfs=" + vfs if vfs else uri


@contextlib.contextmanager
def connect(path, readonly=False):
    """An open connection to an existing database file (never creates one), committed on success,
    rolled back on an exception, closed in every case. Rows can be read by column name."""
    db = sqlite3.connect(_uri(path, "ro" if readonly else "rw"), uri=True, timeout=2.0)
    db.row_factory = sqlite3.Row
    # The library's rules (a footprint in use is not deleted, a renamed one takes its materials)
    # are foreign keys, which SQLite enforces only when each connection asks for it.
    db.execute("PRAGMA foreign_keys=ON")
    try:
        with db:
            yield db
    finally:
        db.close()


def app_db(name, readonly=False):
    """A settings database of the install directory, such as "setting.db" or "library.db"."""
    return connect(app_dir() + check_name(name), readonly)


# Connections of kept(), the most recently used last, each thread its own (a connection serves the
# thread that opened it only). Opening a database reads its whole schema, which costs more than the
# production run's calls themselves; a few files are used call after call.
_KEPT_MAX = 6
_local = threading.local()


def _kept():
    if not hasattr(_local, "kept"):
        _local.kept = collections.OrderedDict()
    return _local.kept


def _identity(path):
    """Which file `path` names now (device and inode), None when it names none."""
    try:
        found = os.stat(path)
    except OSError:
        return None
    return found.st_dev, found.st_ino


def _drop(key):
    entry = _kept().pop(key, None)
    if entry is not None:
        entry[0].close()


def _open_kept(path, readonly, attach, pragmas, journal_kept):
    vfs = kept_journal_vfs() if journal_kept else None
    db = sqlite3.connect(_uri(path, "ro" if readonly else "rw", vfs), uri=True, timeout=2.0)
    try:
        db.row_factory = sqlite3.Row
        db.execute("PRAGMA foreign_keys=ON")
        for schema, other in attach:
            db.execute("ATTACH DATABASE ? AS %s" % schema, (_uri(other, "ro"),))
        _apply(db, path, pragmas)
    except BaseException:
        db.close()
        raise
    return db


def _apply(db, path, pragmas):
    """Runs each (name, value) setting; one the file refuses (a journal mode another connection's
    lock keeps) is logged and ends the list, since the settings after it assume it."""
    for name, value in pragmas:
        db.execute("PRAGMA %s=%s" % (name, value))
        now = str(db.execute("PRAGMA %s" % name).fetchone()[0]).upper()
        if now not in (value.upper(), str(_LEVELS.get(value.upper()))):
            log("%s: PRAGMA %s stays %s, not %s" % (path, name, now, value))
            return


# The synchronous levels as PRAGMA synchronous reads them back.
_LEVELS = {"OFF": 0, "NORMAL": 1, "FULL": 2, "EXTRA": 3}


@contextlib.contextmanager
def kept(path, readonly=False, attach=(), pragmas=(), journal_kept=False):
    """connect() for a file used call after call: the connection stays open for the next call as
    long as the path, and each path of `attach` ((schema, path) pairs attached read-only), still
    names the file it was opened on. A job file renamed over, copied in or deleted gets a fresh
    connection. Each call is a transaction of its own, committed before it returns, so writers
    elsewhere see its changes at once and it sees theirs; a failed call closes the connection.
    `pragmas`, (name, value) pairs, are set once on each connection opened (see _apply).
    `journal_kept`: the file keeps its rollback journal between transactions (PERSIST), opened
    through kept_journal_vfs()."""
    path = os.path.abspath(path)
    key = (path, readonly, tuple(attach), tuple(pragmas), journal_kept)
    # Taken before opening: a file replaced meanwhile only costs one more opening next time.
    identity = tuple(_identity(p) for p in [path] + [other for _, other in attach])
    kept_here = _kept()
    entry = kept_here.get(key)
    if entry is not None and entry[1] != identity:
        _drop(key)
        entry = None
    if entry is None:
        entry = (_open_kept(path, readonly, attach, pragmas, journal_kept), identity)
        kept_here[key] = entry
        while len(kept_here) > _KEPT_MAX:
            _drop(next(iter(kept_here)))
    else:
        kept_here.move_to_end(key)
    db = entry[0]
    try:
        with db:
            yield db
    except BaseException:
        _drop(key)
        raise


# ---- A rollback journal kept between transactions -------------------------------------------------
# SQLite's unix files sync the directory after every opening of a rollback journal that may create
# it, whether the journal was there or not; a journal kept between transactions is opened again by
# each one, so each commit would pay a directory sync for an entry that exists already. Through the
# VFS below (the unix one in all else), a journal this process made (opened with the right to create
# it, so that SQLite synced its entry) is opened again without that right while its path still
# names that very file. Which file a path names is told by its inode number, which the file system
# gives to the next file made once the file is deleted: so each journal made is held open (a
# descriptor of the VFS's own), and no other file can get its number while it is held. A journal
# that is not the one held for its path (a first transaction's, one another connection made anew
# after deleting ours, whatever file took the name) is opened with the right to create it and has
# its entry synced before the database is written. SQLite locks the database file, never its
# journal, so closing a held descriptor drops no lock of the process.
KEPT_JOURNAL_VFS = "davadi-kept-journal"
_SQLITE_OPEN_CREATE = 0x00000004
_SQLITE_OPEN_MAIN_JOURNAL = 0x00000800
_SQLITE_CANTOPEN = 14
_VfsOpen = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int,
                            ctypes.c_void_p)
# Where the held journals live: with the SQLite module, whose library keeps the VFS for the life of
# the process, past any import of this module again.
_HELD_JOURNALS = "_davadi_held_journals"


class _Vfs(ctypes.Structure):
    """sqlite3_vfs, version 3."""
    _fields_ = [("iVersion", ctypes.c_int), ("szOsFile", ctypes.c_int), ("mxPathname", ctypes.c_int),
                ("pNext", ctypes.c_void_p), ("zName", ctypes.c_char_p), ("pAppData", ctypes.c_void_p)] + [
        (name, ctypes.c_void_p) for name in (
            "xOpen", "xDelete", "xAccess", "xFullPathname", "xDlOpen", "xDlError", "xDlSym", "xDlClose",
            "xRandomness", "xSleep", "xCurrentTime", "xGetLastError", "xCurrentTimeInt64", "xSetSystemCall",
            "xGetSystemCall", "xNextSystemCall")]


class _HeldJournals:
    """The journals the VFS made, each held open under its path (the most recently made last)."""
    MOST = 8

    def __init__(self):
        self._held = collections.OrderedDict()  # path (bytes): descriptor
        self.lock = threading.Lock()

    def made(self, path):
        """Whether `path` names the journal made there; the held ones their paths no longer name
        are let go first."""
        self.let_go()
        return path in self._held

    def hold(self, path):
        """Holds the journal just made at `path`, in place of the one held there before."""
        self._close(path)
        try:
            self._held[path] = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
        except OSError:
            return  # unheld, it is opened with the right to create it again: one more directory sync
        while len(self._held) > self.MOST:
            self._close(next(iter(self._held)))

    def let_go(self):
        """Closes the held journals that their paths no longer name (deleted, renamed over)."""
        for path, fd in list(self._held.items()):
            found = os.fstat(fd)
            if _identity(path) != (found.st_dev, found.st_ino):
                self._close(path)

    def _close(self, path):
        fd = self._held.pop(path, None)
        if fd is not None:
            os.close(fd)


def _journal_opener(unix, unix_open, held):
    """The xOpen of the VFS: unix's own, with the right to create dropped for a journal it made."""

    def open_file(vfs, name, file, flags, out_flags):
        if not (name and flags & _SQLITE_OPEN_MAIN_JOURNAL and flags & _SQLITE_OPEN_CREATE):
            return unix_open(unix, name, file, flags, out_flags)
        path = ctypes.string_at(name)
        with held.lock:
            if held.made(path) and unix_open(unix, name, file, flags & ~_SQLITE_OPEN_CREATE, out_flags) == 0:
                return 0
            rc = unix_open(unix, name, file, flags, out_flags)
            if rc == 0:
                held.hold(path)
            return rc

    def guarded(vfs, name, file, flags, out_flags):
        try:
            return open_file(vfs, name, file, flags, out_flags)
        except BaseException:  # noqa: BLE001 - an exception cannot cross into SQLite
            return _SQLITE_CANTOPEN
    return guarded


def let_go_of_journals():
    """Closes the held journals that their paths no longer name: called where the program removes
    a database's journal, so that the file is freed at once, not at the VFS's next opening."""
    try:
        import _sqlite3
    except ImportError:
        return
    held = getattr(_sqlite3, _HELD_JOURNALS, None)
    if held is not None:
        with held.lock:
            held.let_go()


def kept_journal_vfs():
    """The name of the VFS for a file whose journal is kept (registered on first use), or None where
    it cannot be registered: then the default VFS serves, at a directory sync a transaction."""
    try:
        import _sqlite3
        # Through the module's own library, so that its connections find the VFS.
        library = ctypes.CDLL(_sqlite3.__file__)
        library.sqlite3_vfs_find.restype = ctypes.c_void_p
        library.sqlite3_vfs_find.argtypes = [ctypes.c_char_p]
        if library.sqlite3_vfs_find(KEPT_JOURNAL_VFS.encode()):
            return KEPT_JOURNAL_VFS  # registered by an earlier import of this module
        unix = library.sqlite3_vfs_find(b"unix")
        if not unix:
            return None
        vfs = _Vfs.from_buffer_copy(_Vfs.from_address(unix))
        held = _HeldJournals()
        opener = _VfsOpen(_journal_opener(unix, _VfsOpen(vfs.xOpen), held))
        vfs.zName, vfs.pNext = KEPT_JOURNAL_VFS.encode(), None
        vfs.xOpen = ctypes.cast(opener, ctypes.c_void_p).value
        library.sqlite3_vfs_register.argtypes = [ctypes.c_void_p, ctypes.c_int]
        if library.sqlite3_vfs_register(ctypes.byref(vfs), 0) != 0:
            return None
        # SQLite holds the VFS and its function for the life of the process, past any import of
        # this module again: they must never be freed.
        ctypes.pythonapi.Py_IncRef(ctypes.py_object((vfs, opener)))
        setattr(_sqlite3, _HELD_JOURNALS, held)
        return KEPT_JOURNAL_VFS
    except (OSError, AttributeError, ImportError) as error:
        log("kept journal: the default VFS serves (%s)" % error)
        return None


def kept_app_db(name, readonly=False, pragmas=()):
    """app_db() through kept()."""
    return kept(app_dir() + check_name(name), readonly, pragmas=pragmas)


# ---- Stored numbers ------------------------------------------------------------------------------
# A number stored in a database or a job file, read as the program reads one (DbValue::toNumber):
# a whole or finite real number, or the text of one in plain decimal, blanks around it allowed. An
# empty text, NULL, "nan", "inf", "1_0" and digits of other scripts ("١٢") are none. A text is read
# by float() itself, a generation reading every cell of a large list: on ASCII text without "_",
# float() takes exactly the plain decimals and "nan" and "inf" (with their spellings), which are no
# finite number.


def taught_point(x, y):
    """Where a point was taught, (x, y), from its stored numbers; None for one never taught: at no
    number, or left at (0, 0), where a new mark or a new job's corner is written (the board page's
    rule, Board.taughtPoint). No point taught on the board lies on the platform's origin."""
    point = (stored_number(x), stored_number(y))
    return None if None in point or point == (0, 0) else point


def stored_number(value, blank=None):
    """The finite number `value` holds, or None. `blank` is what NULL or a text of blanks only reads
    as where a blank means a number (a rotation left blank is 0 degrees)."""
    if isinstance(value, str):
        value = value.strip()
        if not value:
            return blank
        if not value.isascii() or "_" in value:
            return None
        try:
            value = float(value)
        except ValueError:
            return None
    elif value is None:
        return blank
    elif not isinstance(value, (int, float)):
        return None
    else:
        try:
            value = float(value)
        except OverflowError:
            return None
    return value if math.isfinite(value) else None


def to_float(value, default=0.0):
    """A stored number (stored_number); default for one that is none."""
    number = stored_number(value)
    return default if number is None else number


def to_int(value, default=0):
    """A stored number (stored_number) cut to a whole number; default for one that is none."""
    number = stored_number(value)
    return default if number is None else int(number)


def refused(function, error):
    """The answer of a call that refused its work: an error text, logged with the function's name."""
    log("%s: %s" % (function, error))
    return "error: %s" % (error,)


def named(labels, most=5):
    """The first `most` labels joined, and how many more there are: "R1, R2 and 3 more"."""
    shown = ", ".join(labels[:most])
    return shown if len(labels) <= most else "%s and %d more" % (shown, len(labels) - most)


NAME_SHOWN = 40
_ESCAPES = {"\n": "\\n", "\r": "\\r", "\t": "\\t"}
# The marks and embeddings, overrides and isolates that turn the direction of the text after them:
# one in a name would show the rest of an answer or a log line reversed or moved.
_BIDI_CONTROLS = frozenset("\u061c\u200e\u200f\u202a\u202b\u202c\u202d\u202e\u2066\u2067\u2068\u2069")


def _escaped(char):
    if char in _ESCAPES:
        return _ESCAPES[char]
    if char in _BIDI_CONTROLS or unicodedata.category(char) in ("Cc", "Zl", "Zp"):
        return "\\u%04x" % ord(char)
    return char


def shown_name(name, most=NAME_SHOWN):
    """A name read from an outside file as an answer or a log line shows it: a control character, a
    line or paragraph separator or a control of the text's direction escaped ("\\n", "\\u001b",
    "\\u202e", as the program shows designators), so that one name never reads as two, turns the
    text after it nor acts on a terminal, and the whole at most `most` characters, the last of them
    "…" where the name was cut, so that one name of a file cannot swell them."""
    pieces, length = [], 0
    for char in str(name):
        piece = _escaped(char)
        if length + len(piece) > most:
            while length > most - 1:
                length -= len(pieces.pop())
            return "".join(pieces) + "…"
        pieces.append(piece)
        length += len(piece)
    return "".join(pieces)


def counted(number, noun):
    """A count and its noun: "1 row", "3 rows"."""
    return "%d %s%s" % (number, noun, "" if number == 1 else "s")


# ---- Fiducial transformations -------------------------------------------------------------------
# A board's marks measured by the top camera give the transformation from where the job says they
# are (ideal) to where they really are (measured), as the text of a 2 x 3 matrix
# "[[a, b, c], [d, e, f]]": x' = a x + b y + c, y' = d x + e y + f. The text travels through job files
# and Event properties, so it is only ever read as data.

_AFFINE_TEXT_MAX = 2000


def _point(value):
    if isinstance(value, (str, bytes)) or len(value) != 2:
        raise ValueError("a point needs two numbers: %r" % (value,))
    x, y = (float(v) for v in value)
    if not (math.isfinite(x) and math.isfinite(y)):
        raise ValueError("a point needs finite numbers: %r" % (value,))
    return x, y


def affine_matrix(ideal, measured):
    """The similarity (rotation, uniform scale, translation) that best maps the ideal points onto
    the measured ones in the least-squares sense, as matrix text. Exact for two points; a rigid board
    measured anywhere gives its true turn and shift."""
    a, d, c, f = _similarity(ideal, measured)
    return str([[a, -d, c], [d, a, f]])


# A board, a bank of stacks and the gantry that taught them share one scale: a fitted scale off by
# more than the marks' placement and the camera's scale setting explain (a few hundredths of a
# millimetre over the tens between marks) means marks mismatched or measured on another board.
AFFINE_SCALE_TOLERANCE = 0.005
# With three marks or more the fit is overdetermined: a mark farther than this (mm) from where the
# fit maps its ideal point is a wrong mark or a board that is not the job's.
AFFINE_RESIDUAL_LIMIT = 0.2


def affine_fault(ideal, measured):
    """Why the measured marks give no usable transformation: a scale outside 1 +- the tolerance, a
    mirrored board, or (three marks or more) a mark far off the fit; "" when they do."""
    src = [_point(p) for p in ideal]
    dst = [_point(p) for p in measured]
    a, d, c, f = _similarity(src, dst)
    scale = math.hypot(a, d)
    scale_fault = "scale %.6g outside 1 +- %g" % (scale, AFFINE_SCALE_TOLERANCE)
    if len(src) < 3:
        return scale_fault if abs(scale - 1.0) > AFFINE_SCALE_TOLERANCE else ""
    n = float(len(src))
    sx, sy = sum(p[0] for p in src) / n, sum(p[1] for p in src) / n
    dx, dy = sum(p[0] for p in dst) / n, sum(p[1] for p in dst) / n
    # The sign of the general linear fit's determinant: det(M) / det(S), S positive unless collinear.
    sxx = sxy = syy = mux = muy = mvx = mvy = 0.0
    for (x, y), (u, v) in zip(src, dst):
        x, y, u, v = x - sx, y - sy, u - dx, v - dy
        sxx, sxy, syy = sxx + x * x, sxy + x * y, syy + y * y
        mux, muy, mvx, mvy = mux + u * x, muy + u * y, mvx + v * x, mvy + v * y
    if sxx * syy - sxy * sxy > 1e-9 * (sxx + syy) ** 2 and mux * mvy - muy * mvx < 0:
        return "the marks lie mirrored"
    if abs(scale - 1.0) > AFFINE_SCALE_TOLERANCE:
        return scale_fault
    worst = max(math.hypot(a * x - d * y + c - u, d * x + a * y + f - v) for (x, y), (u, v) in zip(src, dst))
    if worst > AFFINE_RESIDUAL_LIMIT:
        return "a mark lies %.3g mm off the fit" % worst
    return ""


def _similarity(ideal, measured):
    src = [_point(p) for p in ideal]
    dst = [_point(p) for p in measured]
    if len(src) != len(dst):
        raise ValueError("%d ideal points but %d measured" % (len(src), len(dst)))
    if len(src) < 2:
        raise ValueError("two points or more are needed, got %d" % len(src))
    n = float(len(src))
    sx = sum(p[0] for p in src) / n
    sy = sum(p[1] for p in src) / n
    dx = sum(p[0] for p in dst) / n
    dy = sum(p[1] for p in dst) / n
    spread = cos = sin = 0.0
    for (x, y), (u, v) in zip(src, dst):
        x, y, u, v = x - sx, y - sy, u - dx, v - dy
        spread += x * x + y * y
        cos += x * u + y * v
        sin += x * v - y * u
    if spread <= 1e-18 * max(1.0, sx * sx + sy * sy):
        raise ValueError("the ideal points coincide")
    a = cos / spread + 0.0
    d = sin / spread + 0.0
    c = dx - (a * sx - d * sy) + 0.0
    f = dy - (d * sx + a * sy) + 0.0
    return a, d, c, f


def parse_affine(text):
    """The six numbers of a matrix text, read as a literal (never run); raises for anything else."""
    import ast
    if not isinstance(text, str) or len(text) > _AFFINE_TEXT_MAX:
        raise ValueError("not an affine text")
    try:
        rows = ast.literal_eval(text.strip())
    except (ValueError, SyntaxError, MemoryError, RecursionError) as error:
        raise ValueError("not an affine text: %s" % error) from None
    if not isinstance(rows, (list, tuple)) or len(rows) != 2:
        raise ValueError("an affine text holds two rows")
    numbers = []
    for row in rows:
        if not isinstance(row, (list, tuple)) or len(row) != 3:
            raise ValueError("an affine row holds three numbers")
        for value in row:
            if isinstance(value, bool) or not isinstance(value, (int, float)) or not math.isfinite(value):
                raise ValueError("an affine row holds three numbers")
            numbers.append(float(value))
    return numbers


def affine_angle(text):
    """The rotation of a matrix text in degrees, positive from +X toward +Y: the sense in which a
    component turns, so adding it to a target rotation turns a part with the board."""
    a, _b, _c, d, _e, _f = parse_affine(text)
    if a == 0.0 and d == 0.0:
        raise ValueError("the affine text has no rotation")
    return math.degrees(math.atan2(d, a))


def affine_points(point, text):
    """Where an ideal board point (a pair) lies on the measured board: x' = a x + b y + c,
    y' = d x + e y + f with the matrix text read as data. A text that is no 2 x 3 matrix of numbers
    raises, so the caller gets the failure instead of an untransformed point."""
    x, y = _point(point)
    a, b, c, d, e, f = parse_affine(text)
    u = a * x + b * y + c
    v = d * x + e * y + f
    if not (math.isfinite(u) and math.isfinite(v)):
        raise ValueError("the transformed point is not finite")
    return [u + 0.0, v + 0.0]


# ---- Camera angle ---------------------------------------------------------------------------------
# Vectors measured in a camera picture are in picture pixels: x to the right, y downward
# (vision/include/vision/axes.h). A picture's own angles run from +x toward +y, clockwise on screen.

def vector_angle(first, second):
    """The signed angle in degrees, in (-180, 180], that turns `first` onto `second`, positive
    counter-clockwise on screen (from picture +x toward -y). For first = (100, 0) and second the
    picture shift of a gantry +X move, the picture shows that move turned by -vector_angle from +x
    toward +y: the platform camera's turn that the camera-angle test shows and that is entered as its
    rotation. A zero vector has no direction and is refused."""
    x1, y1 = _point(first)
    x2, y2 = _point(second)
    if (x1 == 0.0 and y1 == 0.0) or (x2 == 0.0 and y2 == 0.0):
        raise ValueError("a zero vector has no direction")
    cross = x1 * y2 - y1 * x2
    dot = x1 * x2 + y1 * y2
    angle = math.degrees(math.atan2(-cross, dot))
    if angle <= -180.0:
        angle += 360.0
    return angle + 0.0


def regular_file(path):
    """`path` when it names a regular file (a link to one counts); a FIFO or a device chosen in a
    file dialog would block the first read for ever, so it is refused before anything opens it."""
    if not stat.S_ISREG(os.stat(path).st_mode):
        raise ValueError("not a regular file: %s" % path)
    return path


def claim(fd):
    """Marks an open temporary file as being written: sweep_stale leaves it alone until the writer
    closes it or dies (the kernel drops the lock with the process)."""
    fcntl.flock(fd, fcntl.LOCK_EX)


def sweep_stale(folder, pattern):
    """Removes the files of `folder` whose names match `pattern` (a compiled regex) and whose
    writer is gone: a killed writer's temporaries would otherwise stay for ever. A file whose
    writer still holds its claim is kept; so is anything that is not a plain file."""
    try:
        entries = list(os.scandir(folder))
    except OSError:
        return
    for entry in entries:
        if not pattern.fullmatch(entry.name) or not entry.is_file(follow_symlinks=False):
            continue
        try:
            fd = os.open(entry.path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK)
        except OSError:
            continue
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            os.remove(entry.path)
        except OSError:
            pass
        finally:
            os.close(fd)
