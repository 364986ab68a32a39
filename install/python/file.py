"""Job files, their working copies, and the installed vision procedures.

The job editor never edits a job file in place: "backup" copies it into the hidden folder ".edit"
of the work directory and hands out the copy's path; "chk-modify" tells whether the copy's content
has changed since it was made (or last saved); "save" writes the copy back over the job file.
The job-editing functions reach the copy through edit_copy() or edit_db(), never the job file.

Every file this module writes is written whole under a temporary name, synced, renamed into place
and followed by a sync of its folder, so a crash leaves the old file or the new one, never half of
one. Databases are copied with SQLite's backup, which reads a file another connection holds open
consistently.

What is being edited lives in ".edit/state.json", never in module globals, because the program
imports its modules again after any failing Python call. The state is stamped with the program run
(process id, its start time and the boot), so the copy an open connection holds is recognised
after a re-import, and a later run that happens to get the same process id is not mistaken for it.

"file_opt" runs the file operations of the pages: a mode word and its arguments. Each mode is a
function registered with @file_mode, naming how each of its arguments is checked (job_file, a
name resolved in the work directory; local_path, a path from a file dialog); an unknown mode or a
wrong count of arguments raises, so the page receives the engine's failure text. The job verbs
("new", "import", "copy", "remove", "rename", "export") answer "ok" or a short error text.
"""
import ctypes
import errno
import fcntl
import hashlib
import json
import os
import re
import sqlite3
import struct
import tempfile
import time

import base
import viewer

EDIT_FOLDER = ".edit/"
STATE_FILE = "state.json"
MD5_FILE = "work_md5.json"
JOB_SUFFIX = ".pcb"
TEMPLATE = "workfile.temp"
MAX_NAME_BYTES = 255
PROCEDURE_PREFIX = "dcam_chip_"
PROCEDURE_SUFFIX = ".proc"
_PROCEDURE_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]{0,127}")
# Files SQLite keeps beside a database; they belong to it and go where it goes.
_SIDECARS = ("-journal", "-wal", "-shm")
# Tables of the template that keep the production run's state; a job file written before they
# were added lacks them and is still a job file.
RUN_STATE_TABLES = frozenset({"RunComp", "RunJob"})
# The run state's indexes and the triggers that count the component list's edits into RunJob: a job
# file written before them lacks them (the run makes them), but one holding the triggers without
# RunJob would fail every write of its component list.
RUN_STATE_EXTRAS = frozenset({"RunComp_state", "RunPCB_name", "RunComponent_footprint",
                              "RunEdit_compInsert", "RunEdit_compDelete", "RunEdit_compUpdate",
                              "RunEdit_runInsert", "RunEdit_runDelete", "RunEdit_runUpdate"})
# The temporaries this module writes in the program's own folders (tempfile's names: "." + 8
# characters + ".tmp"), and those it writes elsewhere (an export to a medium), where only a name
# no other program would choose can be swept as its own.
_TEMP_NAME = re.compile(r"\.[a-z0-9_]{8}\.tmp")
_EXPORT_PREFIX = ".davadi-export-"
_EXPORT_TEMP_NAME = re.compile(re.escape(_EXPORT_PREFIX) + r"[a-z0-9_]{8}\.tmp")


class JobError(Exception):
    """A refused job operation; its text is the answer the page receives."""


# How a refused import names the components placed at no number; the page shows the names after it.
UNPLACED = "components placed at no number: "


# ---- files written whole ----

def _fsync_dir(folder):
    fd = os.open(folder or ".", os.O_RDONLY | os.O_DIRECTORY)
    try:
        os.fsync(fd)
    finally:
        os.close(fd)


_RENAME_NOREPLACE = 1


def _rename_new(source, target):
    """Renames `source` to `target` in one step, refusing an existing target with FileExistsError.
    A link and an unlink would leave the file under both names if the program died between them."""
    renameat2 = getattr(_libc, "renameat2", None)
    if renameat2 is not None:
        if renameat2(_AT_FDCWD, os.fsencode(source), _AT_FDCWD, os.fsencode(target), _RENAME_NOREPLACE) == 0:
            return
        error = ctypes.get_errno()
        if error == errno.EEXIST:
            raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), target)
        if error not in (errno.EINVAL, errno.ENOSYS, errno.EOPNOTSUPP):
            raise OSError(error, os.strerror(error), source)
    # A file system that cannot refuse in the rename itself (a memory stick's, an old kernel).
    if os.path.lexists(target):
        raise FileExistsError(errno.EEXIST, os.strerror(errno.EEXIST), target)
    os.rename(source, target)


def _place(tmp, target, replace):
    """Moves a synced temporary file to `target`; without `replace` an existing target is kept
    and FileExistsError raised."""
    if replace:
        os.replace(tmp, target)
    else:
        _rename_new(tmp, target)


def _own_folder(folder):
    """Whether `folder` is one this program owns (the work, working-copy and install folders),
    the only places where a name of its temporaries is known to be its own."""
    real = os.path.realpath(folder or ".")
    return any(real == os.path.realpath(own) for own in (base.work_dir(), _edit_dir(), base.app_dir()))


def _sweep_temporaries(folder, pattern):
    """Removes what killed writers left in `folder`: temporaries named by `pattern` that no writer
    holds, and the SQLite journals of such temporaries that are gone."""
    base.sweep_stale(folder, pattern)
    try:
        names = os.listdir(folder or ".")
    except OSError:
        return
    for name in names:
        for suffix in _SIDECARS:
            stem = name[:-len(suffix)]
            if name.endswith(suffix) and pattern.fullmatch(stem) and stem not in names:
                _remove_quietly(os.path.join(folder, name))


def _write_whole(target, fill, replace=True):
    """Writes a file through `fill(tmp_path)`, then syncs it and renames it to `target`."""
    folder = os.path.dirname(target)
    own = _own_folder(folder)
    _sweep_temporaries(folder, _TEMP_NAME if own else _EXPORT_TEMP_NAME)
    fd, tmp = tempfile.mkstemp(prefix="." if own else _EXPORT_PREFIX, suffix=".tmp", dir=folder)
    try:
        base.claim(fd)
        fill(tmp)
        with open(tmp, "rb+") as f:
            os.fsync(f.fileno())
        _place(tmp, target, replace)
    finally:
        os.close(fd)
        if os.path.lexists(tmp):
            os.remove(tmp)
    _fsync_dir(folder)


def _settle(path):
    """Rolls back what a killed writer left in the journal of database `path`, so that the file is
    whole on its own and no journal has to follow it; for a name no file holds, removes what is
    left beside it: a journal left there would be played back into the next file of that name."""
    if not any(os.path.lexists(path + suffix) for suffix in _SIDECARS):
        return
    if not os.path.exists(path):
        for suffix in _SIDECARS:
            _remove_quietly(path + suffix)
        return
    db = sqlite3.connect(base._uri(path, "rw"), uri=True, timeout=2.0)
    try:
        db.execute("SELECT COUNT(*) FROM sqlite_master").fetchall()
    finally:
        db.close()


def _outside_uri(path):
    """A read-only URI for a database from outside the program (a medium): with nothing of its own
    beside it, it is read as immutable, so SQLite leaves no "-wal" or "-shm" file there."""
    uri = base._uri(path, "ro")
    if not any(os.path.lexists(path + suffix) for suffix in _SIDECARS):
        uri += "&immutable=1"
    return uri


def _rollback_journal(path):
    """Makes database `path` keep a rollback journal: a backup of a WAL-mode database is itself in
    WAL mode, and every later open would leave "-wal" and "-shm" files beside it."""
    db = sqlite3.connect(path)
    try:
        if db.execute("PRAGMA journal_mode").fetchone()[0] == "wal":
            db.execute("PRAGMA journal_mode=DELETE")
    finally:
        db.close()


def _copy_database(source, target, replace=True, check=None, outside=False, own=False):
    """Copies a database with SQLite's backup; `check(tmp)` may refuse the copy before it is placed.
    A source of the program's own is first settled (a killed writer's journal rolled back, which a
    read-only connection cannot do); an `outside` one (from a medium) is only read. An `own` copy is
    a job file of its own: it keeps nothing that names the source's file to the run."""
    _settle(target)
    if not outside:
        _settle(source)
    def fill(tmp):
        uri = _outside_uri(source) if outside else base._uri(source, "ro")
        src = sqlite3.connect(uri, uri=True, timeout=2.0)
        try:
            dst = sqlite3.connect(tmp)
            try:
                src.backup(dst)
            finally:
                dst.close()
        finally:
            src.close()
        _rollback_journal(tmp)
        if check:
            check(tmp)
        if own:
            import database  # the run state is the run strategy's
            database.drop_file_id(tmp)
    _write_whole(target, fill, replace)


def _write_json(path, value):
    def fill(tmp):
        with open(tmp, "w", encoding="utf-8") as f:
            json.dump(value, f)
    _write_whole(path, fill)


def _read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            value = json.load(f)
        return value if isinstance(value, dict) else {}
    except (OSError, ValueError):
        return {}


def _remove_quietly(path):
    try:
        os.remove(path)
    except FileNotFoundError:
        pass


# ---- job names ----

def job_name(name):
    """A job file name as the pages and the machines pass it: a plain name of at most 255 bytes, not
    starting or ending in white space (names are compared exactly: " a.pcb" would pass for another job)."""
    base.check_name(name)
    if name[0].isspace() or name[-1].isspace():
        raise ValueError("file name starts or ends with white space: %r" % (name,))
    if len(name.encode("utf-8", "surrogatepass")) > MAX_NAME_BYTES:
        raise ValueError("file name longer than %d bytes" % MAX_NAME_BYTES)
    return name


def job_file(name):
    """A job file name from a page: checked, and resolved in the work directory."""
    return base.under(base.work_dir(), job_name(name))


def run_file(name):
    """The path of the job file `name` as the production run opens it (the name as the run got it)."""
    return base.under(base.work_dir(), name)


def _is_job_name(name, any_case):
    return name.lower().endswith(JOB_SUFFIX) if any_case else name.endswith(JOB_SUFFIX)


def _new_job(name, any_case=False):
    """The path for a job file to be created: a job name that is still free."""
    path = job_file(name)
    if not _is_job_name(name, any_case) or name.startswith("."):  # a hidden name is never listed
        raise JobError("a job file name ends in %s and does not start with '.'" % JOB_SUFFIX)
    if os.path.lexists(path):
        raise JobError("%s exists" % name)
    return path


def _existing_job(name):
    path = job_file(name)
    if not _is_job_name(name, True) or not os.path.isfile(path):
        raise JobError("no job file %s" % name)
    return path


# ---- the working copy ----

def _edit_dir():
    return base.work_dir() + EDIT_FOLDER


def _state_path():
    return _edit_dir() + STATE_FILE


def _read_state():
    return _read_json(_state_path())


def _write_state(state):
    _write_json(_state_path(), state)


def run_stamp():
    """This program run: process id, its start in clock ticks after boot, and the boot's id."""
    with open("/proc/self/stat", encoding="ascii") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    with open("/proc/sys/kernel/random/boot_id", encoding="ascii") as f:
        boot = f.read().strip()
    return {"pid": os.getpid(), "start": fields[19], "boot": boot}


def content_digest(path):
    """A digest of a database's schema and rows, blind to page layout and header counters."""
    digest = hashlib.sha1()
    with base.connect(path, readonly=True) as db:
        tables = db.execute("SELECT [type], [name], [sql] FROM sqlite_master ORDER BY [type], [name]").fetchall()
        for kind, name, sql in tables:
            if _sqlite_internal(kind, name, sql):
                continue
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


# The header of a database file: its first 100 bytes. Bytes 18 and 19 are 1 for a rollback
# journal and 2 for WAL; bytes 24 to 27 hold the file change counter.
_HEADER = struct.Struct(">16s2xBB4xL72x")
_MAGIC = b"SQLite format 3\0"


def content_stamp(path):
    """A cheap stamp of database `path` that differs whenever its content may have changed, or None
    when the file offers none (then only content_digest() tells).

    The stamp is the file's identity, size and modification time, and SQLite's file change
    counter. The time alone would miss a write of the same size within its granularity (the
    kernel's clock tick); the counter does not: in rollback-journal mode every transaction that
    commits a change rewrites page 1 with the counter incremented. Job files keep a rollback
    journal and no one opens them in exclusive locking mode (which increments the counter only
    once while it holds the lock). A file in WAL mode gets no stamp: its changes may still lie in
    the "-wal" file, and a checkpoint writes them without touching the counter. Nor does a file
    with a journal beside it that holds a transaction: a writer is in the middle of one, or was
    killed there and is rolled back with its counter. A journal kept between transactions (the run
    strategy's) has its header zeroed, and the file is whole."""
    try:
        with open(path, "rb") as f:
            st = os.fstat(f.fileno())
            header = f.read(_HEADER.size)
    except OSError:
        return None
    if len(header) != _HEADER.size or _journal_holds_transaction(path) \
            or any(os.path.lexists(path + suffix) for suffix in _SIDECARS if suffix != "-journal"):
        return None
    magic, write_version, read_version, counter = _HEADER.unpack(header)
    if magic != _MAGIC or (write_version, read_version) != (1, 1):
        return None
    return [st.st_dev, st.st_ino, st.st_size, st.st_mtime_ns, counter]


def _journal_holds_transaction(path):
    """Whether database `path` has a rollback journal beside it that may hold a transaction: any but
    a missing or empty one, or one whose header a commit zeroed (SQLite's own test of a hot journal
    looks at its first byte)."""
    if os.path.islink(path + "-journal"):
        return True
    try:
        with open(path + "-journal", "rb") as journal:
            head = journal.read(_ZEROED_JOURNAL_HEADER)
    except FileNotFoundError:
        return False
    except OSError:
        return True
    return head.strip(b"\0") != b""


# The bytes of a journal's header that a commit in PERSIST mode writes as zeros.
_ZEROED_JOURNAL_HEADER = 28


def _copy_is_open(state, name):
    """Whether this program run handed out the copy of `name` that is still in place, taken from
    the job file as it is now (a run that wrote into the job file since makes the copy stale)."""
    return (state.get("source") == name and state.get("run") == run_stamp()
            and os.path.isfile(state.get("copy") or "") and not _source_changed(state))


def _sweep_copies(keep):
    """Removes the earlier working copies in ".edit/" (with their journals), also those a killed
    program left: every job file there but `keep`, the copy just made."""
    for entry in os.scandir(_edit_dir()):
        stem = next((entry.name[:-len(s)] for s in _SIDECARS if entry.name.endswith(s)), entry.name)
        if stem != keep and _is_job_name(stem, True) and entry.is_file(follow_symlinks=False):
            _remove_quietly(entry.path)


def _backup(name):
    source = job_file(name)
    if not os.path.isfile(source):
        raise FileNotFoundError(source)
    _settle(source)  # a killed writer's journal: the digest below reads the job file read-only
    state = _read_state()
    if _copy_is_open(state, name):
        return "backed-up"
    os.makedirs(_edit_dir(), exist_ok=True)
    copy = _edit_dir() + name
    # Stamped before it is read: a write in between then shows as a changed stamp, never the reverse.
    stamp = content_stamp(source)
    # A new file under the copy's name: a connection still on the previous copy keeps its own.
    _copy_database(source, copy)
    digest = content_digest(copy)
    _write_state({"source": name, "copy": copy, "digest": digest, "source_digest": digest,
                  "source_stamp": stamp, "run": run_stamp()})
    _sweep_copies(name)  # only now: a failed copy leaves the open one in place
    return copy


# The answer of "save" when the job file changed after its working copy was taken (a production
# run, or another copy saved over it): writing the copy back would undo that change unseen.
SAVE_STALE = "changed"


def _source_changed(state):
    """Whether the job file of the working copy no longer holds what the copy was taken from. Its
    content is read only when its stamp moved; when that content is still the same (a write that
    changed nothing, a killed writer rolled back), the new stamp is kept in the state."""
    source = job_file(state.get("source"))
    if not os.path.isfile(source):
        return False  # removed since: saving makes it again, as it always did
    _settle(source)
    stamp = content_stamp(source)
    if stamp is not None and stamp == state.get("source_stamp"):
        return False
    if content_digest(source) != state.get("source_digest"):
        return True
    if stamp is not None:
        state["source_stamp"] = stamp
        _write_state(state)
    return False


def _modified():
    state = _read_state()
    copy = state.get("copy")
    if not copy or not os.path.isfile(copy):
        return False
    if content_digest(copy) == state.get("digest"):
        return False
    # A copy an earlier program run left behind is offered only while its job file is as it was.
    return state.get("run") == run_stamp() or not _source_changed(state)


def _save():
    state = _read_state()
    name, copy = state.get("source"), state.get("copy")
    if not name or not copy or not os.path.isfile(copy):
        raise FileNotFoundError("no working copy to save")
    if _source_changed(state):
        base.log("edit_backup save: %s changed since its working copy was taken" % name)
        return SAVE_STALE
    target = job_file(name)
    _copy_database(copy, target)
    state["source_stamp"] = content_stamp(target)
    state["digest"] = state["source_digest"] = content_digest(target)
    _write_state(state)
    return "ok"


def _forget(name):
    """Drops the working copy and the kept digest of a job file that is removed or renamed."""
    state = _read_state()
    if state.get("source") == name:
        _remove_quietly(_state_path())
        if state.get("copy"):
            _remove_quietly(state["copy"])
    digests = _read_json(_edit_dir() + MD5_FILE)
    if digests.pop(name, None) is not None:
        _write_json(_edit_dir() + MD5_FILE, digests)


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


def _file_md5(path):
    digest = hashlib.md5()
    with open(path, "rb") as f:
        for chunk in iter(lambda: f.read(1 << 20), b""):
            digest.update(chunk)
    return digest.hexdigest()


def work_md5(opt, name):
    """("save", job) keeps the MD5 of the job file's bytes (outside the job file) and answers "ok";
    ("chk-modify", job) answers "true" when the bytes differ from the kept MD5 or none is kept.
    A bad name or a missing file answers an error text."""
    try:
        current = _file_md5(_existing_job(name))
    except (ValueError, OSError, JobError) as error:
        return "error: %s" % error
    path = _edit_dir() + MD5_FILE
    digests = _read_json(path)
    if opt == "chk-modify":
        return "true" if digests.get(name) != current else "false"
    if opt == "save":
        digests[name] = current
        os.makedirs(_edit_dir(), exist_ok=True)
        _write_json(path, digests)
        return "ok"
    return "error: unknown work_md5 option %r" % (opt,)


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


# ---- the job verbs of file_opt ----

def _as_given(value):
    return value


def job_verb(word):
    """Registers a job verb: its arguments are checked by the verb itself, and a refusal answers a
    short error text (logged) instead of raising, so the page shows its tips."""
    def register(func):
        @file_mode(word, *([_as_given] * func.__code__.co_argcount))
        def answer(*args):
            try:
                return func(*args)
            except (ValueError, TypeError, OSError, sqlite3.Error, JobError) as error:
                base.log("file_opt %s: %s" % (word, error))
                return "error: %s" % error
        return func
    return register


def _sqlite_internal(kind, name, sql):
    """SQLite's own objects, named exactly as SQLite names them: they belong to no job's schema.
    (A pattern such as LIKE 'sqlite_%' would let "sqliteXevil" pass: "_" matches any character
    and LIKE ignores case.) An index of SQLite's own has no SQL text."""
    if kind == "table":
        return name == "sqlite_sequence" or name.startswith("sqlite_stat")
    return kind == "index" and name.startswith("sqlite_autoindex_") and sql is None


def _schema(db):
    """The schema objects of a database (temporary ones and SQLite's own aside) by name: (type,
    table, SQL with its blanks squeezed)."""
    rows = db.execute("SELECT [type], [name], [tbl_name], [sql] FROM sqlite_master")
    return {name: (kind, table, " ".join((sql or "").split())) for kind, name, table, sql in rows
            if not _sqlite_internal(kind, name, sql)}


# Quoted names, string literals and comments of SQL text, which may hold any word.
_SQL_QUOTED = re.compile(r"""'(?:[^']|'')*'|"(?:[^"]|"")*"|`(?:[^`]|``)*`|\[[^\]]*\]|--[^\n]*|/\*.*?(?:\*/|$)""",
                         re.DOTALL)


def _table_shape(db, table):
    """What of a table changes how the program's statements behave: each column's name, declared
    type and whether it is generated, and whether the table has a CHECK constraint, lacks a rowid
    or is virtual (read from its SQL outside quotes, where these words can mean nothing else)."""
    columns = {row[1]: (row[2].upper(), row[6] in (2, 3))
               for row in db.execute("SELECT * FROM pragma_table_xinfo(?)", (table,))}
    sql = db.execute("SELECT [sql] FROM sqlite_master WHERE [type] = 'table' AND [name] = ?", (table,)).fetchone()
    bare = _SQL_QUOTED.sub(" ", sql[0] or "")
    forms = tuple(re.search(form, bare, re.IGNORECASE) is not None
                  for form in (r"\bCHECK\b", r"\bWITHOUT\s+ROWID\b", r"^\s*CREATE\s+VIRTUAL\b"))
    return columns, forms


def _check_utf8(db, tables):
    """Refuses text that is not UTF-8: every later read of it through Python would raise."""
    columns = [(table, column) for table in tables for column in _columns(db, table)]
    factory = db.text_factory
    db.text_factory = bytes
    try:
        for table, column in columns:
            quoted = "[%s]" % column
            for (value,) in db.execute("SELECT %s FROM [%s] WHERE typeof(%s) = 'text'" % (quoted, table, quoted)):
                try:
                    value.decode("utf-8")
                except UnicodeDecodeError:
                    raise JobError("text that is not UTF-8 in %s.%s" % (table, column))
    finally:
        db.text_factory = factory


def _columns(db, table):
    return {row[0] for row in db.execute("SELECT [name] FROM pragma_table_info(?)", (table,))}


def _check_placements(db):
    """Refuses components the run would place whose place is no number (base.stored_number): an X or
    Y that is none, or a Rotation that is text but no number (a blank one is 0 degrees). The program
    would not guess where such a part goes, and a job taken in with them would be refused only at Run.
    Rows the run leaves out (skipped, or of a skipped material or panel) are not read: the operator
    mends them in the program. Names the first few, as base.shown_name shows them."""
    import database  # which rows the run places is the run strategy's
    bad = []
    # What a blank reads as: none for X and Y, 0 degrees for Rotation.
    blanks = (None, None, 0.0)
    for designator, *target in db.execute("SELECT c.[Designator], c.[X], c.[Y], c.[Rotation] FROM [Component] c"
                                          " LEFT JOIN [Materiel] m ON m.[Name] = c.[Materiel] AND"
                                          " m.[Footprint] = c.[Footprint] WHERE %s ORDER BY c.rowid"
                                          % database.PLACED):
        columns = [c for c, v, blank in zip(("X", "Y", "Rotation"), target, blanks)
                   if base.stored_number(v, blank) is None]
        if columns:
            bad.append("%s (%s)" % (base.shown_name(designator), ", ".join(columns)))
    if bad:
        raise JobError("%s%s" % (UNPLACED, base.named(bad)))


def _fixed_pcb_rows(db):
    """The PCB rows a job file cannot do without: each row name of the template, with its [Value]
    where the template tells rows of one name apart by it."""
    rows = db.execute("SELECT [Name], [Value] FROM [PCB]").fetchall()
    names = [name for name, _ in rows]
    return {(name, value if names.count(name) > 1 else None) for name, value in rows}


def _open_untrusted(path):
    db = sqlite3.connect(_outside_uri(path), uri=True, timeout=2.0)
    db.execute("PRAGMA trusted_schema=OFF")
    return db


# SQLite's own words about a file that is no job file may quote the file's schema (its names and
# statements): shown as a name is, and bounded.
ERROR_SHOWN = 200


def _check_job_file(path):
    """Refuses a file that is not a job file: not SQLite, damaged, without the template's tables,
    columns and fixed PCB rows, or holding schema objects the template lacks (a trigger or view
    from elsewhere would run inside the program's connection); and a job with components whose
    place is no number."""
    with base.connect(base.app_dir() + TEMPLATE, readonly=True) as template:
        wanted = _schema(template)
        shapes = {name: _table_shape(template, name) for name, entry in wanted.items() if entry[0] == "table"}
        fixed = _fixed_pcb_rows(template)
    try:
        db = _open_untrusted(path)
    except sqlite3.Error as error:
        raise JobError("not a job file: %s" % base.shown_name(error, ERROR_SHOWN))
    try:
        if db.execute("PRAGMA integrity_check").fetchall() != [("ok",)]:
            raise JobError("not a job file: damaged")
        found = _schema(db)
        for name, entry in found.items():
            if name not in wanted or wanted[name][0] != entry[0] \
                    or (entry[0] != "table" and wanted[name] != entry):
                raise JobError("not a job file: unknown %s %s" % (base.shown_name(entry[0]), base.shown_name(name)))
        for name, entry in wanted.items():
            if name not in found and name not in RUN_STATE_TABLES and name not in RUN_STATE_EXTRAS:
                raise JobError("not a job file: no %s %s" % (entry[0], name))
            if name in found and name in RUN_STATE_EXTRAS and entry[0] == "trigger" and "RunJob" not in found:
                raise JobError("not a job file: the %s %s without RunJob" % (entry[0], name))
            if name in found and entry[0] == "table" and _table_shape(db, name) != shapes[name]:
                raise JobError("not a job file: the table %s differs" % name)
        _check_utf8(db, [name for name, entry in found.items() if entry[0] == "table"])
        for name, value in fixed:
            sql = "SELECT 1 FROM [PCB] WHERE [Name] = ?" + ("" if value is None else " AND [Value] = ?")
            if not db.execute(sql, (name,) if value is None else (name, value)).fetchone():
                raise JobError("not a job file: no PCB row %s" % name)
        _check_placements(db)
    except sqlite3.DatabaseError as error:
        raise JobError("not a job file: %s" % base.shown_name(error, ERROR_SHOWN))
    finally:
        db.close()


@job_verb("new")
def _new(name):
    _copy_database(base.app_dir() + TEMPLATE, _new_job(name), replace=False)
    return "ok"


@job_verb("import")
def _import(path, name):
    source = base.regular_file(local_path(path))
    # The copy is checked, not the medium's file, which could change between check and copy.
    _copy_database(source, _new_job(name, any_case=True), replace=False, check=_check_job_file, outside=True,
                   own=True)
    return "ok"


def _copy_names(name):
    stem = name[:-len(JOB_SUFFIX)] if _is_job_name(name, True) else name
    yield stem + "_copy" + JOB_SUFFIX
    for n in range(2, 100):
        yield "%s_copy%d%s" % (stem, n, JOB_SUFFIX)


@job_verb("copy")
def _copy(name):
    source = _existing_job(name)
    for candidate in _copy_names(name):
        try:
            _copy_database(source, _new_job(candidate), replace=False, own=True)
            return "ok"
        except (JobError, FileExistsError):
            continue
    raise JobError("no free name for a copy of %s" % name)


@job_verb("remove")
def _remove(name):
    path = _existing_job(name)
    _settle(path)
    os.remove(path)
    for suffix in _SIDECARS:  # what settling left (nothing hot) goes with it
        _remove_quietly(path + suffix)
    base.let_go_of_journals()
    _fsync_dir(os.path.dirname(path))
    _forget(name)
    return "ok"


@job_verb("rename")
def _rename(name, new_base):
    source = _existing_job(name)
    target = _new_job(job_name(new_base) + JOB_SUFFIX)
    # Settled, the job moves alone: a kill between moving it and moving a journal would leave
    # both damaged.
    _settle(source)
    _settle(target)
    try:
        _place(source, target, replace=False)
    except FileExistsError:
        raise JobError("%s exists" % (new_base + JOB_SUFFIX))
    for suffix in _SIDECARS:  # what settling left (a journal kept with its header zeroed) goes with it
        _remove_quietly(source + suffix)
    base.let_go_of_journals()
    _fsync_dir(os.path.dirname(target))
    _forget(name)
    return "ok"


@job_verb("export")
def _export(name, path):
    target = local_path(path)
    if os.path.lexists(target):
        raise JobError("%s exists" % target)
    _copy_database(_existing_job(name), target, replace=False)
    return "ok"


# ---- the list of job files ----

class _StatxTime(ctypes.Structure):
    _fields_ = [("sec", ctypes.c_int64), ("nsec", ctypes.c_uint32), ("reserved", ctypes.c_int32)]


class _Statx(ctypes.Structure):
    _fields_ = [("mask", ctypes.c_uint32), ("blksize", ctypes.c_uint32), ("attributes", ctypes.c_uint64),
                ("nlink", ctypes.c_uint32), ("uid", ctypes.c_uint32), ("gid", ctypes.c_uint32),
                ("mode", ctypes.c_uint16), ("spare0", ctypes.c_uint16), ("ino", ctypes.c_uint64),
                ("size", ctypes.c_uint64), ("blocks", ctypes.c_uint64), ("attributes_mask", ctypes.c_uint64),
                ("atime", _StatxTime), ("btime", _StatxTime), ("ctime", _StatxTime), ("mtime", _StatxTime),
                ("rest", ctypes.c_uint64 * 18)]


_STATX_BTIME = 0x800
_AT_FDCWD = -100
_AT_SYMLINK_NOFOLLOW = 0x100
_libc = ctypes.CDLL(None, use_errno=True)


def birth_time(path, st):
    """When the file was made, where the file system records it; else its last change time."""
    statx = getattr(_libc, "statx", None)
    if statx is not None:
        buf = _Statx()
        if statx(_AT_FDCWD, os.fsencode(path), _AT_SYMLINK_NOFOLLOW, _STATX_BTIME, ctypes.byref(buf)) == 0 \
                and buf.mask & _STATX_BTIME:
            return buf.btime.sec + buf.btime.nsec / 1e9
    return st.st_ctime


def _shown_time(seconds):
    return time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(seconds))


def filelist(sort="time", search=""):
    """The job files of the work directory ("*.pcb" in any letter case) whose names hold `search`
    (letter case ignored), by name for "name", else newest change first."""
    folder = base.work_dir()
    needle = (search or "").casefold()
    found = []
    with os.scandir(folder) as entries:
        for entry in entries:
            if not entry.is_file(follow_symlinks=False) or not _is_job_name(entry.name, True) \
                    or needle not in entry.name.casefold():
                continue
            st = entry.stat(follow_symlinks=False)
            found.append((entry.name, st.st_mtime, birth_time(entry.path, st)))
    if sort == "name":
        found.sort(key=lambda f: (f[0].casefold(), f[0]))
    else:
        found.sort(key=lambda f: (-f[1], f[0]))
    return [{"fileName": name, "modifyTime": _shown_time(mtime), "birthTime": _shown_time(btime)}
            for name, mtime, btime in found]


# ---- system update ----

class UpdateError(Exception):
    """A refused update archive; nothing of the install directory has changed."""


# Caps of an update. The largest file of an install is the program itself (about 60 MB even with
# its debug information); the rest are scripts, vision procedures and small databases. Twice that
# per file, and a few times it for the whole, leave room to grow, while an archive chosen by
# mistake (a disk image, a video) or made to fill the disk is refused before anything is unpacked
# into the install directory's file system.
UPDATE_ARCHIVE_MAX = 256 << 20  # the archive file as chosen
UPDATE_MEMBER_MAX = 128 << 20   # each file, unpacked
UPDATE_TOTAL_MAX = 512 << 20    # all files together, unpacked
_STAGING = re.compile(r"\.update-[a-z0-9_]{8}")


def _update_members(archive):
    """The members of an update archive, each checked by hand (the tarfile of this Python has no
    extraction filter): only plain files and folders, at relative paths that stay inside the
    install directory. One bad member refuses the whole archive."""
    members = []
    for member in archive.getmembers():
        name = member.name
        parts = [p for p in name.split("/") if p not in ("", ".")]
        if not parts or name.startswith("/") or os.path.isabs(name) or ".." in parts \
                or "\\" in name or any(ord(ch) < 32 or ord(ch) == 127 for ch in name):
            raise UpdateError("member with a refused name: %r" % (name,))
        if not (member.isfile() or member.isdir()):
            raise UpdateError("member that is not a plain file or folder: %r" % (name,))
        if member.isfile() and member.size > UPDATE_MEMBER_MAX:
            raise UpdateError("member larger than %d bytes: %r" % (UPDATE_MEMBER_MAX, name))
        members.append(("/".join(parts), member))
    if sum(member.size for _, member in members if member.isfile()) > UPDATE_TOTAL_MAX:
        raise UpdateError("archive unpacks to more than %d bytes" % UPDATE_TOTAL_MAX)
    files = {relative for relative, member in members if member.isfile()}
    for relative, _ in members:
        parents = relative.split("/")[:-1]
        if any("/".join(parents[:i]) in files for i in range(1, len(parents) + 1)):
            raise UpdateError("member inside a file of the archive: %r" % (relative,))
    return members


def _inside(root, relative):
    """The path of `relative` under `root`, refused when an existing link would take it outside."""
    path = os.path.join(root, relative)
    real = os.path.realpath(path)
    if real != root and not real.startswith(root + os.sep):
        raise UpdateError("member leaves the install directory: %r" % (relative,))
    return path


def _check_targets(root, members):
    for relative, member in members:
        target = _inside(root, relative)
        if member.isfile() and os.path.isdir(target) and not os.path.islink(target):
            raise UpdateError("a file would replace the folder %r" % (relative,))
        if member.isdir() and os.path.lexists(target) and not os.path.isdir(target):
            raise UpdateError("a folder would replace the file %r" % (relative,))


def _unpack(archive, members, staging):
    """Writes every file member into `staging`, returning the files in archive order."""
    files = []
    for relative, member in members:
        if not member.isfile():
            continue
        path = os.path.join(staging, relative)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        source = archive.extractfile(member)
        with source, open(path, "wb") as out:
            while True:
                chunk = source.read(1 << 20)
                if not chunk:
                    break
                out.write(chunk)
        os.chmod(path, (member.mode & 0o755) | 0o600)
        files.append(relative)
    return files


@file_mode("system-update", local_path)
def system_update(path):
    """Installs the update archive at `path` into the install directory: the archive is checked
    whole, unpacked into a folder inside the install directory and each file then renamed into
    place, so no open database and no running program file is written in place (they keep their
    old content until the program is restarted). "ok", or a short error text."""
    import shutil
    import tarfile
    root = os.path.realpath(base.app_dir())
    staging = None
    held = None
    try:
        if os.stat(base.regular_file(path)).st_size > UPDATE_ARCHIVE_MAX:
            raise UpdateError("archive larger than %d bytes" % UPDATE_ARCHIVE_MAX)
        _sweep_staging(root)
        with tarfile.open(path, "r:*") as archive:
            members = _update_members(archive)
            _check_targets(root, members)
            staging = tempfile.mkdtemp(prefix=".update-", dir=root)
            held = os.open(staging, os.O_RDONLY | os.O_DIRECTORY)
            base.claim(held)
            files = _unpack(archive, members, staging)
        for relative, member in members:
            if member.isdir():
                os.makedirs(os.path.join(root, relative), exist_ok=True)
        for relative in files:
            target = os.path.join(root, relative)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            os.replace(os.path.join(staging, relative), target)
            # A journal or WAL file of the database replaced belongs to the old file: the next open
            # would play it back into the new one.
            for suffix in _SIDECARS:
                _remove_quietly(target + suffix)
        os.sync()
        return "ok"
    except (UpdateError, ValueError, OSError, tarfile.TarError, EOFError) as error:
        base.log("system-update %s: %s" % (path, error))
        return "error: %s" % error
    finally:
        if staging is not None:
            shutil.rmtree(staging, ignore_errors=True)
        if held is not None:
            os.close(held)


def _sweep_staging(root):
    """Removes the unpacking folders of updates that a kill interrupted (no update holds them)."""
    import shutil
    for entry in os.scandir(root):
        if not _STAGING.fullmatch(entry.name) or not entry.is_dir(follow_symlinks=False):
            continue
        fd = os.open(entry.path, os.O_RDONLY | os.O_DIRECTORY | os.O_NOFOLLOW)
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            shutil.rmtree(entry.path, ignore_errors=True)
        except BlockingIOError:
            pass
        finally:
            os.close(fd)


# ---- update notes ----

UPDATE_FOLDER = "update/"
NOTES_SUFFIX = ".txt"
DEFAULT_LANGUAGE = "chinese"


def update_notes(language):
    """The path of the update notes in `language` (update/<language>.txt of the install directory),
    else those in Chinese; None when neither is there."""
    folder = base.app_dir() + UPDATE_FOLDER
    for name in (language or DEFAULT_LANGUAGE, DEFAULT_LANGUAGE):
        try:
            path = base.under(folder, name + NOTES_SUFFIX)
        except ValueError as error:
            base.log("open_update: %s" % error)
            continue
        if os.path.isfile(path):
            return path
    return None


def open_update(language=""):
    """Shows the update notes of `language` with the desktop's viewer. "ok" when the viewer started,
    otherwise an error text (the refusal is logged)."""
    path = update_notes(language)
    if path is None:
        base.log("open_update: no update notes for %r" % (language,))
        return "error: no update notes"
    return "ok" if viewer.show(path) else "error: the notes cannot be shown"


# ---- the library: import and export ----

LIBRARY = "library.db"
# The tables an imported library brings, in the order their rows are inserted: materials name a
# footprint, so footprints come first and materials last (and materials go first when emptying).
LIBRARY_TABLES = ("FootprintLib", "NozzleLib", "MaterielLib")


def _library_path():
    return base.app_dir() + LIBRARY


def _check_library_file(path, wanted):
    """Refuses a file that is not a sound library: not SQLite, damaged, or lacking one of the
    library tables or one of `wanted[table]`'s columns."""
    try:
        db = _open_untrusted(path)
    except sqlite3.Error as error:
        raise JobError("cannot open %s: %s" % (path, error))
    try:
        verdict = [row[0] for row in db.execute("PRAGMA integrity_check")]
        if verdict != ["ok"]:
            raise JobError("damaged library: %s" % "; ".join(verdict[:3]))
        tables = {row[0] for row in db.execute("SELECT [name] FROM sqlite_master WHERE [type] = 'table'")}
        for table in LIBRARY_TABLES:
            if table not in tables:
                raise JobError("no table %s" % table)
            missing = [c for c in wanted[table] if c not in _columns(db, table)]
            if missing:
                raise JobError("table %s lacks %s" % (table, ", ".join(missing)))
        _check_utf8(db, LIBRARY_TABLES)
    except sqlite3.DatabaseError as error:
        raise JobError("not a library: %s" % error)
    finally:
        db.close()


def _ordered_columns(db, table):
    return [row[0] for row in db.execute("SELECT [name] FROM pragma_table_info(?) ORDER BY [cid]", (table,))]


@job_verb("lib-import")
def import_library(path):
    """Replaces the rows of the library tables by those of the library file `path`, in place and
    in one transaction: open connections see the new rows, and this machine's schema (its rules)
    and its saved bank sets stay. A refused file or row leaves the library as it was."""
    path = local_path(path)
    if not os.path.isfile(path):
        raise JobError("no file %s" % path)
    if os.path.samefile(path, _library_path()):
        raise JobError("%s is the library itself" % path)
    with base.connect(_library_path()) as live:
        columns = {table: _ordered_columns(live, table) for table in LIBRARY_TABLES}
        _check_library_file(path, columns)
        live.isolation_level = None  # the transaction below is spelled out
        live.execute("PRAGMA trusted_schema=OFF")
        live.execute("ATTACH DATABASE ? AS [source]", (_outside_uri(path),))
        try:
            live.execute("BEGIN IMMEDIATE")
            try:
                for table in reversed(LIBRARY_TABLES):
                    live.execute("DELETE FROM main.[%s]" % table)
                for table in LIBRARY_TABLES:
                    names = ", ".join("[%s]" % c for c in columns[table])
                    live.execute("INSERT INTO main.[%s] (%s) SELECT %s FROM [source].[%s]"
                                 % (table, names, names, table))
                live.execute("COMMIT")
            except BaseException:
                live.execute("ROLLBACK")
                raise
        finally:
            live.execute("DETACH DATABASE [source]")
    return "ok"


@job_verb("lib-export")
def export_library(path):
    """Writes a copy of the library to `path`, consistent even while the program writes it."""
    path = local_path(path)
    if os.path.exists(path) and os.path.samefile(path, _library_path()):
        raise JobError("%s is the library itself" % path)
    _copy_database(_library_path(), path)
    return "ok"


# ---- removable media ----

MEDIA_ROOT = "/media/"
MOUNTS_FILE = "/proc/mounts"


def _mount_points():
    """The mount points of the system in mount order, with the table's octal escapes decoded."""
    try:
        with open(MOUNTS_FILE, encoding="utf-8", errors="surrogateescape") as f:
            lines = f.read().splitlines()
    except OSError:
        return []
    unescape = lambda field: re.sub(r"\\([0-7]{3})", lambda m: chr(int(m.group(1), 8)), field)
    return [unescape(line.split()[1]) for line in lines if len(line.split()) > 1]


def udisk_path():
    """The first medium mounted under /media, else the work directory, else the home folder: always
    an existing folder, so a file dialog opened there shows something."""
    for point in _mount_points():
        if point.startswith(MEDIA_ROOT) and os.path.isdir(point):
            return point
    for folder in (base.work_dir(), os.path.expanduser("~")):
        if os.path.isdir(folder):
            return folder.rstrip("/") or "/"
    return "/"
