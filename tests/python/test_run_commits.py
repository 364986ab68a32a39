"""When the run's records are committed: each record of the strategy through the job file's rollback
journal (kept between calls, its header zeroed at each commit) before the call answers, so a program
killed right after it finds it; the run log's lines to a write-ahead log, which a killed writer keeps
too. What a power cut leaves is test_crash_states.py's."""
import gc
import os
import subprocess
import sys

import pytest

import inodes
from conftest import reimport
from test_strategy import call, first_placement, job, sql, state_of  # noqa: F401 - job is the fixture of the small job

# The child's run: the anchorings of the board, then R1 given to head 1; then the steps of `upto`,
# after which it kills itself with nothing closed, as a crash would.
CHILD = """
import os, signal, sys
import database
upto = sys.argv[1]
database.work_strategy("sync", "demo.pcb")
answer = database.work_strategy("next-action")
while answer["action"] == "affine-panel":
    database.work_strategy("affine-panel-ok")
    answer = database.work_strategy("next-action")
row = answer["1"]
database.work_strategy("set-comp-placing", "", row)
if upto == "next decision":
    database.work_strategy("set-comp-done", "", row)
    database.work_strategy("next-action")
if upto == "log lines":
    for kind in ("CompOK", "CompDone", "Dump"):
        database.loginput_opt(True, "demo.pcb", kind, "R1|R0402|10K", "Head1", "")
os.kill(os.getpid(), signal.SIGKILL)
"""


def killed_child(appdir, upto):
    env = dict(os.environ, PYTHONPATH=str(appdir / "python"))
    done = subprocess.run([sys.executable, "-c", CHILD, upto], env=env, timeout=60)
    assert done.returncode == -9


# "Placing" is on the file before the place motion starts, "Done" before the next decision acts.
@pytest.mark.parametrize("upto, state", [("placing", "Placing"), ("next decision", "Done")])
def test_a_record_is_committed_before_its_call_returns(mods, job, appdir, upto, state):
    killed_child(appdir, upto)
    assert state_of(job, "R1") == state


# The program imports its modules again after a failing call: SQLite keeps the journal's VFS of the
# first import, which must still be there, and the records go on through it, also once another
# connection deleted the journal. (That the folder is synced for the journal made anew then is for
# test_crash_states.py to show: its run imports the modules again before such a journal.)
def test_records_go_on_through_the_kept_journal_after_the_modules_are_imported_and_it_is_deleted(mods, job, workdir):
    call(mods, "sync", "demo.pcb")
    for name in ("base", "database"):
        reimport(name)
    gc.collect()
    database = sys.modules["database"]
    assert sys.modules["base"].kept_journal_vfs() == "davadi-kept-journal"
    answer = database.work_strategy("next-action")
    while answer["action"] == "affine-panel":
        database.work_strategy("affine-panel-ok")
        answer = database.work_strategy("next-action")
    os.remove(str(job) + "-journal")  # as a connection that deletes its journal leaves it
    database.work_strategy("set-comp-done", "", answer["1"])
    assert state_of(job, "R1") == "Done" and os.path.exists(str(job) + "-journal")


def _held_open(identity):
    """Whether a descriptor of this process holds the file of that (device, inode)."""
    for fd in os.listdir("/proc/self/fd"):
        try:
            found = os.stat("/proc/self/fd/" + fd)
        except OSError:
            continue
        if (found.st_dev, found.st_ino) == identity:
            return True
    return False


# The journal the strategy made is held open: once another connection deleted it, its inode number
# is given to no file made anew under its name, so a journal there is never taken for it. It is let
# go when another takes its place, and as soon as its job is removed.
def test_the_kept_journal_is_held_until_it_is_deleted_or_its_job_removed(mods, job, workdir):
    journal = str(job) + "-journal"
    call(mods, "sync", "demo.pcb")
    first = mods.base._identity(journal)
    os.remove(journal)  # as another connection's commit
    assert not inodes.make_under(journal, first[1], lambda path: open(path, "w").close())
    call(mods, "next-action"), call(mods, "affine-panel-ok")  # a record through the journal found there
    second = mods.base._identity(journal)
    assert not _held_open(first) and _held_open(second)
    assert mods.file.file_opt("remove", "demo.pcb") == "ok"
    assert not _held_open(second)


def _kept_connection(mods, path):
    found = [entry[0] for key, entry in mods.base._kept().items() if key[0] == str(path)]
    assert len(found) == 1
    return found[0]


# The commit is the journal's header zeroed, not an unlink: the journal stays beside the job.
def test_each_record_ends_its_transaction_and_leaves_the_journal_kept_and_zeroed(mods, job, workdir):
    call(mods, "sync", "demo.pcb")
    row = first_placement(mods)["1"]
    for verb, state in (("set-comp-placing", "Placing"), ("set-comp-done", "Done")):
        call(mods, verb, "", row)
        assert not _kept_connection(mods, job).in_transaction
        assert not mods.file._journal_holds_transaction(str(job))
        assert state_of(job, "R1") == state
    assert sorted(p.name for p in workdir.iterdir() if p.name.startswith("demo.pcb")) == \
        ["demo.pcb", "demo.pcb-journal"]


def _change_counter(path):
    """The file change counter of a database's header, which each committed write raises."""
    with open(path, "rb") as source:
        source.seek(24)
        return int.from_bytes(source.read(4), "big")


# A decision that records nothing commits nothing: no journal, no sync.
def test_only_the_calls_that_record_something_write_the_job_file(mods, job):
    call(mods, "sync", "demo.pcb")

    def writes(verb, *args):
        before = _change_counter(job)
        answer = call(mods, verb, *args)
        return _change_counter(job) - before, answer

    count, answer = writes("next-action")
    while answer["action"] == "affine-panel":
        call(mods, "affine-panel-ok")
        count, answer = writes("next-action")
    assert (answer["action"], count) == ("assemble", 0)  # the rows it hands out are no record
    count, given = writes("next-action")
    assert count == 1  # the rows handed out before were not confirmed: a failed attempt each
    rows = [given[k] for k in ("1", "2") if k in given]
    assert given["action"] == "assemble" and rows
    for row in rows:
        assert [writes(verb, "", row)[0] for verb in ("set-comp-placing", "set-comp-done")] == [1, 1]
    count, answer = writes("next-action")  # panel 1 is done
    assert (answer["action"], count) == ("affine-panel", 1)  # the panel and the anchoring it awaits


def test_log_lines_are_committed_before_the_call_returns(mods, job, appdir):
    killed_child(appdir, "log lines")
    with mods.base.app_db("log.db", readonly=True) as reader:  # as the log's readers open it
        assert mods.logshow.type_counts(reader, "demo.pcb", "") == {"CompDone": 1, "CompOK": 1, "Dump": 1}
    assert mods.database.loginput_opt(True, "demo.pcb", "Run", "Key", "", "") == "ok"
    assert sql(appdir / "log.db", "SELECT count(*) FROM log") == [(4,)]

