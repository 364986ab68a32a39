"""The run strategy and the run log on a small job: five components on two panels with panel marks,
one of them skipped; head 1 carries CN040, head 2 CN065, the bank holds CN100."""
import json
import os
import pathlib
import shutil
import sqlite3

import pytest

import inodes
from conftest import make_db, reimport

SQL = pathlib.Path(__file__).resolve().parents[2] / "install" / "sql"
PRE_SCRIPTS = ["TempComplist.sql", "ComplistData.sql", "UnionComplist.sql", "UnionComplistTrigger.sql"]

SETTINGS = """
CREATE TABLE SystemOptions (Name TEXT, Value TEXT, Unused1 TEXT, Unused2 TEXT, Unused3 TEXT, Unused4 TEXT);
INSERT INTO SystemOptions VALUES ('Head1Nozzle', 'CN040', '1', '', '', ''), ('Head2Nozzle', 'CN065', '1', '', '', ''),
  ('NozzleBank1', 'CN100', '', '', '', ''), ('NozzleBank2', 'Empty', '', '', '', ''),
  ('NozzleBank3', 'Empty', '', '', '', ''), ('NozzleBank4', 'Empty', '', '', '', ''),
  ('NozzleBank5', 'Empty', '', '', '', '');
"""
LIBRARY = """
CREATE TABLE FootprintLib (Name TEXT, NozzleTypes TEXT);
INSERT INTO FootprintLib VALUES ('R0402', 'CN040;'), ('C0603', 'CN040;CN065;'), ('SOT23', 'CN065;'),
  ('QFN', 'CN100;'), ('BGA', 'CN220;');
"""
JOB = """
INSERT INTO Materiel (Name, Footprint, Stack, PickRetry, Skip) VALUES
  ('10K', 'R0402', 'LeftStack1', 2, 'False'), ('1u', 'C0603', 'LeftStack2', 3, 'False'),
  ('Q', 'SOT23', 'RightStack1', 3, 'False');
INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel, X, Y, Rotation) VALUES
  ('R1', '10K', 'R0402', 'False', '1', 5, 5, 0), ('C1', '1u', 'C0603', 'False', '1', 10, 5, 90),
  ('Q1', 'Q', 'SOT23', 'True', '1', 15, 5, 0),
  ('R2', '10K', 'R0402', 'False', '2', 55, 5, 0), ('C2', '1u', 'C0603', 'False', '2', 60, 5, 90);
UPDATE PCB SET Value = 'Panel' WHERE Name = 'FiducialType';
INSERT INTO PCB (Name, Value, [Index], X, Y, Type, Skip) VALUES
  ('PanelUnit', 1, 0, 0, 0, '0', 'False'), ('PanelUnit', 2, 0, 50, 0, '0', 'False'),
  ('PanelFiducial', 1, 1, 1.5, 2, 'TPL1', ''), ('PanelFiducial', 1, 2, 30, 20, '', ''),
  ('PanelFiducial', 2, 1, 51.5, 2, 'TPL3', ''), ('PanelFiducial', 2, 2, 80, 20, 'TPL4', '');
"""


@pytest.fixture
def job(appdir, workdir, mods):
    make_db(appdir / "setting.db", SETTINGS)
    make_db(appdir / "library.db", LIBRARY)
    make_db(appdir / "system.db", "CREATE TABLE Options (Name TEXT PRIMARY KEY, Value TEXT);"
                                  "INSERT INTO Options VALUES ('pitch2back', '0');")
    make_db(appdir / "log.db", (SQL / "seed" / "log.sql").read_text())
    path = workdir / "demo.pcb"
    make_db(path, (SQL / "seed" / "workfile.sql").read_text() + JOB)
    return path


def call(mods, *args):
    return mods.database.work_strategy(*args)


def first_placement(mods):
    """The next action that is no anchoring, every anchoring before it answered with the board's
    marks (on this board of two panels: the survey of both, which anchors panel 1)."""
    answer = call(mods, "next-action")
    while answer["action"] == "affine-panel":
        call(mods, "affine-panel-ok", [_board(p) for p in answer["pts"]])
        answer = call(mods, "next-action")
    return answer


def sql(path, statement, values=()):
    db = sqlite3.connect(str(path))
    try:
        with db:
            return db.execute(statement, values).fetchall()
    finally:
        db.close()


def set_option(appdir, db, table, name, value, column="Value"):
    sql(appdir / db, "UPDATE %s SET %s = ? WHERE Name = ?" % (table, column), (value, name))


def run_pass(mods, limit=40, replace=None):
    """Answers every action as a successful service would (the marks found where the board has
    them) and records the answers."""
    answers = []
    for _ in range(limit):
        answer = call(mods, "next-action")
        answers.append(answer)
        kind = answer["action"]
        if kind == "abort":
            return answers
        if kind == "assemble":
            for key in ("1", "2"):
                if key in answer:
                    call(mods, "set-comp-done", "", answer[key])
        elif kind == "affine-panel":
            call(mods, "affine-panel-ok", [_board(p) for p in answer["pts"]])
        elif kind == "origin-fix":
            call(mods, "origin-fix-done")
        elif kind == "replace-nozzle":
            replace(answer)
            call(mods, "replace-nozzle-done")
        else:
            raise AssertionError("unexpected %r" % answer)
    raise AssertionError("no abort")


def placed(answers):
    return [a[k] for a in answers if a["action"] == "assemble" for k in ("1", "2") if k in a]


def test_a_whole_pass_places_every_component_once(mods, job):
    assert call(mods, "is-over", "demo.pcb") == "true"
    assert call(mods, "sync", "demo.pcb") == "ok"
    answers = run_pass(mods)
    assert sorted(placed(answers)) == [0, 1, 3, 4]
    # every panel's marks found before a part goes down, with its own templates (the default for
    # none); panel 2's marks looked at again, where the survey found them, before its parts
    kinds = [a["action"] for a in answers]
    assert kinds == ["affine-panel", "affine-panel", "assemble", "affine-panel", "assemble", "abort"]
    first, second, again = answers[0], answers[1], answers[3]
    assert (first["id"], first["pts"], first["tmp"][0]) == (1, [[1.5, 2.0], [30.0, 20.0]], "TPL1")
    assert first["tmp"][1] == sql(job, "SELECT Value FROM PCB WHERE Name = 'FiducialTemp'")[0][0]
    assert (second["id"], second["tmp"]) == (2, ["TPL3", "TPL4"])
    assert (again["id"], again["pts"], again["tmp"]) == (2, [[51.5, 2.0], [80.0, 20.0]], ["TPL3", "TPL4"])
    assert _near(again["aims"], [_board(p) for p in again["pts"]]) and again["aimsFrom"] == [2]
    # text keys; head 1 takes R (CN040), head 2 the capacitor of the same panel
    assert answers[2] == {"action": "assemble", "1": 0, "2": 1}
    assert call(mods, "is-over", "demo.pcb") == "true"
    assert call(mods, "next-action") == {"action": "abort"}


def test_work_status_counts_and_current_row(mods, job):
    none = {"currentPanel": 0, "currentComp": -1, "compCount": 5}
    assert call(mods, "work-status", "demo.pcb") == none  # never run: no current component
    call(mods, "sync", "demo.pcb")
    assert call(mods, "work-status", "demo.pcb") == none  # nothing placed yet
    call(mods, "set-comp-placing", "", 0)
    assert call(mods, "work-status", "demo.pcb") == {"currentPanel": 1, "currentComp": 1, "compCount": 5}
    call(mods, "set-comp-done", "", 0)
    assert call(mods, "work-status", "demo.pcb")["currentComp"] == 1
    for row in (1, 3):
        call(mods, "set-comp-done", "", row)
    assert call(mods, "work-status", "demo.pcb") == {"currentPanel": 2, "currentComp": 4, "compCount": 5}
    run_pass(mods)
    assert call(mods, "work-status", "demo.pcb") == none  # the job done


# The operator is asked whether to resume only a pass that placed part of the job: a run refused at
# its start (its "sync" began a pass, nothing was placed) leaves nothing to resume, also when the
# job is generated again afterwards; the next run goes on with that pass all the same.
@pytest.mark.parametrize("before", ["new job", "job done", "job done, generated again"])
def test_resume_asked_only_after_a_placement(mods, job, before):
    if before != "new job":
        call(mods, "sync", "demo.pcb")
        run_pass(mods)
    call(mods, "sync", "demo.pcb")  # Run pressed, then refused
    if before == "job done, generated again":
        rows = sql(job, "SELECT Designator, Materiel, Footprint, Skip, Panel FROM Component ORDER BY rowid")
        sql(job, "DELETE FROM Component")
        for row in rows:
            sql(job, "INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel) VALUES (?, ?, ?, ?, ?)", row)
    assert call(mods, "is-over", "demo.pcb") == "true"
    call(mods, "sync", "demo.pcb")
    answer = call(mods, "next-action")
    while answer["action"] != "assemble":
        call(mods, "affine-panel-ok", [_board(p) for p in answer["pts"]])
        answer = call(mods, "next-action")
    call(mods, "set-comp-placing", "", answer["1"])
    assert call(mods, "is-over", "demo.pcb") == "false"  # a part went down: resume or not
    call(mods, "set-comp-done", "", answer["1"])
    assert call(mods, "is-over", "demo.pcb") == "false"
    call(mods, "set-over", "demo.pcb")
    assert call(mods, "is-over", "demo.pcb") == "true"


@pytest.mark.parametrize("how", ["reimport", "restart"])
def test_a_pass_continues_from_the_job_file(mods, job, workdir, how):
    call(mods, "sync", "demo.pcb")
    first = first_placement(mods)
    call(mods, "set-comp-done", "", first["1"])
    call(mods, "set-comp-done", "", first["2"])
    database = reimport("database")
    if how == "restart":  # the job name is kept beside the job files, not in memory
        assert (workdir / ".work_job").read_text() == "demo.pcb"
        reimport("base")
        database = reimport("database")
    assert database.work_strategy("is-over", "demo.pcb") == "false"
    database.work_strategy("sync", "demo.pcb")
    rest = []
    for _ in range(10):
        answer = database.work_strategy("next-action")
        if answer["action"] == "abort":
            break
        if answer["action"] == "affine-panel":
            database.work_strategy("affine-panel-ok", [_board(p) for p in answer["pts"]])
        for key in ("1", "2"):
            if key in answer:
                rest.append(answer[key])
                database.work_strategy("set-comp-done", "", answer[key])
    assert sorted(rest) == [3, 4]


def test_sync_anchors_the_current_panel_again(mods, job):
    call(mods, "sync", "demo.pcb")
    assert call(mods, "next-action")["action"] == "affine-panel"
    call(mods, "affine-panel-ok")
    assert first_placement(mods)["action"] == "assemble"
    call(mods, "sync", "demo.pcb")
    assert call(mods, "next-action")["id"] == 1  # re-anchored, and the unconfirmed rows did not count


def test_unconfirmed_rows_are_failed_attempts_up_to_pick_retry(mods, job):
    call(mods, "sync", "demo.pcb")
    assert first_placement(mods) == {"action": "assemble", "1": 0, "2": 1}
    call(mods, "set-comp-done", "", 1)
    # R1 (PickRetry 2) failed once, is given again (panel 1 has nothing left for head 2), fails
    # again: the run pauses on its row
    assert call(mods, "next-action") == {"action": "assemble", "1": 0}
    answer = call(mods, "next-action")
    assert answer == {"action": "pause", "tip": "pick-fail", "row": 0}
    # the next request tries it afresh
    again = call(mods, "next-action")
    assert again["action"] == "assemble" and again["1"] == 0


def test_skip_comp_and_skip_stack_leave_rows_out(mods, job):
    call(mods, "sync", "demo.pcb")
    call(mods, "skip-stack", "demo.pcb", 0)  # R1 and R2 share LeftStack1
    call(mods, "skip-comp", "demo.pcb", 4)
    assert sorted(placed(run_pass(mods))) == [1]


def test_start_from_comp_and_set_over(mods, job):
    call(mods, "start-from-comp", "demo.pcb", 3)
    assert call(mods, "work-status", "demo.pcb")["currentComp"] == 3
    call(mods, "sync", "demo.pcb")
    assert sorted(placed(run_pass(mods))) == [3, 4]
    call(mods, "sync", "demo.pcb")
    call(mods, "set-over", "demo.pcb")
    assert call(mods, "is-over", "demo.pcb") == "true"
    assert call(mods, "next-action") == {"action": "abort"}


def test_a_changed_component_list_ends_the_pass(mods, job):
    call(mods, "sync", "demo.pcb")
    call(mods, "set-comp-done", "", 0)
    sql(job, "UPDATE Component SET rowid = 99 WHERE Designator = 'R1'")  # a move renumbers
    assert call(mods, "is-over", "demo.pcb") == "false"  # ended with rows left: the page asks
    call(mods, "sync", "demo.pcb")  # a new pass, every row pending; R1 is now the last row, another row
    assert sorted(placed(run_pass(mods))) == [0, 2, 3, 4]


def test_a_file_without_the_run_state_tables(mods, job):
    sql(job, "DROP TABLE RunComp")
    sql(job, "DROP TABLE RunJob")
    assert call(mods, "is-over", "demo.pcb") == "true"
    assert call(mods, "sync", "demo.pcb") == "ok"
    assert len(placed(run_pass(mods))) == 4


def test_run_values_removed_by_another_connection_are_made_again(mods, job):
    call(mods, "sync", "demo.pcb")
    sql(job, "DELETE FROM RunJob")  # between two calls, e.g. by an older program
    call(mods, "sync", "demo.pcb")
    assert sql(job, "SELECT Value FROM RunJob WHERE Name = 'Pass'") == [("1",)]
    assert call(mods, "next-action")["action"] == "affine-panel"


def test_nozzles_left_out_replaced_and_missing(mods, job, appdir):
    sql(job, "INSERT INTO Materiel (Name, Footprint, Stack) VALUES ('U', 'QFN', 'Tray1'), ('B', 'BGA', 'Tray2')")
    sql(job, "INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel) VALUES"
             " ('U1', 'U', 'QFN', 'False', '2'), ('B1', 'B', 'BGA', 'False', '2')")
    assert call(mods, "sync", "demo.pcb") == ["B1"]
    def change(answer):  # what the nozzle change leaves in the settings
        set_option(appdir, "setting.db", "SystemOptions", "Head%dNozzle" % answer["chl"], answer["type"])
    answers = run_pass(mods, replace=change)
    # the head whose nozzle the rest of the panel does not need gets the bank's nozzle
    assert {"action": "replace-nozzle", "chl": 1, "type": "CN100"} in answers
    assert sorted(placed(answers)) == [0, 1, 3, 4, 5]
    set_option(appdir, "setting.db", "SystemOptions", "Head1Nozzle", "0", "Unused1")
    set_option(appdir, "setting.db", "SystemOptions", "Head2Nozzle", "Error")
    call(mods, "set-over", "demo.pcb")
    call(mods, "sync", "demo.pcb")
    assert call(mods, "next-action") == {"action": "pause", "tip": "nozzle-not-find"}


# A row's panel is read as its number wherever the run reads it: rows of panel "02" and " 2" are
# panel 2's, anchored by its marks and paired with each other, and a row of no panel is panel 1's,
# skipped with it.
def test_a_rows_panel_is_read_as_its_number(mods, job):
    sql(job, "UPDATE Component SET Panel = '02' WHERE Designator = 'R2'")
    sql(job, "UPDATE Component SET Panel = ' 2' WHERE Designator = 'C2'")
    sql(job, "UPDATE Component SET Panel = NULL WHERE Designator = 'C1'")
    sql(job, "UPDATE PCB SET Skip = 'True' WHERE Name = 'PanelUnit' AND Value = 1")
    assert call(mods, "rows-to-place", "demo.pcb") == [3, 4]
    call(mods, "sync", "demo.pcb")
    answer, anchored = call(mods, "next-action"), []
    while answer["action"] == "affine-panel":
        anchored.append(answer["id"])
        call(mods, "affine-panel-ok", [_board(p) for p in answer["pts"]])
        answer = call(mods, "next-action")
    assert (anchored, answer) == ([2], {"action": "assemble", "1": 3, "2": 4})


# "sync" names the rows that no nozzle on a head or in the bank fits, by the footprint's list of
# nozzle types read item by item: a name within another, or a list of no item, fits nothing.
@pytest.mark.parametrize("types, left_out", [
    ("CN040;", False), ("CN040", False), (";CN040", False), ("CN100;", False), ("XX;;CN040;", False),
    ("CN04;", True), ("XCN040;", True), ("CN040 ;", True), ("", True), (None, True), (";", True),
])
def test_sync_names_the_rows_no_nozzle_fits(mods, job, appdir, types, left_out):
    sql(appdir / "library.db", "UPDATE FootprintLib SET NozzleTypes = ? WHERE Name = 'R0402'", (types,))
    assert call(mods, "sync", "demo.pcb") == (["R1", "R2"] if left_out else "ok")
    assert call(mods, "sync", "demo.pcb") == (["R1", "R2"] if left_out else "ok")  # named again


def test_only_head_two_fits(mods, job, appdir):
    set_option(appdir, "setting.db", "SystemOptions", "Head1Nozzle", "0", "Unused1")
    call(mods, "sync", "demo.pcb")
    assert first_placement(mods) == {"action": "assemble", "2": 1}


# Head 2 (CN065) takes the first row of the panel still to place that its nozzle fits, near or far
# behind rows only head 1 fits (R0402); none when no row of the panel it fits is left to place. The
# footprints are read as they are now (a row changed to one it fits, after "sync", is its mate), and
# rows it fits that are placed, or skipped, are stepped over, before or after the row of head 1.
@pytest.mark.parametrize("between, mate_panel, change, first, mate", [
    (3, "1", None, 0, 4),
    (100, "1", None, 0, 101),
    (100, None, None, 0, 101),  # rows of no panel
    (100, "01", None, 0, 101),  # another text of the same panel number
    (100, "2", None, 0, None),
    (100, "1", "UPDATE Component SET Skip = 'True' WHERE Designator = 'Q9'", 0, None),
    (100, "1", "UPDATE Materiel SET Skip = 'True' WHERE Name = 'Q'", 0, None),
    (100, "1", "UPDATE RunComp SET State = 'Done' WHERE Designator = 'Q9'", 0, None),
    (100, "1", "UPDATE Component SET Footprint = 'R0402', Materiel = '10K' WHERE Designator = 'Q9'", 0, None),
    (100, "1", "UPDATE Component SET Footprint = 'C0603', Materiel = '1u' WHERE Designator IN ('R60', 'R50')", 0, 50),
    (100, "1", ["UPDATE Component SET Footprint = 'SOT23', Materiel = 'Q' WHERE Designator IN ('R0', 'R50', 'R60')",
                "UPDATE RunComp SET State = 'Done' WHERE Designator = 'R50'",
                "UPDATE Component SET Skip = 'True' WHERE Designator = 'R60'",
                "UPDATE RunComp SET State = 'Done' WHERE Designator = 'R0'"], 1, 101),
    (100, "1", ["UPDATE Component SET Footprint = 'SOT23', Materiel = 'Q' WHERE Designator IN ('R0', 'R70')",
                "UPDATE RunComp SET State = 'Done' WHERE Designator = 'R0'"], 1, 70),
])
def test_the_second_head_takes_the_first_row_its_nozzle_fits(mods, job, between, mate_panel, change, first, mate):
    panel = "1" if mate_panel is not None else None
    rows = [("R%d" % n, "10K", "R0402", panel) for n in range(between + 1)] + [("Q9", "Q", "SOT23", mate_panel)]
    sql(job, "UPDATE PCB SET Value = 'NoMark' WHERE Name = 'FiducialType'")
    sql(job, "DELETE FROM Component")
    db = sqlite3.connect(str(job))
    with db:
        db.executemany("INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel) VALUES (?, ?, ?, 'False', ?)",
                       rows)
    db.close()
    call(mods, "sync", "demo.pcb")
    for statement in [change] if isinstance(change, str) else change or []:
        sql(job, statement)
    expected = {"action": "assemble", "1": first}
    if mate is not None:
        expected["2"] = mate
    assert call(mods, "next-action") == expected


@pytest.mark.parametrize("mode,expected", [
    (0, ["affine-panel", "affine-panel", "assemble", "affine-panel", "assemble", "abort"]),
    (1, ["origin-fix", "affine-panel", "affine-panel", "assemble", "affine-panel", "assemble", "abort"]),
    # a correction before each look at the board
    (2, ["origin-fix", "affine-panel", "origin-fix", "affine-panel", "assemble", "origin-fix", "affine-panel",
         "assemble", "abort"]),
])
def test_origin_correction_by_option(mods, job, appdir, mode, expected):
    set_option(appdir, "system.db", "Options", "pitch2back", str(mode))
    call(mods, "sync", "demo.pcb")
    assert [a["action"] for a in run_pass(mods)] == expected


def test_fiducial_kinds(mods, job):
    sql(job, "UPDATE PCB SET Value = 'NoMark' WHERE Name = 'FiducialType'")
    call(mods, "sync", "demo.pcb")
    assert "affine-panel" not in [a["action"] for a in run_pass(mods)]
    sql(job, "UPDATE PCB SET Value = 'Pcb' WHERE Name = 'FiducialType'")
    sql(job, "INSERT INTO PCB (Name, Value, [Index], X, Y, Type) VALUES ('PcbFiducial', 1, 1, 3, 4, ''),"
             " ('PcbFiducial', 1, 2, 90, 40, 'B')")
    call(mods, "sync", "demo.pcb")
    answers = run_pass(mods)
    anchors = [a for a in answers if a["action"] == "affine-panel"]
    assert len(anchors) == 1 and anchors[0]["pts"] == [[3.0, 4.0], [90.0, 40.0]]
    assert answers[0]["action"] == "affine-panel"


# The board of these anchorings lies turned by 1.1 degrees about (10, 5) and shifted by (0.6, -0.2).
def _board(point, degrees=1.1):
    import math
    r = math.radians(degrees)
    x, y = point[0] - 10, point[1] - 5
    return [10 + math.cos(r) * x - math.sin(r) * y + 0.6, 5 + math.sin(r) * x + math.cos(r) * y - 0.2]


def _anchor(mods, found=True):
    """The next anchoring, answered as the program answers a successful one: with the marks where
    the board has them, or (found False) with nothing; the strategy's verdict on them under
    "verdict" ("" taken)."""
    answer = call(mods, "next-action")
    while answer["action"] != "affine-panel":
        for key in ("1", "2"):
            if key in answer:
                call(mods, "set-comp-done", "", answer[key])
        answer = call(mods, "next-action")
    if found is True:
        answer["verdict"] = call(mods, "affine-panel-ok", [_board(p) for p in answer["pts"]])
    elif found is False:
        answer["verdict"] = call(mods, "affine-panel-ok")
    else:
        answer["verdict"] = call(mods, "affine-panel-ok", found)
    return answer


def _place_first(mods):
    """The first part of the pass, every anchoring before it answered with the board's marks."""
    answer = call(mods, "next-action")
    while answer["action"] == "affine-panel":
        assert _taken(call(mods, "affine-panel-ok", [_board(p) for p in answer["pts"]]))
        answer = call(mods, "next-action")
    return answer


def _taken(verdict):
    """Whether the strategy took the marks found: "" (the search's transformation anchors the panel,
    or nothing), or the transformation of the panel it anchored by marks found before."""
    return verdict == "" or (isinstance(verdict, dict) and set(verdict) == {"affine", "affineAngle"})


def _near(points, wanted):
    return len(points) == len(wanted) and all(abs(a - b) < 1e-9 for p, q in zip(points, wanted) for a, b in zip(p, q))


def _off(point, dx, dy):
    return [point[0] + dx, point[1] + dy]


def test_junk_calls_fail(mods, job):
    call(mods, "sync", "demo.pcb")
    for args in [("nope",), ("next-action", "x"), ("set-comp-done", "", 17), ("skip-comp", "../x.pcb", 0),
                 ("affine-panel-ok", [], [], [])]:
        with pytest.raises(Exception):
            call(mods, *args)


def open_like_the_program(path, appdir):
    db = sqlite3.connect(str(path))
    db.execute("ATTACH DATABASE ? AS library", (str(appdir / "library.db"),))
    for script in PRE_SCRIPTS:
        db.executescript((SQL / script).read_text())
    return db


def test_the_completion_list_is_the_run_state(mods, job, appdir):
    call(mods, "sync", "demo.pcb")
    call(mods, "set-comp-done", "", 1)
    view = open_like_the_program(job, appdir)
    try:
        rows = view.execute("SELECT Designator, Status, RoleColor FROM UnionComplist").fetchall()
        assert rows[1] == ("C1", "Done", "Row=green") and rows[2][2] == "Row=gray"
        view.execute("UPDATE UnionComplist SET Status = 'Done' WHERE rowid = 1")
        view.commit()
        # scripts run again on the next opening keep the state
        for script in PRE_SCRIPTS:
            view.executescript((SQL / script).read_text())
    finally:
        view.close()
    assert call(mods, "work-status", "demo.pcb")["currentComp"] == 3
    answers = run_pass(mods)
    assert sorted(placed(answers)) == [3, 4]


def test_update_script_ends_a_pass_of_a_changed_list(mods, job, appdir):
    call(mods, "sync", "demo.pcb")
    view = open_like_the_program(job, appdir)
    try:
        view.executescript((SQL / "UpdateComplistData.sql").read_text())
        assert view.execute("SELECT Value FROM RunJob WHERE Name = 'Pass'").fetchone() == ("1",)
        view.execute("DELETE FROM Component WHERE Designator = 'C2'")
        view.executescript((SQL / "UpdateComplistData.sql").read_text())
        assert view.execute("SELECT Value FROM RunJob WHERE Name = 'Pass'").fetchone() == ("0",)
    finally:
        view.close()


@pytest.mark.parametrize("args,row", [
    ((True, "demo.pcb", "CompOK", "R1|R0402|10K|0.5|0.25|0.05", "Head1", "3DSensor"),
     ("demo.pcb", "CompOK", "R1|R0402|10K|0.5|0.25|0.05", "Head1", "")),
    ((True, "demo.pcb", "Dump", "R1|R0402|10K", "", "Head2"), ("demo.pcb", "Dump", "R1|R0402|10K", "Head2", "")),
    ((True, "demo.pcb", "Abort", "Complete", "", ""), ("demo.pcb", "Abort", "Complete", "", "")),
])
def test_the_run_log_writer(mods, job, appdir, args, row):
    assert mods.database.loginput_opt(*args) == "ok"
    rows = sql(appdir / "log.db", "SELECT Name, Type, Value, Extend, Image FROM log")
    assert rows == [row]
    assert sql(appdir / "log.db", "SELECT count(*) FROM log WHERE Time LIKE '____-__-__ __:__:__'") == [(1,)]
    today = sql(appdir / "log.db", "SELECT Time FROM log")[0][0][:10]
    assert sql(appdir / "log.db", "SELECT count(*) FROM log WHERE Time LIKE ?", (today + "%",)) == [(1,)]


def test_the_log_switch_and_the_attachment(mods, job, appdir):
    assert mods.database.loginput_opt(False, "demo.pcb", "Run", "Key", "", "") == "off"
    assert sql(appdir / "log.db", "SELECT count(*) FROM log") == [(0,)]
    sql(appdir / "log.db", "UPDATE attch SET Value = 'kept' WHERE Name IN ('Date', 'File')")
    assert mods.database.loginput_attch(True, "2026-1-5") == "ok"
    assert sql(appdir / "log.db", "SELECT Name, Value FROM attch ORDER BY Name") == \
        [("Completed", "2026-01-05"), ("Date", "kept"), ("File", "kept")]


# The writer's connection stays open the whole day: what SQLite holds for it must not grow with the
# lines written (some thousands a day of boards), once the connection is warm.
def test_the_run_log_writer_holds_no_more_memory_as_the_log_grows(mods, job, appdir):
    import _sqlite3
    import ctypes
    used = ctypes.CDLL(_sqlite3.__file__).sqlite3_memory_used
    used.restype = ctypes.c_int64

    def write(lines):
        for i in range(lines):
            assert mods.database.loginput_opt(True, "demo.pcb", "CompOK", "R%d|R0402|10K|0.5|0.25|0.05" % i,
                                              "Head1", "3DSensor") == "ok"
    write(500)
    before = used()
    write(3000)  # some 80 pages of lines and time index
    assert used() - before < 100 * 1024
    assert sql(appdir / "log.db", "SELECT count(*) FROM log") == [(3500,)]


# ---- what no run decides silently -------------------------------------------------------------

def state_of(job, designator):
    return sql(job, "SELECT State FROM RunComp r JOIN Component c ON c.rowid = r.CompRowid"
                    " WHERE c.Designator = ?", (designator,))[0][0]


@pytest.mark.parametrize("heads, bank, left, then", [
    # both heads known, the bank's CN100 serves U1, nothing serves the BGA
    ({"Head1Nozzle": "CN040", "Head2Nozzle": "CN065"}, "CN100", ["B1\nB2"], "affine-panel"),
    # without the bank U1 is left out as well
    ({"Head1Nozzle": "CN040", "Head2Nozzle": "CN065"}, "Empty", ["U1", "B1\nB2"], "affine-panel"),
    # head 2 unrecognised: the transistor Q1 is skipped anyway, the rest fits CN040 or the bank
    ({"Head1Nozzle": "CN040", "Head2Nozzle": "Error"}, "CN100", ["B1\nB2"], "affine-panel"),
    # no head carries a known nozzle: nothing is left out, the run stops on the missing nozzle
    ({"Head1Nozzle": "Error", "Head2Nozzle": "Empty"}, "CN100", "ok", "nozzle-not-find"),
])
def test_sync_names_the_left_out_components_every_time(mods, job, appdir, heads, bank, left, then):
    sql(job, "INSERT INTO Materiel (Name, Footprint, Stack) VALUES ('U', 'QFN', 'Tray1'), ('B', 'BGA', 'Tray2')")
    # one designator that holds a line break: still one component
    sql(job, "INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel) VALUES"
             " ('U1', 'U', 'QFN', 'False', '2'), ('B1' || char(10) || 'B2', 'B', 'BGA', 'False', '2')")
    for name, value in heads.items():
        set_option(appdir, "setting.db", "SystemOptions", name, value)
    set_option(appdir, "setting.db", "SystemOptions", "NozzleBank1", bank)
    # the page's Run and the run's own preparation both ask
    assert [call(mods, "sync", "demo.pcb"), call(mods, "sync", "demo.pcb")] == [left, left]
    answer = call(mods, "next-action")
    assert answer.get("tip", answer["action"]) == then


def test_a_nozzle_gone_since_sync_stops_the_run_and_keeps_the_row(mods, job, appdir):
    call(mods, "sync", "demo.pcb")
    set_option(appdir, "setting.db", "SystemOptions", "Head1Nozzle", "CN100")  # R1 fits no head now
    set_option(appdir, "setting.db", "SystemOptions", "Head2Nozzle", "CN100")
    set_option(appdir, "setting.db", "SystemOptions", "NozzleBank1", "Empty")
    assert first_placement(mods) == {"action": "pause", "tip": "nozzle-not-find"}
    assert state_of(job, "R1") == ""
    assert sql(job, "SELECT Value FROM RunJob WHERE Name = 'Pass'") == [("1",)]  # the pass goes on with it


@pytest.mark.parametrize("other", [" demo.pcb", "\u3000demo.pcb", "demo.pcb\u00a0"])
def test_a_job_name_with_a_blank_is_its_own_job(mods, job, workdir, other):
    (workdir / other).write_bytes(job.read_bytes())
    sql(job, "UPDATE Component SET Skip = 'True'")  # "demo.pcb" itself has nothing to place
    call(mods, "sync", other)
    assert (workdir / ".work_job").read_text(encoding="utf-8") == other
    assert sorted(placed(run_pass(mods))) == [0, 1, 3, 4]
    assert call(mods, "is-over", other) == "true"
    assert sql(job, "SELECT count(*) FROM RunComp WHERE State = 'Done'") == [(0,)]


@pytest.mark.parametrize("answer, state, again", [("done", "Done", []), ("again", "", [0])])
def test_an_interrupted_placement_is_put_to_the_operator(mods, job, answer, state, again):
    call(mods, "sync", "demo.pcb")
    assert first_placement(mods) == {"action": "assemble", "1": 0, "2": 1}
    call(mods, "set-comp-placing", "", 0)  # a crash while R1's part went down
    assert call(mods, "is-over", "demo.pcb") == "false"
    reimport("database")
    call(mods, "sync", "demo.pcb")
    items = [{"id": 1, "row": 0, "designator": "R1", "panel": 1, "panels": 2}]
    asked = {"action": "pause", "tip": "placing", "rows": [0], "items": items}
    assert call(mods, "next-action") == asked
    assert call(mods, "next-action") == asked  # asked until answered
    assert call(mods, "placing-rows", "demo.pcb") == items
    call(mods, "settle-placing", "demo.pcb", {"1": answer})
    assert state_of(job, "R1") == state
    rest = placed(run_pass(mods))
    assert sorted(rest) == sorted(again + [1, 3, 4])
    for wrong in ("done", {"1": "maybe"}):  # one answer for every row, or none at all
        with pytest.raises(Exception):
            call(mods, "settle-placing", "demo.pcb", wrong)


def test_each_interrupted_placement_gets_its_own_answer(mods, job):
    call(mods, "sync", "demo.pcb")
    for row in (0, 1, 3):  # R1 and C1 of panel 1, R2 of panel 2
        call(mods, "set-comp-placing", "", row)
    call(mods, "sync", "demo.pcb")
    asked = call(mods, "next-action")
    assert [(i["designator"], i["panel"]) for i in asked["items"]] == [("R1", 1), ("C1", 1), ("R2", 2)]
    call(mods, "settle-placing", "demo.pcb", {"1": "again", "2": "done"})
    assert (state_of(job, "R1"), state_of(job, "C1"), state_of(job, "R2")) == ("", "Done", "Placing")
    assert call(mods, "next-action")["items"] == [{"id": 4, "row": 3, "designator": "R2", "panel": 2, "panels": 2}]
    call(mods, "settle-placing", "demo.pcb", {"4": "done", "2": "again"})  # C1 was settled already
    assert (state_of(job, "C1"), state_of(job, "R2")) == ("Done", "Done")
    assert sorted(placed(run_pass(mods))) == [0, 4]


# The program names a panel only on a job of several: the rows say how many the job has.
def test_rows_being_placed_count_the_panels(mods, job):
    sql(job, "DELETE FROM PCB WHERE Name = 'PanelUnit' AND Value = 2")
    call(mods, "sync", "demo.pcb")
    call(mods, "set-comp-placing", "", 3)
    assert call(mods, "placing-rows", "demo.pcb") == [{"id": 4, "row": 3, "designator": "R2", "panel": 2, "panels": 1}]


# The operator's ways of starting a pass anew keep a row being placed, so that it is asked before
# anything is placed and the answer holds in the new pass; a component deleted since is not asked.
@pytest.mark.parametrize("path", ["start-from-comp", "no-resume", "changed-list", "deleted"])
@pytest.mark.parametrize("answer", ["done", "again"])
def test_a_new_pass_asks_about_a_placement_first(mods, job, path, answer):
    call(mods, "sync", "demo.pcb")
    call(mods, "set-comp-done", "", 0)
    call(mods, "set-comp-placing", "", 3)  # R1 placed, R2 interrupted
    if path == "start-from-comp":
        call(mods, "start-from-comp", "demo.pcb", 0)
    elif path == "no-resume":
        call(mods, "set-over", "demo.pcb")
    elif path == "changed-list":
        sql(job, "INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel) VALUES ('C9', '1u', 'C0603', 'False', '1')")
    else:
        sql(job, "DELETE FROM Component WHERE Designator = 'R2'")
    call(mods, "sync", "demo.pcb")
    if path == "deleted":
        assert call(mods, "placing-rows", "demo.pcb") == []
        return
    assert call(mods, "next-action")["items"] == [{"id": 4, "row": 3, "designator": "R2", "panel": 2, "panels": 2}]
    call(mods, "settle-placing", "demo.pcb", {"4": answer})
    rest = placed(run_pass(mods))
    assert (3 in rest) == (answer == "again")
    # the new pass places R1 again, as its path asks; after a change of the list R1 stays placed
    assert (0 in rest) == (path != "changed-list")


def test_a_refused_place_motion_is_a_failed_attempt(mods, job):
    call(mods, "sync", "demo.pcb")
    first_placement(mods)
    call(mods, "set-comp-placing", "", 0)  # the motion refused: "CompErr", no "set-comp-done"
    call(mods, "set-comp-done", "", 1)
    assert call(mods, "next-action") == {"action": "assemble", "1": 0}
    assert sql(job, "SELECT Attempts FROM RunComp WHERE CompRowid = 1") == [(1,)]


# A part held back before it went down (the run stood since the marks its place was carried by were
# found) is no failed attempt: its row, handed back, stays to place with its attempts untouched, and
# is never asked about as a pick failure, however often it happens.
def test_a_part_held_back_is_no_failed_attempt(mods, job):
    call(mods, "sync", "demo.pcb")
    assert first_placement(mods) == {"action": "assemble", "1": 0, "2": 1}
    call(mods, "set-comp-done", "", 1)
    for _ in range(3):  # more than R1's PickRetry (2)
        call(mods, "hand-back", "demo.pcb", 0)
        assert call(mods, "next-action") == {"action": "assemble", "1": 0}
    assert sql(job, "SELECT Attempts, State FROM RunComp WHERE CompRowid = 1") == [(0, "")]


def _locked_record(mods, job):
    """A "Placing" record while another connection holds the job file's write lock."""
    other = sqlite3.connect(str(job))
    try:
        other.execute("BEGIN IMMEDIATE")
        with pytest.raises(sqlite3.OperationalError):
            call(mods, "set-comp-placing", "", 0)
    finally:
        other.rollback()
        other.close()


def _failed_call(mods, job):
    with pytest.raises(ValueError):
        call(mods, "set-comp-done", "", 17)


# A failed call closes its connection; the rows the run handed out before it still count their
# failed attempts, so a failure that recurs reaches the material's PickRetry and the question.
@pytest.mark.parametrize("failure", [_locked_record, _failed_call], ids=["locked record", "failed call"])
def test_a_failed_call_keeps_the_rows_handed_out(mods, job, failure):
    call(mods, "sync", "demo.pcb")
    assert first_placement(mods) == {"action": "assemble", "1": 0, "2": 1}
    failure(mods, job)  # R1's part dumped: no "set-comp-done"
    call(mods, "set-comp-done", "", 1)
    assert call(mods, "next-action") == {"action": "assemble", "1": 0}
    assert sql(job, "SELECT Attempts FROM RunComp WHERE CompRowid = 1") == [(1,)]
    failure(mods, job)
    assert call(mods, "next-action") == {"action": "pause", "tip": "pick-fail", "row": 0}  # PickRetry 2


def _renamed_over(mods, job, workdir):
    """A copy of the job renamed over it while it exists: another inode."""
    shutil.copy(str(job), str(workdir / "copy.pcb"))
    os.replace(str(workdir / "copy.pcb"), str(job))
    return True


def _deleted_and_made_again(make):
    """The job deleted (its sidecars too, by the remove verb) once the failed call closed its
    connection, so that nothing holds its inode, and made again by `make` under that inode number
    where the file system gives it; whether it did. A copy on a medium is taken before."""
    def change(mods, job, workdir):
        _failed_call(mods, job)
        inode = os.stat(str(job)).st_ino
        medium = workdir / "medium.pcb"
        if medium.exists():
            medium.unlink()
        assert mods.file.file_opt("export", "demo.pcb", str(medium)) == "ok"
        assert mods.file.file_opt("remove", "demo.pcb") == "ok"
        return inodes.make_under(str(job), inode, lambda path: make(mods, workdir, path))
    return change


def _another_job_copied_in(mods, workdir, path):
    shutil.copy(str(workdir / "other.pcb"), path)


def _imported_again(mods, workdir, path):
    template = mods.base.app_dir() + "workfile.temp"  # what an import checks the file against
    if not os.path.exists(template):
        make_db(template, (SQL / "seed" / "workfile.sql").read_text())
    assert mods.file.file_opt("import", str(workdir / "medium.pcb"), os.path.basename(path)) == "ok"


# The rows an "assemble" handed out belong to the job file it read; a file that takes the job's name
# afterwards, also one that gets the deleted file's inode number, counts no failed attempt for them.
# Other programs on the machine may take a freed number first: a few rounds, until one gets it.
@pytest.mark.parametrize("change, then", [
    (_renamed_over, "assemble"),
    # another job in a pass of its own
    (_deleted_and_made_again(_another_job_copied_in), "affine-panel"),
    # the same job back from a medium: a job file of its own all the same
    (_deleted_and_made_again(_imported_again), "assemble"),
], ids=["renamed over", "another job copied in", "exported and imported again"])
def test_handed_out_rows_are_not_taken_over_by_a_job_file_made_anew(mods, job, workdir, change, then):
    shutil.copy(str(job), str(workdir / "other.pcb"))
    call(mods, "sync", "other.pcb")
    for _ in range(4):
        call(mods, "sync", "demo.pcb")
        assert first_placement(mods) == {"action": "assemble", "1": 0, "2": 1}
        reused = change(mods, job, workdir)
        assert call(mods, "next-action")["action"] == then
        assert sql(job, "SELECT max(Attempts) FROM RunComp") == [(0,)]
        if reused:
            return
    pytest.skip("the file system gave the deleted job's inode number to no new file")


def _copied_outside(mods, workdir):
    shutil.copy(str(workdir / "demo.pcb"), str(workdir / "demo_copy.pcb"))


def _copied_by_the_pages(mods, workdir):
    assert mods.file.file_opt("copy", "demo.pcb") == "ok"


# Each job file has a name of its own in its run state: a copy is named anew, whoever made it.
@pytest.mark.parametrize("copy", [_copied_outside, _copied_by_the_pages], ids=["outside", "by the pages"])
def test_a_copy_of_a_job_file_is_named_anew(mods, job, workdir, copy):
    call(mods, "sync", "demo.pcb")
    copy(mods, workdir)
    call(mods, "work-status", "demo_copy.pcb")
    names = [sql(workdir / n, "SELECT Value FROM RunJob WHERE Name = 'FileId'") for n in ("demo.pcb", "demo_copy.pcb")]
    assert all(len(found) == 1 and found[0][0] for found in names)
    assert names[0] != names[1]


def test_rows_to_place_are_the_pending_rows_in_placing_order(mods, job):
    call(mods, "sync", "demo.pcb")
    assert call(mods, "rows-to-place", "demo.pcb") == [0, 1, 3, 4]  # Q1 is skipped
    call(mods, "set-comp-done", "", 0)
    call(mods, "skip-comp", "demo.pcb", 4)
    sql(job, "UPDATE Component SET Panel = '1' WHERE Designator = 'R2'")
    sql(job, "UPDATE Component SET Panel = '2' WHERE Designator = 'C1'")
    assert call(mods, "rows-to-place", "demo.pcb") == [3, 1]


# Run checks the rows before anything is recorded: on a job with no pass open, those a new pass would
# place (the ones no nozzle serves left out, as "sync" leaves them), and the job file stays as it was,
# also one written before the run state was kept in it (its tables are made only by a call that goes on);
# so does the check of its marks.
RUN_STATE_DROPPED = "".join("DROP %s %s;" % (kind, name) for kind, name in [
    ("TRIGGER", "RunEdit_compInsert"), ("TRIGGER", "RunEdit_compDelete"), ("TRIGGER", "RunEdit_compUpdate"),
    ("INDEX", "RunPCB_name"), ("INDEX", "RunComponent_footprint"), ("TABLE", "RunComp"), ("TABLE", "RunJob")])


@pytest.mark.parametrize("before", ["new job", "job done", "job without the run state"])
def test_rows_to_place_write_nothing(mods, job, appdir, before):
    set_option(appdir, "setting.db", "SystemOptions", "Head2Nozzle", "CN999")  # nothing serves SOT23's Q
    sql(job, "UPDATE Component SET Skip = 'False'")
    if before == "job without the run state":
        db = sqlite3.connect(str(job))
        db.executescript(RUN_STATE_DROPPED)
        db.close()
        assert not sql(job, "SELECT name FROM sqlite_master WHERE name LIKE 'Run%'")
    if before == "job done":
        call(mods, "sync", "demo.pcb")
        run_pass(mods)
    kept = job.read_bytes()
    assert call(mods, "rows-to-place", "demo.pcb") == [0, 1, 3, 4]
    assert call(mods, "unread-marks", "demo.pcb") == []
    assert job.read_bytes() == kept
    assert call(mods, "sync", "demo.pcb") == ["Q1"]
    assert call(mods, "rows-to-place", "demo.pcb") == [0, 1, 3, 4]


# What the run does with a place refused for its target: the row set aside ("skip-comp"), so it
# counts no failed attempt and is not handed out again; two such rows of one cycle cost no more parts.
def test_rows_set_aside_during_their_cycle_are_not_tried_again(mods, job):
    call(mods, "sync", "demo.pcb")
    assert first_placement(mods) == {"action": "assemble", "1": 0, "2": 1}
    call(mods, "skip-comp", "demo.pcb", 0)
    call(mods, "skip-comp", "demo.pcb", 1)
    answers = run_pass(mods)
    assert sorted(placed(answers)) == [3, 4]
    assert [state_of(job, d) for d in ("R1", "C1")] == ["Left", "Left"]
    assert sql(job, "SELECT max(Attempts) FROM RunComp") == [(0,)]


def test_a_part_retained_after_the_pass_ended_reopens_it(mods, job):
    call(mods, "sync", "demo.pcb")
    run_pass(mods)
    assert call(mods, "is-over", "demo.pcb") == "true"
    call(mods, "set-comp-retained", "demo.pcb", 4)  # C2's check ended after the completion
    assert call(mods, "is-over", "demo.pcb") == "false"
    assert placed(run_pass(mods)) == [4]


def test_a_part_retained_in_another_job_reopens_nothing(mods, job, workdir):
    import shutil
    shutil.copy(str(job), str(workdir / "other.pcb"))
    call(mods, "sync", "demo.pcb")
    run_pass(mods)
    call(mods, "sync", "other.pcb")  # the operator runs another job before demo's check answers
    run_pass(mods)
    assert call(mods, "set-comp-retained", "demo.pcb", 4) == "other-job"
    assert call(mods, "is-over", "other.pcb") == "true"
    assert call(mods, "is-over", "demo.pcb") == "true"


KILLS = 30


def test_kills_during_placing_place_every_component_once(mods, job, appdir, workdir, tmp_path):
    """The run killed (SIGKILL) at random moments of its placements, resumed each time, the
    interrupted placements answered as the board shows them: every component on the board once."""
    import os
    import random
    import signal
    import subprocess
    import time
    rows = ",".join("('K%d', '%s', '%s', 'False', '1')" % (n, *(("10K", "R0402") if n % 2 else ("1u", "C0603")))
                    for n in range(100))
    sql(job, "INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel) VALUES " + rows)
    board = tmp_path / "board.txt"
    board.write_text("")
    helper = [sys_executable(), str(pathlib.Path(__file__).with_name("placing_helper.py")), "demo.pcb", str(board)]
    env = dict(os.environ, PYTHONPATH=str(appdir / "python"))
    chance = random.Random(39)
    kills, lives = 0, 0
    while lives < KILLS * 3:
        lives += 1
        child = subprocess.Popen(helper, env=env, stdout=subprocess.PIPE, text=True)
        try:
            wanted = chance.randint(1, 2) if kills < KILLS else None  # at most two placements a life
            seen = 0
            for line in child.stdout:
                if line.startswith("placing"):
                    seen += 1
                    if seen == wanted:
                        time.sleep(chance.uniform(0, 0.008))
                        child.send_signal(signal.SIGKILL)
                        kills += 1
                        break
            code = child.wait(timeout=60)
        finally:
            if child.poll() is None:
                child.kill()
                child.wait()
            child.stdout.close()
        if code == 0:
            break
        assert code == -signal.SIGKILL, "the helper ended with %s" % code
    on_board = board.read_text().split()
    expected = [d for d, skip in sql(job, "SELECT Designator, Skip FROM Component") if skip != "True"]
    twice = sorted({d for d in on_board if on_board.count(d) > 1})
    skipped = sorted(d for d in expected if d not in on_board)
    print("kills %d, placed twice %d, skipped %d" % (kills, len(twice), len(skipped)))
    assert kills >= KILLS and code == 0
    assert (twice, skipped) == ([], [])


def sys_executable():
    import sys
    return sys.executable


# ---- the connections kept between calls ----------------------------------------------------------

def _replace_with(path, statement):
    """A copy of database `path` changed by `statement`, renamed over it as the job-file verbs do."""
    import os
    import shutil
    copy = str(path) + ".new"
    shutil.copy(str(path), copy)
    sql(copy, statement)
    os.replace(copy, str(path))


def _made_again(path, statement):
    import os
    data = path.read_bytes()
    os.remove(str(path))
    path.write_bytes(data)
    sql(path, statement)


@pytest.mark.parametrize("change, verb, expected", [
    # a write of another connection is seen by the next call
    (lambda job, app: sql(job, "DELETE FROM Component WHERE Designator = 'C2'"), "work-status", 4),
    # the path names another file: renamed over, or deleted and made again
    (lambda job, app: _replace_with(job, "DELETE FROM Component WHERE Designator IN ('C2', 'R2')"), "work-status", 3),
    (lambda job, app: _made_again(job, "DELETE FROM Component WHERE Designator = 'R1'"), "work-status", 4),
    # the attached library and the settings replaced on disk
    (lambda job, app: _replace_with(app / "library.db", "UPDATE FootprintLib SET NozzleTypes = 'CN999;'"
                                                        " WHERE Name = 'R0402'"), "sync", ["R1", "R2"]),
    (lambda job, app: _replace_with(app / "setting.db", "UPDATE SystemOptions SET Value = 'CN999'"
                                                        " WHERE Name = 'Head1Nozzle'"), "sync", ["R1", "R2"]),
], ids=["written", "renamed-over", "made-again", "library-replaced", "settings-replaced"])
def test_each_call_reads_the_file_its_path_names_now(mods, job, appdir, change, verb, expected):
    assert call(mods, "sync", "demo.pcb") == "ok"
    assert call(mods, "work-status", "demo.pcb")["compCount"] == 5
    change(job, appdir)
    answer = call(mods, verb, "demo.pcb")
    assert (answer["compCount"] if verb == "work-status" else answer) == expected
    call(mods, "sync", "demo.pcb")  # and the run goes on with that file
    assert call(mods, "next-action")["action"] == "affine-panel"


def test_no_call_leaves_a_database_locked(mods, job, appdir):
    """Between calls every database can be written at once by another connection (the pages', the
    program's), also after a call that stopped reading a query half way."""
    def unlocked(path):
        db = sqlite3.connect(str(path), timeout=0)
        try:
            db.execute("BEGIN EXCLUSIVE")
            db.rollback()
        finally:
            db.close()
    def check(*args):
        answer = call(mods, *args)
        for path in (job, appdir / "setting.db", appdir / "library.db", appdir / "system.db", appdir / "log.db"):
            unlocked(path)
        return answer
    check("sync", "demo.pcb")
    for _ in range(10):
        answer = check("next-action")
        assert mods.database.loginput_opt(True, "demo.pcb", "Run", "Key", "", "") == "ok"
        if answer["action"] == "abort":
            break
        if answer["action"] == "affine-panel":
            check("affine-panel-ok", answer["pts"])
        for key in ("1", "2"):
            if key in answer:
                check("set-comp-placing", "", answer[key])
                check("set-comp-done", "", answer[key])
    assert answer["action"] == "abort"
    with pytest.raises(Exception):
        call(mods, "set-comp-done", "", 99)  # a failed call leaves nothing locked either
    check("is-over", "demo.pcb")


def test_calls_from_another_thread_use_connections_of_their_own(mods, job):
    import threading
    assert call(mods, "sync", "demo.pcb") == "ok"
    assert mods.database.loginput_opt(True, "demo.pcb", "Run", "Key", "", "") == "ok"
    answers = []
    def other():
        answers.append(call(mods, "work-status", "demo.pcb")["compCount"])
        answers.append(mods.database.loginput_opt(True, "demo.pcb", "Run", "Key", "", ""))
    worker = threading.Thread(target=other)
    worker.start()
    worker.join(timeout=30)
    assert not worker.is_alive() and answers == [5, "ok"]
    assert call(mods, "work-status", "demo.pcb")["compCount"] == 5
