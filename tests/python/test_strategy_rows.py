"""The run strategy after edits of the component list made between its calls (on the small job of
test_strategy): which edits end the pass, what the rows then name, and that a call compares the
lists only after such an edit. The job file's run-state schema as the template, the run and an
import see it."""
import re
import sqlite3

import pytest

from test_strategy import SQL, call, first_placement, job, placed, run_pass  # noqa: F401 - job is a fixture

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


@pytest.mark.parametrize("name, expected", [
    ("nothing", GOES_ON),
    ("a moved row", ("true", -1, 5, [("R2", 2)], "abort", None, "placing", [0, 2, 3, 4])),
    ("a deleted row", ("true", -1, 4, [("R2", 2)], "abort", None, "placing", [0, 1, 2, 3])),
    ("an inserted row", ("true", -1, 6, [("R2", 3)], "abort", None, "placing", [0, 1, 3, 4, 5])),
    ("the same rows written again", GOES_ON),
    ("a designator changed", ("true", -1, 5, [("R2", 3)], "abort", None, "affine-panel", [0, 1, 3, 4])),
    ("a designator changed and changed back", GOES_ON),
    ("a position changed", GOES_ON),
    ("a panel changed", GOES_ON),
    ("a row removed and another added", ("true", -1, 5, [("R2", 2)], "abort", None, "placing", [0, 1, 2, 3])),
    ("a run row removed", ("true", -1, 5, [("R2", 3)], "abort", None, "placing", [0, 1, 3, 4])),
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
