"""The run strategy after edits of the component list made between its calls (on the small job of
test_strategy): which edits end the pass, what the rows then name, and that a call compares the
lists only after such an edit. The job file's run-state schema as the template, the run and an
import see it."""
import re
import sqlite3

import pytest

from test_strategy import SQL, call, first_placement, job, placed, run_pass, sql  # noqa: F401 - job is a fixture

COLUMNS = "Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel, Area, Status"
# R1 and C1 of panel 1 are placed, R2 of panel 2 (row 3) is being placed when the list is edited.
EDITS = {
    "nothing": [],
    "a moved row": ["UPDATE Component SET rowid = 99 WHERE Designator = 'C1'"],
    "a deleted row": ["DELETE FROM Component WHERE Designator = 'Q1'"],
    "an inserted row": ["INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel)"
                        " VALUES ('R3', '10K', 'R0402', 'False', '1')"],
    "the same rows written again": [
        "CREATE TEMP TABLE Saved AS SELECT rowid AS Id, %s FROM Component" % COLUMNS,
        "DELETE FROM Component",
        "INSERT INTO Component (rowid, %s) SELECT Id, %s FROM Saved" % (COLUMNS, COLUMNS)],
    "a designator changed": ["UPDATE Component SET Designator = 'R9' WHERE Designator = 'R2'"],
    "a designator changed and changed back": ["UPDATE Component SET Designator = 'R9' WHERE Designator = 'R2'",
                                              "UPDATE Component SET Designator = 'R2' WHERE Designator = 'R9'"],
    "a position changed": ["UPDATE Component SET X = 12.5 WHERE Designator = 'C2'"],
    "a panel changed": ["UPDATE Component SET Panel = '1' WHERE Designator = 'C2'"],
    "a row removed and another added": ["DELETE FROM Component WHERE Designator = 'Q1'",
                                         "INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel)"
                                         " VALUES ('Q1', 'Q', 'SOT23', 'True', '1')"],
    "a run row removed": ["DELETE FROM RunComp WHERE CompRowid = 2"],
}


def edit(path, statements):
    db = sqlite3.connect(str(path))
    try:
        with db:
            for statement in statements:
                db.execute(statement)
    finally:
        db.close()


def kind(answer):
    return answer.get("tip") or answer["action"]


def observe(mods):
    """What the run and the work page are told after the edit: whether the pass is over, the current
    and counted rows, the rows asked about on resume (designator, row), the next action, the first
    action of a new pass, and the rows that pass places (an interrupted row placed again)."""
    status = call(mods, "work-status", "demo.pcb")
    seen = (call(mods, "is-over", "demo.pcb"), status["currentComp"], status["compCount"],
            [(i["designator"], i["row"]) for i in call(mods, "placing-rows", "demo.pcb")])
    answer = call(mods, "next-action")
    seen += (kind(answer), answer.get("rows"))
    call(mods, "sync", "demo.pcb")
    asked = call(mods, "next-action")
    if asked.get("tip") == "placing":
        call(mods, "settle-placing", "demo.pcb", {str(i["id"]): "again" for i in asked["items"]})
    return seen + (kind(asked), sorted(placed(run_pass(mods))))


# What the run told before the strategy counted the list's edits, case by case.
GOES_ON = ("false", 4, 5, [("R2", 3)], "placing", [3], "placing", [3, 4])


# A pass ended by the edit is unfinished while a row of the list as it is now is not placed (the work
# page asks whether to go on), goes on at the first of them, and the next pass places those alone: R1
# and C1 stay placed wherever they keep their rowid and designator. A row moved (C1, renumbered) or
# renamed (R2 as R9) is another row, and so is one whose record was removed.
@pytest.mark.parametrize("name, expected", [
    ("nothing", GOES_ON),
    ("a moved row", ("false", 4, 5, [("R2", 2)], "abort", None, "placing", [2, 3, 4])),
    ("a deleted row", ("false", 2, 4, [("R2", 2)], "abort", None, "placing", [2, 3])),
    ("an inserted row", ("false", 5, 6, [("R2", 3)], "abort", None, "placing", [3, 4, 5])),
    ("the same rows written again", GOES_ON),
    ("a designator changed", ("false", 3, 5, [("R2", 3)], "abort", None, "affine-panel", [3, 4])),
    ("a designator changed and changed back", GOES_ON),
    ("a position changed", GOES_ON),
    ("a panel changed", GOES_ON),
    ("a row removed and another added", ("false", 2, 5, [("R2", 2)], "abort", None, "placing", [2, 3])),
    ("a run row removed", ("false", 1, 5, [("R2", 3)], "abort", None, "placing", [1, 3, 4])),
])
def test_an_edit_between_calls_ends_the_pass_exactly_when_the_rows_change(mods, job, name, expected):
    call(mods, "sync", "demo.pcb")
    assert first_placement(mods) == {"action": "assemble", "1": 0, "2": 1}
    call(mods, "set-comp-done", "", 0)
    call(mods, "set-comp-done", "", 1)
    call(mods, "set-comp-placing", "", 3)
    assert call(mods, "work-status", "demo.pcb")["currentComp"] == 4  # rows mapped before the edit
    edit(job, EDITS[name])
    assert observe(mods) == expected


@pytest.mark.parametrize("name", ["a moved row", "the same rows written again", "a panel changed",
                                  "a position changed"])
def test_the_lists_are_compared_and_rows_mapped_only_after_an_edit_of_them(mods, job, name):
    call(mods, "sync", "demo.pcb")
    kept = next(entry[0] for key, entry in mods.base._kept().items() if key[0] == str(job))
    statements = []
    kept.set_trace_callback(statements.append)

    def scans(verb):
        """Whether the call compared the lists, and whether it read the rows anew."""
        statements.clear()
        call(mods, verb, "demo.pcb")
        return (any("JOIN RunComp r ON r.CompRowid = c.rowid" in s for s in statements),
                any("FROM Component ORDER BY rowid" in s for s in statements))

    scans("work-status")
    assert scans("work-status") == (False, False)
    edit(job, EDITS[name])
    changed = name != "a position changed"
    assert scans("work-status") == (changed, changed)
    assert scans("work-status") == (False, False)
    assert scans("is-over") == (False, False)


def run_state_schema(db):
    return {name: " ".join(text.split()) for name, text in db.execute(
        "SELECT name, sql FROM sqlite_master WHERE (name LIKE 'Run%' OR tbl_name LIKE 'Run%') AND sql IS NOT NULL")}


def test_the_template_holds_the_run_state_the_strategy_makes(mods, job):
    template = run_state_schema(sqlite3.connect(":memory:").executescript(
        (SQL / "seed" / "workfile.sql").read_text()))
    made = sqlite3.connect(":memory:")
    made.executescript("CREATE TABLE Component (Designator TEXT, Footprint TEXT, Panel TEXT);"
                       "CREATE TABLE PCB (Name TEXT, Value NUMERIC);" + mods.database.RUN_STATE_SQL)
    assert run_state_schema(made) == template
    assert set(template) == mods.file.RUN_STATE_TABLES | mods.file.RUN_STATE_EXTRAS \
        == {"RunComp", "RunJob"} | mods.database.RUN_STATE_EXTRAS


def older_template():
    """The template as it was before the run counted the list's edits."""
    text = (SQL / "seed" / "workfile.sql").read_text()
    text = re.sub(r"CREATE INDEX Run\w+[^;]*;", "", text)
    text = re.sub(r"CREATE TRIGGER RunEdit_\w+.*?END;", "", text, flags=re.DOTALL)
    return text.replace(", ('Edits', '0'), ('EditsChecked', '')", "")


@pytest.mark.parametrize("made, imported", [
    ("by the template", "ok"),
    ("by an older template", "ok"),
    ("by an older template, then run", "ok"),
    ("by an older template, without run tables", "ok"),
    ("with the run's triggers but without RunJob", "error"),
])
def test_a_job_file_with_or_without_the_run_state_is_imported(mods, job, appdir, workdir, tmp_path, made, imported):
    seed = (SQL / "seed" / "workfile.sql").read_text()
    sqlite3.connect(str(appdir / "workfile.temp")).executescript(seed).close()
    source = workdir / "source.pcb"
    sqlite3.connect(str(source)).executescript(seed if made == "by the template" else older_template()).close()
    if made == "by an older template, then run":
        call(mods, "sync", "source.pcb")
        assert len(run_state_schema(sqlite3.connect(str(source)))) == len(mods.database.RUN_STATE_EXTRAS) + 2
    elif made == "by an older template, without run tables":
        edit(source, ["DROP TABLE RunComp", "DROP TABLE RunJob"])
    elif made.endswith("without RunJob"):
        call(mods, "sync", "source.pcb")
        edit(source, ["DROP TABLE RunJob"])
    outside = tmp_path / "outside.pcb"
    outside.write_bytes(source.read_bytes())
    answer = mods.file.file_opt("import", str(outside), "copied.pcb")
    assert answer.split(":")[0] == imported, answer


A, P = "assemble", "affine-panel"


# Both panels with marks are surveyed before the first part (SURVEY), which anchors the panel placed
# first; each other panel is looked at again before its parts, a panel without marks (10, 3) by a look
# at the panel with marks nearest its first part.
SURVEY = [(P, 1), (P, 2)]


@pytest.mark.parametrize("panels, order", [
    (["2", None, "1", "1.9", "x"], SURVEY + [(A, 1, 2), (A, 3, 4), (P, 2), (A, 0, None)]),
    (["2", "10", "1", "2", "1"], SURVEY + [(A, 4, 2), (P, 2), (A, 0, None), (A, 3, None), (P, 1), (A, 1, None)]),
    ([" 2", "2abc", "-1", "", "3"], SURVEY + [(A, 3, 2), (P, 2), (A, 0, 1), (P, 2), (A, 4, None)]),
], ids=["null-and-text", "apart", "blanks-and-suffixes"])
def test_a_panel_job_places_in_the_order_of_its_panel_numbers(mods, job, panels, order):
    """A panel text is read as its number (board.PANEL_NUMBER: as SQL casts it, one below 1 as panel
    1), for the order, the anchoring and the mates alike: a row is placed and paired with the rows of
    the panel it is anchored for; the rows of a panel that are not consecutive come in row order."""
    edit(job, ["UPDATE Component SET Skip = 'False'"])
    edit(job, ["UPDATE Component SET Panel = %s WHERE rowid = %d" % ("NULL" if p is None else "'%s'" % p, rowid)
               for rowid, p in enumerate(panels, 1)])
    call(mods, "sync", "demo.pcb")
    answers = run_pass(mods)
    assert answers[-1] == {"action": "abort"}
    assert [(P, a["id"]) if a["action"] == P else (A, a.get("1"), a.get("2")) for a in answers[:-1]] == order


# ---- a run the edit ends -----------------------------------------------------------------------

def designators(job, rows=None):
    """The designators of `rows` of the list as it is now (every row's for None)."""
    names = [d for (d,) in sql(job, "SELECT Designator FROM Component ORDER BY rowid")]
    return names if rows is None else [names[r] for r in rows]


def done_in_file(job):
    """The pass's rows recorded placed, by the designators they were handed out with."""
    return [d for (d,) in sql(job, "SELECT Designator FROM RunComp WHERE State = 'Done' ORDER BY CompRowid")]


def left_named(answer):
    return [(item["designator"], item["panel"]) for item in answer["changed"]]


# R1 (row 0) went down before the edit, C1 (row 1, the other head's) after it: the run still names C1
# row 1, as it numbered the rows when its pass began, whatever the list numbers it now (Q1, skipped,
# after R1's deletion). The run then stops, naming the rows the list holds now that are not placed, by
# panel; asked again, it stops again. Run again places those alone: every part goes down once.
@pytest.mark.parametrize("statements, left", [
    (["INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel) VALUES ('R3', '10K', 'R0402', 'False', '1')"],
     [("R3", 1), ("R2", 2), ("C2", 2)]),
    (["DELETE FROM Component WHERE Designator = 'R1'"], [("R2", 2), ("C2", 2)]),
    (["DELETE FROM Component WHERE Designator = 'C2'"], [("R2", 2)]),
    (["UPDATE Component SET Designator = 'R9' WHERE Designator = 'R2'"], [("R9", 2), ("C2", 2)]),
], ids=["a row added", "a placed row deleted", "a row to place deleted", "a row to place renamed"])
def test_a_run_the_list_changed_under_stops_and_run_again_places_what_is_left(mods, job, statements, left):
    call(mods, "sync", "demo.pcb")
    assert first_placement(mods) == {"action": "assemble", "1": 0, "2": 1}
    call(mods, "set-comp-placing", "", 0)
    call(mods, "set-comp-done", "", 0)
    call(mods, "set-comp-placing", "", 1)
    edit(job, statements)
    call(mods, "set-comp-done", "", 1)
    assert done_in_file(job) == ["R1", "C1"]
    for _ in range(2):
        answer = call(mods, "next-action")
        assert answer["action"] == "abort" and left_named(answer) == left
    assert answer["changed"][0]["panels"] == 2
    assert call(mods, "is-over", "demo.pcb") == "false"  # the work page asks whether to go on
    assert call(mods, "work-status", "demo.pcb")["currentComp"] == designators(job).index(left[0][0])
    call(mods, "sync", "demo.pcb")
    answers = run_pass(mods)
    assert answers[-1] == {"action": "abort"}
    assert sorted(designators(job, placed(answers))) == sorted(d for d, _ in left)


# A part about to go down whose row another connection removed or renamed since it was handed out is
# not recorded (the program then dumps it); the row the run's number names now is left as it was.
@pytest.mark.parametrize("statement", ["DELETE FROM Component WHERE Designator = 'C1'",
                                       "UPDATE Component SET Designator = 'C9' WHERE Designator = 'C1'"])
def test_a_part_whose_row_left_the_list_is_not_recorded_going_down(mods, job, statement):
    call(mods, "sync", "demo.pcb")
    first_placement(mods)
    call(mods, "set-comp-done", "", 0)
    edit(job, [statement])
    with pytest.raises(ValueError, match="no longer in the component list"):
        call(mods, "set-comp-placing", "", 1)
    assert sql(job, "SELECT Designator, State FROM RunComp WHERE State != '' ORDER BY CompRowid") == [("R1", "Done")]
    call(mods, "set-comp-placing", "", 3)  # R2, still in the list: its part may go down
    assert call(mods, "next-action")["action"] == "abort"


# A part found on its nozzle after the edit ended the pass: its row is to place again, and the pass
# stays ended (its rows no longer those of the list); Run again places it with the rest.
def test_a_part_retained_after_an_edit_ended_the_pass_is_placed_by_the_next(mods, job):
    call(mods, "sync", "demo.pcb")
    first_placement(mods)
    call(mods, "set-comp-done", "", 0)
    call(mods, "set-comp-done", "", 1)
    edit(job, ["DELETE FROM Component WHERE Designator = 'Q1'"])
    call(mods, "set-comp-retained", "demo.pcb", 1)  # C1, as the run numbered it
    assert done_in_file(job) == ["R1"]
    assert left_named(call(mods, "next-action")) == [("C1", 1), ("R2", 2), ("C2", 2)]
    call(mods, "sync", "demo.pcb")
    assert sorted(designators(job, placed(run_pass(mods)))) == ["C1", "C2", "R2"]


# The program's own look at the list before Run (the update script) ends the pass as the strategy does:
# Run then places only what is left. The operator's "no" to going on (set-over) starts anew instead.
@pytest.mark.parametrize("over, placed_again", [(False, ["C2"]), (True, ["C2", "R1", "R2"])])
def test_the_update_script_ends_the_pass_as_changed(mods, job, appdir, over, placed_again):
    from test_strategy import open_like_the_program
    call(mods, "sync", "demo.pcb")
    first_placement(mods)
    call(mods, "set-comp-done", "", 0)
    call(mods, "set-comp-done", "", 1)
    call(mods, "set-comp-done", "", 3)
    view = open_like_the_program(job, appdir)
    try:
        view.execute("DELETE FROM Component WHERE Designator = 'C1'")
        view.executescript((SQL / "UpdateComplistData.sql").read_text())
        assert dict(view.execute("SELECT Name, Value FROM RunJob WHERE Name IN ('Pass', 'Changed')")) \
            == {"Pass": "0", "Changed": "1"}
    finally:
        view.close()
    assert call(mods, "is-over", "demo.pcb") == "false"
    if over:
        call(mods, "set-over", "demo.pcb")
        assert call(mods, "is-over", "demo.pcb") == "true"
    call(mods, "sync", "demo.pcb")
    assert sorted(designators(job, placed(run_pass(mods)))) == placed_again


# An edit that leaves nothing to place (the last row to place removed) ends the job as done: the run
# completes, nothing is left to go on with, and the next pass places the whole list again.
def test_an_edit_that_leaves_nothing_to_place_ends_the_job_as_done(mods, job):
    call(mods, "sync", "demo.pcb")
    first_placement(mods)
    for row in (0, 1, 3):
        call(mods, "set-comp-done", "", row)
    edit(job, ["DELETE FROM Component WHERE Designator = 'C2'"])
    assert call(mods, "next-action") == {"action": "abort"}
    assert call(mods, "is-over", "demo.pcb") == "true"
    call(mods, "sync", "demo.pcb")
    assert sorted(designators(job, placed(run_pass(mods)))) == ["C1", "R1", "R2"]
