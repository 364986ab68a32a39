"""The job verbs of file_opt, the job-file check of an import, the working copy's state across
re-imports and restarts, the kept MD5 of the production run, and saves that survive a kill."""
import ctypes
import errno
import json
import os
import pathlib
import random
import shutil
import signal
import sqlite3
import subprocess
import sys
import threading
import time
import types

import pytest

from conftest import make_db, reimport

SEED = pathlib.Path(__file__).resolve().parents[2] / "install" / "sql" / "seed" / "workfile.sql"


def make_job(path, extra=""):
    make_db(path, SEED.read_text() + extra)


def listing(folder):
    return sorted(n for n in os.listdir(folder) if not n.startswith(".") and os.path.isfile(os.path.join(folder, n)))


def rows(path, sql, *params):
    con = sqlite3.connect(str(path))
    try:
        with con:
            return con.execute(sql, params).fetchall()
    finally:
        con.close()


@pytest.fixture
def jobs(mods, appdir, workdir, tmp_path):
    """The template in the install directory, "board.top.pcb" and "other.pcb" in the work directory,
    a job file and a plain file on a stand-in memory stick whose folder name has a blank."""
    make_job(appdir / "workfile.temp")
    make_job(workdir / "board.top.pcb")
    make_job(workdir / "other.pcb")
    media = tmp_path / "media" / "u 盘"
    media.mkdir(parents=True)
    make_job(media / "贴片 1.PCB")
    (media / "notes.txt").write_text("not a job")
    mods.media = media
    return mods


def opt(jobs, *args):
    return jobs.file.file_opt(*args)


@pytest.mark.parametrize("args, answer, after", [
    (("new", "fresh.pcb"), "ok", ["board.top.pcb", "fresh.pcb", "other.pcb"]),
    (("new", "other.pcb"), "error", ["board.top.pcb", "other.pcb"]),
    (("new", "fresh.PCB"), "error", ["board.top.pcb", "other.pcb"]),
    (("new", "fresh"), "error", ["board.top.pcb", "other.pcb"]),
    (("new", "fresh.pcb "), "error", ["board.top.pcb", "other.pcb"]),
    (("new", "fresh.pcb\u3000"), "error", ["board.top.pcb", "other.pcb"]),
    (("rename", "board.top.pcb", "board\u00a0"), "error", ["board.top.pcb", "other.pcb"]),
    (("copy", "board.top.pcb"), "ok", ["board.top.pcb", "board.top_copy.pcb", "other.pcb"]),
    (("copy", "missing.pcb"), "error", ["board.top.pcb", "other.pcb"]),
    (("remove", "board.top.pcb"), "ok", ["other.pcb"]),
    (("remove", "missing.pcb"), "error", ["board.top.pcb", "other.pcb"]),
    (("rename", "board.top.pcb", "board.bottom"), "ok", ["board.bottom.pcb", "other.pcb"]),
    (("rename", "board.top.pcb", "other"), "error", ["board.top.pcb", "other.pcb"]),
    (("import", "{media}/贴片 1.PCB", "贴片 1.PCB"), "ok", ["board.top.pcb", "other.pcb", "贴片 1.PCB"]),
    (("import", "{media}/贴片 1.PCB", "other.pcb"), "error", ["board.top.pcb", "other.pcb"]),
    (("import", "{media}/notes.txt", "notes.pcb"), "error", ["board.top.pcb", "other.pcb"]),
    (("export", "other.pcb", "{media}/out.pcb"), "ok", ["board.top.pcb", "other.pcb"]),
    (("export", "other.pcb", "{media}/贴片 1.PCB"), "error", ["board.top.pcb", "other.pcb"]),
])
def test_job_verbs(jobs, workdir, args, answer, after):
    before_media = listing(jobs.media)
    args = [a.format(media=jobs.media) for a in args]
    result = opt(jobs, *args)
    assert result == "ok" if answer == "ok" else result.startswith("error"), result
    assert listing(workdir) == after
    if args[0] == "export" and answer == "ok":
        assert listing(jobs.media) == sorted(before_media + ["out.pcb"])
        assert rows(jobs.media / "out.pcb", "PRAGMA integrity_check") == [("ok",)]
    else:
        assert listing(jobs.media) == before_media
    assert not [n for n in os.listdir(workdir) if n.endswith(".tmp")]


def test_copies_take_the_next_free_name(jobs, workdir):
    for _ in range(3):
        assert opt(jobs, "copy", "other.pcb") == "ok"
    assert listing(workdir) == ["board.top.pcb", "other.pcb", "other_copy.pcb", "other_copy2.pcb",
                                "other_copy3.pcb"]


def test_a_new_job_is_the_template(jobs, workdir):
    assert opt(jobs, "new", "板 1.pcb") == "ok"
    assert rows(workdir / "板 1.pcb", "SELECT COUNT(*) FROM [PCB]") == \
        rows(jobs.base.app_dir() + "workfile.temp", "SELECT COUNT(*) FROM [PCB]")


BAD_NAMES = ["a/b", "../x", "..", "", "a\\b", "a\x07b", "a\x00b", "x" * 296 + ".pcb", " a", "\u3000a"]


@pytest.mark.parametrize("bad", BAD_NAMES, ids=["slash", "up", "dots", "empty", "backslash", "control",
                                                "nul", "300-bytes", "leading blank", "leading ideographic space"])
def test_every_verb_refuses_a_bad_name(jobs, workdir, tmp_path, bad):
    def tree():
        return sorted(str(p.relative_to(tmp_path)) for p in tmp_path.rglob("*") if "log" not in p.parts)
    before = tree()
    calls = [("new", bad), ("new", bad + ".pcb"), ("import", str(jobs.media / "贴片 1.PCB"), bad),
             ("copy", bad), ("remove", bad), ("rename", bad, "x"), ("rename", "other.pcb", bad),
             ("export", bad, str(jobs.media / "out.pcb"))]
    for call in calls:
        result = opt(jobs, *call)
        assert result != "ok" and result.startswith("error"), (call, result)
    assert tree() == before


IMPORT_CASES = {
    "not SQLite": lambda path: path.write_bytes(b"PK\x03\x04 this is a zip, not a job"),
    "no job tables": lambda path: make_db(path, "CREATE TABLE [Other] ([A]);"),
    "a foreign trigger": lambda path: make_job(
        path, "CREATE TRIGGER [evil] AFTER INSERT ON [Component] BEGIN DELETE FROM [PCB]; END;"),
    "a changed template trigger": lambda path: make_job(
        path, "DROP TRIGGER [PanelList_delete]; CREATE TRIGGER [PanelList_delete] INSTEAD OF DELETE ON "
              "[PanelList] BEGIN DELETE FROM [PCB]; END;"),
    "a foreign view": lambda path: make_job(path, "CREATE VIEW [V] AS SELECT 1;"),
    "a missing column": lambda path: make_job(path, "ALTER TABLE [Component] DROP COLUMN [Status];"),
    "a missing fixed row": lambda path: make_job(path, "DELETE FROM [PCB] WHERE [Name] = 'Thickness';"),
    "a missing panel offset": lambda path: make_job(
        path, "DELETE FROM [PCB] WHERE [Name] = 'PanelOffset' AND [Value] = 'LeftBottom';"),
    "damaged": lambda path: (make_job(path), _damage(path)),
    # "_" of LIKE 'sqlite_%' matches any character and LIKE ignores case: only SQLite's own names pass.
    "a trigger named like SQLite's own": lambda path: make_job(
        path, "CREATE TRIGGER [sqliteXevil] AFTER INSERT ON [OriginalList] BEGIN DELETE FROM [PCB]; END;"),
    "a view named like SQLite's own": lambda path: make_job(path, "CREATE VIEW [SQLITE5] AS SELECT 1;"),
    "a CHECK constraint": lambda path: make_job(path, _manual_list("Layer TEXT, CHECK (Layer <> 'B')")),
    "a generated column": lambda path: make_job(path, _manual_list("Layer TEXT AS ('T')")),
    "a table without rowid": lambda path: make_job(
        path, _manual_list("Layer TEXT, PRIMARY KEY (Designator)", " WITHOUT ROWID")),
    "a column of another type": lambda path: make_job(path, _manual_list("Layer BLOB")),
    "text that is not UTF-8": lambda path: make_job(
        path, "UPDATE [PCB] SET [Type] = CAST(x'41ff42' AS TEXT) WHERE [Name] = 'Thickness';"),
    "a FIFO": lambda path: os.mkfifo(path),
    # components placed at no number: the program would not guess where they go
    "a component X 'abc'": lambda path: make_job(path, _component("'abc'", "1", "0")),
    "a component X ''": lambda path: make_job(path, _component("''", "1", "0")),
    "a component X 'nan'": lambda path: make_job(path, _component("'nan'", "1", "0")),
    "a component X 'inf'": lambda path: make_job(path, _component("'inf'", "1", "0")),
    "a component X infinite as a real": lambda path: make_job(path, _component("9e999", "1", "0")),
    "a component Y NULL": lambda path: make_job(path, _component("1", "NULL", "0")),
    "a component rotation '1_0'": lambda path: make_job(path, _component("1", "1", "'1_0'")),
    "a component rotation 'nan'": lambda path: make_job(path, _component("1", "1", "'nan'")),
    "a component rotation 'abc'": lambda path: make_job(path, _component("1", "1", "'abc'")),
    "a component rotation 'inf'": lambda path: make_job(path, _component("1", "1", "'inf'")),
    "a component X in other digits": lambda path: make_job(path, _component("'١٢'", "1", "0")),
    # the run reads a row of a material or panel that is not skipped, whatever its own neighbours
    "a component of a material not skipped": lambda path: make_job(
        path, _component("''", "1", "0", materiel="10K") + _MATERIAL_SKIPPED.replace("10K", "1K")),
    "a component of a panel not skipped": lambda path: make_job(
        path, _component("''", "1", "0", panel="3") + _PANEL_SKIPPED),
}

_MATERIAL_SKIPPED = "INSERT INTO [Materiel] ([Name], [Footprint], [Skip]) VALUES ('10K', 'R0603', 'True');"
_PANEL_SKIPPED = "INSERT INTO [PCB] ([Name], [Value], [Skip]) VALUES ('PanelUnit', '2', 'True');"


def _component(x, y, rotation, skip="False", materiel="", panel="1"):
    return ("INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Materiel], [Footprint], [Skip], [Panel])"
            " VALUES ('R1', 1, 2, 3, '', '', 'False', '1'), ('R2', %s, %s, %s, '%s', 'R0603', '%s', '%s');"
            % (x, y, rotation, materiel, skip, panel))


# What the program reads as a number is taken: numbers stored as such or as text, blanks around them,
# a blank rotation as 0 degrees. Rows the run leaves out are not read: the operator mends them here.
@pytest.mark.parametrize("extra", [
    _component("1", "2.5", "-90"), _component("'12.5'", "' 7 '", "'1e1'"), _component("'.5'", "'-3.'", "'+4'"),
    _component("1", "2", "''"), _component("1", "2", "NULL"), _component("1", "2", "' '"),
    _component("''", "'abc'", "'nan'", skip="True"),
    _component("''", "NULL", "'abc'", materiel="10K") + _MATERIAL_SKIPPED,
    _component("'inf'", "1", "0", panel="2") + _PANEL_SKIPPED,
], ids=["numbers", "texts of numbers", "texts of numbers with signs and points", "rotation ''", "rotation NULL",
        "rotation blank", "a skipped row", "a row of a skipped material", "a row of a skipped panel"])
def test_a_job_placed_at_numbers_is_imported(jobs, workdir, extra):
    path = jobs.media / "in.pcb"
    make_job(path, extra)
    assert opt(jobs, "import", str(path), "in.pcb") == "ok"
    assert listing(workdir) == ["board.top.pcb", "in.pcb", "other.pcb"]


def test_an_import_refused_for_its_components_names_them(jobs, workdir):
    path = jobs.media / "in.pcb"
    rows = ", ".join("('C%d', 'abc', 1, 0)" % n for n in range(7))
    make_job(path, "INSERT INTO [Component] ([Designator], [X], [Y], [Rotation]) VALUES ('R1', 1, '', 'nan'), %s;"
             % rows)
    answer = opt(jobs, "import", str(path), "in.pcb")
    assert answer == "error: components placed at no number: R1 (Y, Rotation), C0 (X), C1 (X), C2 (X), C3 (X)" \
                     " and 3 more"
    assert listing(workdir) == ["board.top.pcb", "other.pcb"]


# Each name as base.shown_name shows it: a designator of a million characters, or one holding a
# terminal's escape sequence or a line break, neither swells nor breaks the answer and its log line.
def test_an_import_refused_for_its_components_shows_each_name_cut_and_escaped(jobs, workdir):
    path = jobs.media / "in.pcb"
    make_job(path, "INSERT INTO [Component] ([Designator], [X], [Y], [Rotation]) VALUES "
             "(char(27) || '[2J' || printf('%.1000000c', 'D'), 'abc', 1, 0), ('R1' || char(10) || 'R2', 1, '', 0);")
    assert opt(jobs, "import", str(path), "in.pcb") \
        == "error: components placed at no number: \\u001b[2J" + "D" * 30 + "… (X), R1\\nR2 (Y)"


# A schema object the template lacks is refused naming it as base.shown_name shows a name: a table
# name of a million characters does not swell the answer, and an index name holding a terminal's escape
# sequence, a line break or a control of the text's direction neither forges a line of the log nor
# turns the text after it.
@pytest.mark.parametrize("extra, named", [
    ("CREATE TABLE [%s] (a);" % ("T" * 1000000), "unknown table " + "T" * 39 + "…"),
    ("CREATE INDEX [ix\x1b[2J\n00:00 forged\u202e] ON [Component] ([X]);",
     "unknown index ix\\u001b[2J\\n00:00 forged\\u202e"),
    ("CREATE VIEW [v\u2067\u200f] AS SELECT 1;", "unknown view v\\u2067\\u200f"),
], ids=["a table of a million characters", "an index with an escape and a line break", "a view turning the text"])
def test_an_import_names_an_unknown_schema_object_cut_and_escaped(jobs, workdir, monkeypatch, extra, named):
    path = jobs.media / "in.pcb"
    make_job(path, extra)
    lines = []
    monkeypatch.setattr(jobs.base, "log", lines.append)
    answer = opt(jobs, "import", str(path), "in.pcb")
    assert answer == "error: not a job file: " + named
    assert lines == ["file_opt import: not a job file: " + named]
    assert listing(workdir) == ["board.top.pcb", "other.pcb"]


def _manual_list(last, options=""):
    """The template's ManualList made again, its last column and the table's options changed."""
    return ("DROP TABLE [ManualList]; CREATE TABLE [ManualList] (Designator TEXT, Comment TEXT, Footprint TEXT, "
            "FeederType TEXT, [Mid X] NUMERIC, [Mid Y] NUMERIC, Rotation NUMERIC, %s)%s;" % (last, options))


def _damage(path):
    data = bytearray(path.read_bytes())
    data[4096:4096 + 12] = b"\x0d" + b"\xff" * 11  # the head of the first table's page
    path.write_bytes(bytes(data))


def bounded(call, path, seconds=20):
    """call() in a thread; a FIFO at `path` that blocks it past `seconds` is then opened from the
    other end, so the test fails instead of hanging."""
    answer = []
    worker = threading.Thread(target=lambda: answer.append(call()), daemon=True)
    worker.start()
    worker.join(seconds)
    blocked = worker.is_alive()
    if blocked:
        os.close(os.open(path, os.O_RDWR))
        worker.join(seconds)
    assert not blocked, "blocked on %s" % path
    return answer[0]


@pytest.mark.parametrize("case", sorted(IMPORT_CASES))
def test_only_a_job_file_is_imported(jobs, workdir, case):
    path = jobs.media / "in.pcb"
    IMPORT_CASES[case](path)
    result = bounded(lambda: opt(jobs, "import", str(path), "in.pcb"), path)
    assert result.startswith("error"), result
    assert listing(workdir) == ["board.top.pcb", "other.pcb"]
    assert not [n for n in os.listdir(workdir) if n.startswith(".")]


def test_an_imported_job_in_wal_mode_leaves_no_wal_files(jobs, workdir):
    source = jobs.media / "wal.pcb"
    make_job(source, "PRAGMA journal_mode=WAL;")
    assert rows(source, "PRAGMA journal_mode") == [("wal",)]
    before = sorted(os.listdir(jobs.media))
    assert opt(jobs, "import", str(source), "wal.pcb") == "ok"
    assert rows(workdir / "wal.pcb", "PRAGMA journal_mode") == [("delete",)]
    assert sorted(os.listdir(workdir)) == ["board.top.pcb", "other.pcb", "wal.pcb"]
    assert sorted(os.listdir(jobs.media)) == before


@pytest.mark.parametrize("entry", ["job import", "coordinate import", "system update"])
@pytest.mark.parametrize("kind", ["FIFO", "device"])
def test_a_file_that_is_not_regular_is_refused_at_once(jobs, tmp_path, entry, kind):
    path = tmp_path / "chosen"
    if kind == "FIFO":
        os.mkfifo(path)
    else:
        path = pathlib.Path("/dev/zero")
    calls = {"job import": lambda: opt(jobs, "import", str(path), "chosen.pcb"),
             "coordinate import": lambda: jobs.database.import_csv("other.pcb", str(path)),
             "system update": lambda: opt(jobs, "system-update", str(path))}
    answer = bounded(calls[entry], path)
    assert answer.startswith("error") and "not a regular file" in answer, answer


def test_an_older_job_file_without_the_run_state_tables_is_imported(jobs, workdir, monkeypatch):
    template = pathlib.Path(jobs.base.app_dir()) / "workfile.temp"
    template.unlink()
    make_job(template, "CREATE TABLE [RunState] ([Key] TEXT, [Value] TEXT);")
    assert opt(jobs, "import", str(jobs.media / "贴片 1.PCB"), "old.pcb").startswith("error")
    monkeypatch.setattr(jobs.file, "RUN_STATE_TABLES", frozenset({"RunState"}))
    assert opt(jobs, "import", str(jobs.media / "贴片 1.PCB"), "old.pcb") == "ok"


# ---- the working copy ----

def state(workdir):
    return json.loads((workdir / ".edit" / "state.json").read_text())


def restart(workdir):
    path = workdir / ".edit" / "state.json"
    value = json.loads(path.read_text())
    value["run"]["pid"] += 1
    path.write_text(json.dumps(value))


def test_the_state_names_the_job_and_this_run(jobs, workdir):
    jobs.file.edit_backup("backup", "other.pcb")
    kept = state(workdir)
    assert kept["source"] == "other.pcb" and kept["run"]["pid"] == os.getpid()
    assert kept["run"] == jobs.file.run_stamp()


@pytest.mark.parametrize("between, answer", [
    ("nothing", "backed-up"),
    ("reimport", "backed-up"),
    ("restart", "copy"),
    ("job file changed", "copy"),
    ("copy removed", "copy"),
])
def test_backed_up_only_for_the_open_copy_of_this_run(jobs, workdir, between, answer):
    copy = jobs.file.edit_backup("backup", "other.pcb")
    rows(copy, "UPDATE [PCB] SET [Value] = 9 WHERE [Name] = 'Thickness'")
    module = jobs.file
    if between == "reimport":
        module = reimport("file")
    elif between == "restart":
        restart(workdir)
    elif between == "job file changed":  # as a production run writing its run state
        con = sqlite3.connect(str(workdir / "other.pcb"))
        with con:
            con.execute("UPDATE [Component] SET [Status] = 'done'")
            con.execute("INSERT INTO [Component] ([Designator]) VALUES ('R9')")
        con.close()
    elif between == "copy removed":
        os.remove(copy)
    result = module.edit_backup("backup", "other.pcb")
    if answer == "backed-up":
        assert result == "backed-up"
        assert rows(copy, "SELECT [Value] FROM [PCB] WHERE [Name] = 'Thickness'") == [(9,)]
    else:
        assert result == copy
        assert module.edit_backup("chk-modify") == "false"
        assert rows(copy, "SELECT COUNT(*) FROM [Component]") == rows(workdir / "other.pcb",
                                                                       "SELECT COUNT(*) FROM [Component]")


def test_a_fresh_copy_is_a_new_file_beside_the_open_one(jobs, workdir):
    copy = jobs.file.edit_backup("backup", "other.pcb")
    held = sqlite3.connect(copy)
    held.execute("UPDATE [PCB] SET [Value] = 7 WHERE [Name] = 'Thickness'")
    held.commit()
    inode = os.stat(copy).st_ino
    restart(workdir)
    assert jobs.file.edit_backup("backup", "other.pcb") == copy
    assert os.stat(copy).st_ino != inode
    # the connection on the earlier copy still reads a sound database of its own
    assert held.execute("PRAGMA integrity_check").fetchall() == [("ok",)]
    assert held.execute("SELECT [Value] FROM [PCB] WHERE [Name] = 'Thickness'").fetchall() == [(7,)]
    held.close()


@pytest.mark.parametrize("verb", [("remove", "other.pcb"), ("rename", "other.pcb", "moved")])
def test_remove_and_rename_take_the_kept_journal_along(jobs, workdir, verb):
    journal_kept(workdir / "other.pcb")
    assert opt(jobs, *verb) == "ok"
    assert [name for name in os.listdir(workdir) if name.startswith("other.pcb")] == []
    if verb[0] == "rename":
        assert rows(workdir / "moved.pcb", "PRAGMA integrity_check") == [("ok",)]


def test_the_copy_of_another_job_replaces_the_previous_copy(jobs, workdir):
    first = jobs.file.edit_backup("backup", "other.pcb")
    second = jobs.file.edit_backup("backup", "board.top.pcb")
    assert not os.path.exists(first) and os.path.isfile(second)
    assert sorted(os.listdir(workdir / ".edit")) == ["board.top.pcb", "state.json"]


@pytest.mark.parametrize("verb", [("remove", "other.pcb"), ("rename", "other.pcb", "moved")])
def test_remove_and_rename_drop_the_working_copy(jobs, workdir, verb):
    copy = jobs.file.edit_backup("backup", "other.pcb")
    assert jobs.file.work_md5("save", "other.pcb") == "ok"
    assert opt(jobs, *verb) == "ok"
    assert not os.path.exists(copy)
    assert not (workdir / ".edit" / "state.json").exists()
    assert "other.pcb" not in json.loads((workdir / ".edit" / "work_md5.json").read_text())
    assert jobs.file.edit_backup("chk-modify") == "false"
    with pytest.raises(LookupError):
        jobs.file.edit_copy("other.pcb")


def test_a_saved_copy_is_backed_up_again_and_unchanged(jobs, workdir):
    copy = jobs.file.edit_backup("backup", "other.pcb")
    rows(copy, "INSERT INTO [Component] ([Designator]) VALUES ('C7')")
    assert jobs.file.edit_backup("chk-modify") == "true"
    assert jobs.file.edit_backup("save") == "ok"
    assert jobs.file.edit_backup("chk-modify") == "false"
    assert reimport("file").edit_backup("backup", "other.pcb") == "backed-up"


def run_wrote_into(job):
    """What a production run leaves in its job file: its state tables changed."""
    rows(job, "UPDATE [RunJob] SET [Value] = '0' WHERE [Name] = 'Pass'")
    rows(job, "DELETE FROM [RunComp]")


@pytest.mark.parametrize("stamp, job_changed, modified, saved", [
    ("this run", False, "true", "ok"),
    ("this run", True, "true", "changed"),
    ("an earlier run", False, "true", "ok"),
    ("an earlier run", True, "false", "changed"),
])
def test_a_copy_is_saved_only_over_the_job_file_it_was_taken_from(jobs, workdir, stamp, job_changed, modified, saved):
    job = workdir / "other.pcb"
    rows(job, "UPDATE [RunJob] SET [Value] = '1' WHERE [Name] = 'Pass'")
    rows(job, "INSERT INTO [RunComp] ([CompRowid], [Designator]) VALUES (1, 'R1')")
    copy = jobs.file.edit_backup("backup", "other.pcb")
    rows(copy, "UPDATE [PCB] SET [Value] = 9 WHERE [Name] = 'Thickness'")
    if stamp == "an earlier run":
        restart(workdir)
    if job_changed:
        run_wrote_into(job)
    kept = rows(job, "SELECT * FROM [RunJob] UNION ALL SELECT [Designator], [State] FROM [RunComp]")
    assert jobs.file.edit_backup("chk-modify") == modified
    assert jobs.file.edit_backup("save") == saved
    thickness = rows(job, "SELECT [Value] FROM [PCB] WHERE [Name] = 'Thickness'")
    if saved == "ok":
        assert thickness == [(9,)]
    else:  # the run's state is kept, the copy's change is not written
        assert thickness != [(9,)]
        assert rows(job, "SELECT * FROM [RunJob] UNION ALL SELECT [Designator], [State] FROM [RunComp]") == kept


HOT = """
import os, signal, sqlite3, sys
con = sqlite3.connect(sys.argv[1], isolation_level=None)
con.execute("PRAGMA cache_size=1")  # the changed pages reach the file before the commit
con.execute("BEGIN")
con.execute("UPDATE [Component] SET [Status] = 'half written ' || hex(randomblob(16))")  # pages split
os.kill(os.getpid(), signal.SIGKILL)
"""


HOT_ROWS = 2000


def make_hot_job(job):
    """A job whose components fill enough pages for a writer to spill them before its commit."""
    make_job(job, "INSERT INTO [Component] ([Designator], [Status]) "
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %d) "
             "SELECT 'R' || i || hex(randomblob(100)), 'whole' FROM n;" % HOT_ROWS)


def kill_writer_midway(job):
    """A writer killed in the middle of a transaction: the job file holds half of it and the
    journal beside it what is needed to roll it back."""
    child = subprocess.run([sys.executable, "-c", HOT, str(job)], timeout=60)
    assert child.returncode == -signal.SIGKILL
    assert os.path.getsize(str(job) + "-journal") > 0


def leave_hot_journal(job):
    make_hot_job(job)
    kill_writer_midway(job)


@pytest.mark.parametrize("verb", ["backup", "copy", "export"])
def test_a_job_left_mid_transaction_is_rolled_back_first(jobs, workdir, verb):
    job = workdir / "hot.pcb"
    leave_hot_journal(job)
    if verb == "backup":
        result = jobs.file.edit_backup("backup", "hot.pcb")
    elif verb == "copy":
        assert opt(jobs, "copy", "hot.pcb") == "ok"
        result = workdir / "hot_copy.pcb"
    else:
        assert opt(jobs, "export", "hot.pcb", str(jobs.media / "out.pcb")) == "ok"
        result = jobs.media / "out.pcb"
    assert not os.path.exists(str(job) + "-journal")
    for path in (job, result):
        assert rows(path, "SELECT DISTINCT [Status] FROM [Component]") == [("whole",)]


def set_pass(job, value):
    rows(job, "UPDATE [RunJob] SET [Value] = ? WHERE [Name] = 'Pass'", value)


def changed_and_back(job):
    """A run's writes that leave the content as it was (a value set and set back)."""
    kept = rows(job, "SELECT [Value] FROM [RunJob] WHERE [Name] = 'Pass'")[0][0]
    set_pass(job, "changed")
    set_pass(job, kept)


def changed_keeping_size_and_time(job):
    """A run's write that leaves the file's size and time as they were (a write within the clock's
    tick): only SQLite's change counter in the header tells it."""
    before = os.stat(job)
    set_pass(job, "2" if rows(job, "SELECT [Value] FROM [RunJob] WHERE [Name] = 'Pass'") == [("1",)] else "1")
    os.utime(job, ns=(before.st_atime_ns, before.st_mtime_ns))


def stamp_dropped(job):
    """The state as an earlier version of the program kept it, with no stamp of the job file."""
    path = job.parent / ".edit" / "state.json"
    value = json.loads(path.read_text())
    del value["source_stamp"]
    path.write_text(json.dumps(value))


def held_in_wal(job):
    """A job file in WAL mode whose last write is still in the "-wal" file, not in the job file."""
    con = sqlite3.connect(str(job))
    con.execute("PRAGMA journal_mode=WAL")
    con.execute("PRAGMA wal_autocheckpoint=0")
    with con:
        con.execute("DELETE FROM [RunComp]")
    return con


def journal_kept(job):
    """What the run strategy leaves beside the job file between its calls: a journal whose header its
    last commit zeroed (the pages after it are an old transaction's)."""
    pathlib.Path(str(job) + "-journal").write_bytes(b"\0" * 28 + b"\x01" * 4068)


CHANGES = {
    "nothing": lambda job: None,
    "nothing, a journal kept beside": journal_kept,
    "same rows written": lambda job: rows(job, "UPDATE [Component] SET [Status] = [Status]"),
    "state without a stamp": stamp_dropped,
    "changed and back": changed_and_back,
    "killed writer rolled back": kill_writer_midway,
    "changed, size and time kept": changed_keeping_size_and_time,
    "changed only in the -wal file": held_in_wal,
    "WAL job changed, size and time kept": changed_keeping_size_and_time,
    "emptied": lambda job: job.write_bytes(b""),  # an empty database: no header to read
    "no database": lambda job: job.write_bytes(b"not a job file"),
}


# `digests` counts the reads of the job file's content: the stale-copy check reads it only when its
# stamp moved (a save reads it once more after writing it).
@pytest.mark.parametrize("change, verb, answer, digests", [
    ("nothing", "backup", "backed-up", 0),
    ("nothing", "save", "ok", 1),
    ("nothing, a journal kept beside", "backup", "backed-up", 0),
    ("same rows written", "backup", "backed-up", 0),  # SQLite leaves the file as it is
    ("state without a stamp", "backup", "backed-up", 1),
    ("changed and back", "backup", "backed-up", 1),
    ("changed and back", "save", "ok", 2),
    ("killed writer rolled back", "backup", "backed-up", 1),
    ("killed writer rolled back", "save", "ok", 2),
    ("changed, size and time kept", "backup", "copy", 1),
    ("changed, size and time kept", "save", "changed", 1),
    ("changed only in the -wal file", "save", "changed", 1),
    ("WAL job changed, size and time kept", "save", "changed", 1),  # the counter stays in WAL mode
    ("emptied", "save", "changed", 1),
    ("no database", "save", sqlite3.DatabaseError, 1),
])
def test_the_job_file_is_read_only_when_its_stamp_moved(jobs, workdir, monkeypatch, change, verb, answer, digests):
    job = workdir / "hot.pcb"
    make_hot_job(job)
    rows(job, "INSERT INTO [RunComp] ([CompRowid], [Designator]) VALUES (1, 'R1')")
    if change.startswith("WAL job"):
        rows(job, "PRAGMA journal_mode=WAL")
    copy = jobs.file.edit_backup("backup", "hot.pcb")
    rows(copy, "UPDATE [PCB] SET [Value] = 9 WHERE [Name] = 'Thickness'")
    taken = state(workdir)["source_stamp"]
    assert taken == jobs.file.content_stamp(str(job))
    held = CHANGES[change](job)
    read = []
    digest = jobs.file.content_digest
    monkeypatch.setattr(jobs.file, "content_digest", lambda path: read.append(os.path.abspath(path)) or digest(path))
    if isinstance(answer, type):
        with pytest.raises(answer):
            jobs.file.edit_backup(verb, "hot.pcb")
    else:
        assert jobs.file.edit_backup(verb, "hot.pcb") == (copy if answer == "copy" else answer)
    if isinstance(held, sqlite3.Connection):
        held.close()
    assert read.count(str(job)) == digests
    stamp = jobs.file.content_stamp(str(job))
    if answer in ("backed-up", "ok"):  # the job file's stamp as it is now is kept
        assert state(workdir)["source_stamp"] == stamp
    if change == "changed and back":
        assert stamp[4] != taken[4]
    if change == "changed, size and time kept":
        assert stamp[:4] == taken[:4] and stamp[4] == taken[4] + 1


def test_a_rename_killed_midway_leaves_one_name(jobs, workdir, monkeypatch):
    def killed(*args, **kwargs):
        raise KeyboardInterrupt("killed")
    monkeypatch.setattr(os, "remove", killed)
    monkeypatch.setattr(os, "unlink", killed)
    try:
        opt(jobs, "rename", "other.pcb", "moved")
    except KeyboardInterrupt:
        pass
    monkeypatch.undo()
    names = listing(workdir)
    assert names in (["board.top.pcb", "moved.pcb"], ["board.top.pcb", "other.pcb"]), names


@pytest.mark.parametrize("error, target, raised", [
    (errno.EINVAL, None, None),  # a file system that cannot refuse in the rename (vfat, an old kernel)
    (errno.EINVAL, b"there", FileExistsError),
    (errno.ENOSYS, None, None),
    (errno.EACCES, None, PermissionError),  # a real failure is not retried another way
])
def test_the_rename_that_refuses_an_existing_target_without_renameat2(jobs, workdir, monkeypatch, error, target,
                                                                      raised):
    calls = []
    def renameat2(*args):
        calls.append(args)
        ctypes.set_errno(error)
        return -1
    monkeypatch.setattr(jobs.file, "_libc", types.SimpleNamespace(renameat2=renameat2))
    source, moved = workdir / "other.pcb", workdir / "moved.pcb"
    if target is not None:
        moved.write_bytes(target)
    before = source.read_bytes()
    if raised is None:
        jobs.file._rename_new(str(source), str(moved))
        assert moved.read_bytes() == before and not source.exists()
    else:
        with pytest.raises(raised):
            jobs.file._rename_new(str(source), str(moved))
        assert source.read_bytes() == before
        assert (moved.read_bytes() if moved.exists() else None) == target
    assert len(calls) == 1


def killed_at(k, jobs, *args):
    """Runs file_opt(*args) in a forked child that kills itself at its k-th call that opens, moves,
    removes or syncs a file or opens a database; its answer, or None when it was killed."""
    answer, out = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            left = [k]
            def counted(func):
                def call(*a, **kw):
                    left[0] -= 1
                    if left[0] == 0:
                        os.kill(os.getpid(), signal.SIGKILL)
                    return func(*a, **kw)
                return call
            for name in ("open", "rename", "replace", "remove", "unlink", "fsync"):
                setattr(os, name, counted(getattr(os, name)))
            sqlite3.connect = counted(sqlite3.connect)
            jobs.file._libc.renameat2 = counted(jobs.file._libc.renameat2)
            os.write(out, jobs.file.file_opt(*args).encode())
        finally:
            os._exit(0)
    os.close(out)
    deadline = time.monotonic() + 60
    done, status = os.waitpid(pid, os.WNOHANG)
    while not done:
        if time.monotonic() > deadline:
            os.kill(pid, signal.SIGKILL)
        time.sleep(0.002)
        done, status = os.waitpid(pid, os.WNOHANG)
    with os.fdopen(answer, "rb") as f:
        text = f.read().decode()
    assert time.monotonic() <= deadline, "the child hung"
    if os.WIFSIGNALED(status) and os.WTERMSIG(status) == signal.SIGKILL:
        return None
    assert text, "the child failed"
    return text


SIDECARS = ("-journal", "-wal", "-shm")


def whole(path):
    """Whether `path` is a sound job file holding what the killed writer had committed."""
    return rows(path, "PRAGMA integrity_check") == [("ok",)] and \
        rows(path, "SELECT [Status], COUNT(*) FROM [Component] GROUP BY 1") == [("whole", HOT_ROWS)]


def clear(*paths):
    for path in paths:
        for suffix in ("",) + SIDECARS:
            if os.path.lexists(str(path) + suffix):
                os.remove(str(path) + suffix)


@pytest.mark.parametrize("verb", [("remove", "hot.pcb"), ("rename", "hot.pcb", "moved")])
def test_a_job_left_mid_transaction_survives_its_verb_killed_at_any_call(jobs, workdir, appdir, tmp_path, verb):
    template = jobs.file.content_digest(appdir / "workfile.temp")
    hot, moved = workdir / "hot.pcb", workdir / "moved.pcb"
    left = tmp_path / "left"  # the killed writer's job and journal, copied for every round
    left.mkdir()
    leave_hot_journal(left / "hot.pcb")
    for k in range(1, 100):
        clear(hot, moved)
        for name in ("hot.pcb", "hot.pcb-journal"):
            shutil.copy(left / name, workdir / name)
        answer = killed_at(k, jobs, *verb)
        assert answer in (None, "ok"), (k, answer)
        there = [p.name for p in (hot, moved) if p.exists()]
        assert there in ([], ["hot.pcb"]) if verb[0] == "remove" else len(there) == 1, (k, there)
        assert all(whole(workdir / name) for name in there), (k, there)
        if hot.exists():  # killed before the job left its name: the operator tries again
            assert opt(jobs, *verb) == "ok", k
        assert not hot.exists() and (verb[0] == "remove" or whole(moved)), k
        assert opt(jobs, "new", "hot.pcb") == "ok", k
        assert rows(hot, "PRAGMA integrity_check") == [("ok",)], k
        assert jobs.file.content_digest(hot) == template, k
        if answer is not None:
            return
    raise AssertionError("the verb never ran to its end")


@pytest.mark.parametrize("verb, made", [
    (("new", "fresh.pcb"), "fresh.pcb"),
    (("copy", "other.pcb"), "other_copy.pcb"),
    (("import", "{media}/贴片 1.PCB", "fresh.pcb"), "fresh.pcb"),
    (("rename", "other.pcb", "fresh"), "fresh.pcb"),
    (("export", "other.pcb", "{media}/out.pcb"), "{media}/out.pcb"),
    (("lib-export", "{media}/out.pcb"), "{media}/out.pcb"),
])
def test_a_new_file_does_not_take_the_journal_left_under_its_name(jobs, workdir, appdir, verb, made):
    made = workdir / made.format(media=jobs.media)
    make_job(appdir / "library.db")
    leave_hot_journal(made)
    os.remove(made)  # its journal stays, hot for any file that takes the name
    assert opt(jobs, *(a.format(media=jobs.media) for a in verb)) == "ok"
    assert rows(made, "PRAGMA integrity_check") == [("ok",)]
    assert jobs.file.content_digest(made) == jobs.file.content_digest(workdir / "board.top.pcb")


@pytest.mark.parametrize("verb", [("export", "other.pcb", "{out}"), ("lib-export", "{out}")])
def test_an_export_removes_what_killed_exports_left_on_the_medium(jobs, appdir, verb):
    make_job(appdir / "library.db")
    foreign = [".abcd1234.tmp", ".abcd1234.tmp-journal", ".davadi-export-abcd1234.tmp.bak", "notes.txt"]
    for name in foreign:
        (jobs.media / name).write_bytes(b"not ours")
    held = jobs.media / ".davadi-export-held_000.tmp"  # an export still at work holds its temporary
    held.write_bytes(b"")
    gone = jobs.media / ".davadi-export-gone0000.tmp-journal"  # the journal of a temporary removed since
    gone.write_bytes(b"x" * 1000)
    not_jobs = lambda: sorted(n for n in os.listdir(jobs.media) if not n.lower().endswith(".pcb"))
    fd = os.open(held, os.O_RDONLY)
    jobs.base.claim(fd)
    left = set()
    try:
        for k in range(1, 100):
            args = [a.format(out=jobs.media / ("out%d.pcb" % k)) for a in verb]
            answer = killed_at(k, jobs, *args)
            left.update(not_jobs())
            if answer is not None:
                assert answer == "ok"
                break
    finally:
        os.close(fd)
    assert len(left - set(foreign)) > 2 and gone.name in left, left  # killed exports did leave some
    assert not_jobs() == sorted(foreign + [held.name])
    assert rows(args[-1], "PRAGMA integrity_check") == [("ok",)]


def test_what_killed_writers_left_is_removed_before_the_next_write(jobs, workdir):
    edit = workdir / ".edit"
    edit.mkdir()
    left = [workdir / ".abcd1234.tmp", workdir / ".abcd1234.tmp-journal", workdir / ".zz99zz99.tmp-journal",
            workdir / ".work_job.k1ll3d00", edit / ".abcd1234.tmp", edit / "old.pcb", edit / "old.pcb-journal"]
    for path in left:
        path.write_bytes(b"x" * 1000)
    kept = [workdir / ".efgh5678.tmp", workdir / ".work_job", edit / "tsp_path.json"]
    for path in kept:
        path.write_bytes(b"kept")
    held = os.open(kept[0], os.O_RDONLY)  # a writer still at work holds its temporary
    try:
        jobs.base.claim(held)
        assert opt(jobs, "new", "fresh.pcb") == "ok"
        jobs.file.edit_backup("backup", "other.pcb")
        jobs.database._remember_job("other.pcb")
    finally:
        os.close(held)
    assert [p.name for p in left if p.exists()] == []
    assert all(p.exists() for p in kept)


# ---- the production run's digest ----

@pytest.mark.parametrize("case, answer", [
    ("unchanged", "false"),
    ("changed", "true"),
    ("never saved", "true"),
    ("missing", "error"),
])
def test_work_md5(jobs, workdir, case, answer):
    if case != "never saved":
        assert jobs.file.work_md5("save", "other.pcb") == "ok"
    if case == "changed":
        rows(workdir / "other.pcb", "UPDATE [PCB] SET [Value] = 2 WHERE [Name] = 'Thickness'")
    elif case == "missing":
        os.remove(workdir / "other.pcb")
    result = reimport("file").work_md5("chk-modify", "other.pcb")
    assert result.startswith(answer), result


def test_work_md5_keeps_each_job_apart(jobs, workdir):
    assert jobs.file.work_md5("save", "other.pcb") == "ok"
    assert jobs.file.work_md5("chk-modify", "board.top.pcb") == "true"
    assert jobs.file.work_md5("chk-modify", "other.pcb") == "false"
    assert jobs.file.work_md5("save", "../other.pcb").startswith("error")


# ---- a save killed at any moment ----

SAVER = """
import os, sqlite3, sys
sys.path.insert(0, sys.argv[1])
import file
copy = file.edit_backup("backup", "big.pcb")
generation = 0
while True:
    generation += 1
    con = sqlite3.connect(copy)
    with con:
        con.execute("UPDATE [Component] SET [Status] = ?", (str(generation),))
    con.close()
    file.edit_backup("save")
    if generation == 1:
        open(sys.argv[2], "w").close()
"""


def test_a_killed_save_leaves_the_job_file_whole(jobs, workdir, appdir, tmp_path):
    make_job(workdir / "big.pcb", "INSERT INTO [Component] ([Designator], [Status]) "
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
             "SELECT 'R' || i, '0' FROM n;")
    script = tmp_path / "saver.py"
    script.write_text(SAVER)
    rng = random.Random(20261212)
    for round_ in range(20):
        ready = tmp_path / ("ready%d" % round_)
        child = subprocess.Popen([sys.executable, str(script), str(appdir / "python"), str(ready)],
                                 env=dict(os.environ, PYTHONDONTWRITEBYTECODE="1"))
        try:
            deadline = time.monotonic() + 30
            while not ready.exists() and child.poll() is None and time.monotonic() < deadline:
                time.sleep(0.01)
            assert ready.exists(), "the saver did not start"
            time.sleep(rng.uniform(0.0, 0.25))
        finally:
            child.send_signal(signal.SIGKILL)
            child.wait(timeout=30)
        job = workdir / "big.pcb"
        assert rows(job, "PRAGMA integrity_check") == [("ok",)]
        statuses = rows(job, "SELECT DISTINCT [Status] FROM [Component]")
        assert len(statuses) == 1 and rows(job, "SELECT COUNT(*) FROM [Component]") == [(3000,)]
