import json
import os
import sqlite3

import pytest

from conftest import make_db, reimport

JOB_SQL = """
CREATE TABLE [PCB] ([Name] TEXT, [Value] TEXT, [Index] TEXT, [Type] TEXT);
INSERT INTO [PCB] VALUES ('Thickness', '1.6', '', '');
CREATE TABLE [Component] ([Name] TEXT, [X], [Y]);
INSERT INTO [Component] VALUES ('R1', 1.0, 2.0);
"""


@pytest.fixture
def job(mods, workdir):
    make_db(workdir / "board.pcb", JOB_SQL)
    make_db(workdir / "other.pcb", JOB_SQL)
    return mods.file


def execute(path, sql, *params):
    con = sqlite3.connect(str(path))
    with con:
        rows = con.execute(sql, params).fetchall()
    con.close()
    return rows


def test_backup_edit_check_and_save(job, workdir):
    copy = job.edit_backup("backup", "board.pcb")
    assert copy == str(workdir) + "/.edit/board.pcb"
    assert execute(copy, "SELECT [Name] FROM [Component]") == [("R1",)]
    assert job.edit_backup("chk-modify") == "false"
    assert job.edit_backup("backup", "board.pcb") == "backed-up"  # already in place and open

    execute(copy, "UPDATE [Component] SET [X] = ? WHERE [Name] = 'R1'", 5.5)
    assert job.edit_backup("chk-modify") == "true"
    assert execute(workdir / "board.pcb", "SELECT [X] FROM [Component]") == [(1.0,)]

    assert job.edit_backup("save") == "ok"
    assert execute(workdir / "board.pcb", "SELECT [X] FROM [Component]") == [(5.5,)]
    assert job.edit_backup("chk-modify") == "false"
    assert not [n for n in os.listdir(workdir) if n.endswith(".tmp")]


def test_reading_the_copy_with_temp_views_is_no_change(job):
    copy = job.edit_backup("backup", "board.pcb")
    con = sqlite3.connect(copy)
    con.execute("PRAGMA foreign_keys=ON")
    con.execute("CREATE TEMP VIEW [V] AS SELECT rowid, * FROM [Component]")
    con.execute("UPDATE [Component] SET [X] = [X]")  # rewrites the page, same content
    con.commit()
    con.close()
    assert job.edit_backup("chk-modify") == "false"


def restart(workdir):
    """What a later program run finds: the state stamped by another process."""
    path = workdir / ".edit" / "state.json"
    state = json.loads(path.read_text())
    state["run"] = dict(state["run"], pid=state["run"]["pid"] + 1)
    path.write_text(json.dumps(state))


def test_a_reimport_keeps_the_open_copy_and_its_edits(job, workdir):
    copy = job.edit_backup("backup", "board.pcb")
    execute(copy, "DELETE FROM [Component]")
    reloaded = reimport("file")  # as after a failing Python call
    assert reloaded.edit_backup("backup", "board.pcb") == "backed-up"
    assert reloaded.edit_backup("chk-modify") == "true"
    assert execute(copy, "SELECT COUNT(*) FROM [Component]") == [(0,)]


def test_a_change_is_still_found_after_a_restart(job, workdir):
    copy = job.edit_backup("backup", "board.pcb")
    execute(copy, "DELETE FROM [Component]")
    restart(workdir)
    assert job.edit_backup("chk-modify") == "true"
    # the new run has not opened the copy yet: it gets a fresh one, and the change is dropped
    assert job.edit_backup("backup", "board.pcb") == copy
    assert job.edit_backup("chk-modify") == "false"


def test_another_job_gets_its_own_fresh_copy(job, workdir):
    first = job.edit_backup("backup", "board.pcb")
    second = job.edit_backup("backup", "other.pcb")
    assert second != first and os.path.isfile(second)
    execute(second, "INSERT INTO [Component] VALUES ('C1', 0, 0)")
    assert job.edit_backup("save") == "ok"
    assert execute(workdir / "other.pcb", "SELECT COUNT(*) FROM [Component]") == [(2,)]
    assert execute(workdir / "board.pcb", "SELECT COUNT(*) FROM [Component]") == [(1,)]


@pytest.mark.parametrize("args, error", [
    (("backup", "../board.pcb"), ValueError),
    (("backup", "sub/board.pcb"), ValueError),
    (("backup", "missing.pcb"), FileNotFoundError),
    (("save",), FileNotFoundError),            # nothing backed up yet
    (("restore",), ValueError),
])
def test_refusals_raise(job, args, error):
    with pytest.raises(error):
        job.edit_backup(*args)


def test_nothing_backed_up_is_not_modified(job):
    assert job.edit_backup("chk-modify") == "false"


def test_dcam_algorithms_are_the_installed_procedures(mods, appdir):
    for name in ["dcam_chip_Threshold.proc", "dcam_chip_Blob.proc", "dcam_chip_.proc", "match_temp.proc",
                 "dcam_chip_Old.txt", "dcam_chip_bad-name.proc"]:
        (appdir / name).write_text("")
    (appdir / "dcam_chip_Folder.proc").mkdir()
    assert mods.file.dcam_algo_list() == ["Blob", "Threshold"]
    assert mods.file.dcam_algo_list("Threshold") is True
    for absent in ["threshold", "Folder", "Old", "bad-name", ""]:
        assert mods.file.dcam_algo_list(absent) is False
