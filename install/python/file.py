"""Job files, their working copies, and the installed vision procedures.

The job editor never edits a job file in place: "backup" copies it into the hidden folder ".edit"
of the work directory and hands out the copy's path; "chk-modify" tells whether the copy's content
has changed since it was made (or last saved); "save" writes the copy back over the job file.
Copies are made with SQLite's backup, so a file that another connection holds open is copied
consistently; the job file is replaced in one rename, so a crash leaves either the old or the new
file. The state lives in ".edit/state.json", so a change made before the program was closed is
still found at the next start. The job-editing functions reach the copy through edit_copy() or
edit_db(), never the job file itself.

"file_opt" runs the file operations of the pages: a mode word and its arguments. Each mode is a
function registered with @file_mode, naming how each of its arguments is checked (job_file, a
name resolved in the work directory; local_path, a path from a file dialog); an unknown mode or a
wrong count of arguments raises, so the page receives the engine's failure text.
"""
import hashlib
import json
import os
import re
import sqlite3

import base

EDIT_FOLDER = ".edit/"
PROCEDURE_PREFIX = "dcam_chip_"
PROCEDURE_SUFFIX = ".proc"
_PROCEDURE_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]{0,127}")

# The job file whose working copy this program run has handed out (and so holds open).
_open_source = None


def _edit_dir():
    return base.work_dir() + EDIT_FOLDER


def _state_path():
    return _edit_dir() + "state.json"


def _read_state():
    try:
        with open(_state_path(), encoding="utf-8") as f:
            state = json.load(f)
        return state if isinstance(state, dict) else {}
    except (OSError, ValueError):
        return {}


def _write_state(state):
    tmp = _state_path() + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(state, f)
        f.flush()
        os.fsync(f.fileno())
    os.replace(tmp, _state_path())


def content_digest(path):
    """A digest of a database's schema and rows, blind to page layout and header counters."""
    digest = hashlib.sha1()
    with base.connect(path, readonly=True) as db:
        tables = db.execute("SELECT [type], [name], [sql] FROM sqlite_master "
                            "WHERE [name] NOT LIKE 'sqlite_%' ORDER BY [type], [name]").fetchall()
        for kind, name, sql in tables:
            digest.update(repr((kind, name, sql)).encode())
            if kind != "table":
                continue
            quoted = '"%s"' % name.replace('"', '""')
            try:
                rows = db.execute("SELECT rowid, * FROM %s ORDER BY rowid" % quoted)
            except sqlite3.OperationalError:  # a table without rowid
                rows = db.execute("SELECT * FROM %s ORDER BY 1" % quoted)
            for row in rows:
                digest.update(repr(tuple(row)).encode())
    return digest.hexdigest()


def _copy_database(source, target):
    """Copies a database through a temporary file beside the target, then renames it into place."""
    tmp = target + ".tmp"
    if os.path.exists(tmp):
        os.remove(tmp)
    src = sqlite3.connect(base._uri(source, "ro"), uri=True, timeout=2.0)
    try:
        dst = sqlite3.connect(tmp)
        try:
            src.backup(dst)
        finally:
            dst.close()
    finally:
        src.close()
    with open(tmp, "rb+") as f:
        os.fsync(f.fileno())
    os.replace(tmp, target)


def _backup(name):
    global _open_source
    base.check_name(name)
    source = base.work_dir() + name
    if not os.path.isfile(source):
        raise FileNotFoundError(source)
    copy = _edit_dir() + name
    state = _read_state()
    if _open_source == name and state.get("source") == name and os.path.isfile(copy):
        return "backed-up"
    os.makedirs(_edit_dir(), exist_ok=True)
    _copy_database(source, copy)
    _write_state({"source": name, "copy": copy, "digest": content_digest(copy)})
    _open_source = name
    return copy


def _modified():
    state = _read_state()
    copy = state.get("copy")
    if not copy or not os.path.isfile(copy):
        return False
    return content_digest(copy) != state.get("digest")


def _save():
    state = _read_state()
    name, copy = state.get("source"), state.get("copy")
    if not name or not copy or not os.path.isfile(copy):
        raise FileNotFoundError("no working copy to save")
    _copy_database(copy, base.work_dir() + base.check_name(name))
    state["digest"] = content_digest(copy)
    _write_state(state)
    return "ok"


def edit_copy(name):
    """The working copy of job file `name` while that job is being edited; raises LookupError for a
    job that is not being edited (another one, or none), so no edit reaches a job file directly."""
    base.check_name(name)
    copy = _edit_dir() + name
    if _read_state().get("source") != name or not os.path.isfile(copy):
        raise LookupError("job file %r is not being edited" % (name,))
    return copy


def edit_db(name):
    """An open connection to the working copy of job `name` (see edit_copy and base.connect)."""
    return base.connect(edit_copy(name))


def edit_backup(opt, name=None):
    """("backup", job file name) -> "backed-up" or the working copy's path; ("chk-modify",) ->
    "true" or "false"; ("save",) -> "ok" once the job file holds the working copy."""
    if opt == "backup":
        return _backup(name)
    if opt == "chk-modify":
        return "true" if _modified() else "false"
    if opt == "save":
        return _save()
    raise ValueError("unknown edit_backup option %r" % (opt,))


def installed_algorithms():
    """Names of the platform-camera algorithms whose procedure file "dcam_chip_<name>.proc" lies in
    the install directory (the vision engine's procedure directory), with the engine's name rule."""
    folder = base.app_dir()
    try:
        entries = os.listdir(folder)
    except OSError:
        return []
    names = set()
    for entry in entries:
        stem = entry[:-len(PROCEDURE_SUFFIX)]
        if entry.endswith(PROCEDURE_SUFFIX) and _PROCEDURE_NAME.fullmatch(stem) \
                and stem.startswith(PROCEDURE_PREFIX) and len(stem) > len(PROCEDURE_PREFIX) \
                and os.path.isfile(os.path.join(folder, entry)):
            names.add(stem[len(PROCEDURE_PREFIX):])
    return sorted(names, key=str.lower)


def dcam_algo_list(name=None):
    """Without a name: the installed algorithm names. With one: whether it is installed."""
    algorithms = installed_algorithms()
    if name is None:
        return algorithms
    return name in algorithms


# ---- file operations of the pages ----

_MODES = {}


def job_file(name):
    """A job file name from a page: checked, and resolved in the work directory."""
    return base.under(base.work_dir(), name)


def local_path(path):
    """A path from a file dialog (already a local path): absolute, without control characters."""
    if not isinstance(path, str) or not os.path.isabs(path) \
            or any(ord(ch) < 32 or ord(ch) == 127 for ch in path):
        raise ValueError("invalid path: %r" % (path,))
    return os.path.normpath(path)


def file_mode(word, *checks):
    """Registers the decorated function as mode `word` of file_opt; `checks` convert its arguments
    in order (each raises on a bad one). A later registration of the same word replaces it."""
    def register(func):
        _MODES[word] = (func, checks)
        return func
    return register


def file_opt(mode, *args):
    """Runs the file operation `mode` with its arguments; "ok" or the mode's own answer."""
    entry = _MODES.get(mode)
    if entry is None:
        raise ValueError("unknown file_opt mode %r" % (mode,))
    func, checks = entry
    if len(args) != len(checks):
        raise TypeError("file_opt %r takes %d arguments, got %d" % (mode, len(checks), len(args)))
    return func(*(check(arg) for check, arg in zip(checks, args)))
