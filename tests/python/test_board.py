"""The board geometry of a job (board angle, panel units and origins, panel marks, component
generation, correction, points seen on the board, the outline the run bounds parts by), the material
scripts run by Debian's sqlite3, and the fiducial template functions, on a small job file checked
against hand-computed tables."""
import base64
import json
import pathlib
import sqlite3
import subprocess

import pytest

from conftest import make_db

ROOT = pathlib.Path(__file__).resolve().parents[2]
SEED = ROOT / "install" / "sql" / "seed" / "workfile.sql"
SCRIPTS = ROOT / "install" / "sql"


def rows(path, sql, *params):
    con = sqlite3.connect(str(path))
    try:
        with con:
            return [tuple(r) for r in con.execute(sql, params).fetchall()]
    finally:
        con.close()


def run(path, sql, *params):
    con = sqlite3.connect(str(path))
    try:
        with con:
            con.execute(sql, params)
    finally:
        con.close()


@pytest.fixture
def job(mods, workdir):
    """"board.pcb" being edited (its working copy is returned) and "other.pcb" that is not."""
    make_db(workdir / "board.pcb", SEED.read_text())
    make_db(workdir / "other.pcb", SEED.read_text())
    return pathlib.Path(mods.file.edit_backup("backup", "board.pcb"))


def set_row(copy, name, value=None, **cells):
    where, args = "[Name] = ?", [name]
    if value is not None:
        where, args = where + " AND [Value] = ?", [name, value]
    sets = ", ".join("[%s] = ?" % k for k in cells)
    run(copy, "UPDATE [PCB] SET %s WHERE %s" % (sets, where), *(list(cells.values()) + args))


def set_grid(copy, columns, rows_, corners=((10, 20), (90, 22), (12, 70))):
    set_row(copy, "PanelDomain", Value="Single" if columns * rows_ == 1 else "Multiple", X=columns, Y=rows_)
    for value, (x, y) in zip(("LeftBottom", "RightBottom", "LeftTop"), corners):
        set_row(copy, "PanelOffset", value, X=x, Y=y)


def build_panels(mods, copy, columns, rows_, mirrored=(), corners=((10, 20), (90, 22), (12, 70))):
    set_grid(copy, columns, rows_, corners)
    assert mods.board.update_panel_unit("board.pcb") == "ok"
    for n in mirrored:
        run(copy, "UPDATE [PCB] SET [Index] = '1' WHERE [Name] = 'PanelUnit' AND [Value] = ?", str(n))
    assert mods.board.update_panel_list("board.pcb") == "ok"


def approx_rows(actual, expected):
    assert len(actual) == len(expected)
    for a, e in zip(actual, expected):
        assert a == pytest.approx(e, abs=1e-4), (a, e)


# ---- board angle ----

@pytest.mark.parametrize("left, right, angle", [
    ((0, 0), (100, 0), 0.0),
    ((10, 20), (110, 21), 0.5729387),
    ((5, 5), (5, 55), 90.0),
    ((50, 0), (0, 0), 180.0),
])
def test_board_angle_from_the_corners(mods, job, left, right, angle):
    set_row(job, "Origin", X=left[0], Y=left[1])
    set_row(job, "Orthogonality", X=right[0], Y=right[1])
    assert mods.board.update_pcb_theta("board.pcb") == pytest.approx(angle, abs=1e-6)


def test_equal_corners_give_an_error_text(mods, job):
    set_row(job, "Origin", X=3, Y=4)
    set_row(job, "Orthogonality", X=3, Y=4)
    answer = mods.board.update_pcb_theta("board.pcb")
    assert isinstance(answer, str) and answer.startswith("error")


# ---- panel units and origins ----

@pytest.mark.parametrize("columns, rows_, mirrored, origins", [
    (1, 1, (), [(10, 20)]),
    (3, 1, (), [(10, 20), (50, 21), (90, 22)]),
    (3, 1, (2,), [(10, 20), (90, 22), (90, 22)]),
    (1, 2, (), [(10, 20), (12, 70)]),
    (3, 2, (), [(10, 20), (50, 21), (90, 22), (12, 70), (52, 71), (92, 72)]),
    # A mirrored panel's origin is the opposite corner of its grid cell.
    (3, 2, (2, 4), [(10, 20), (92, 72), (90, 22), (54, 121), (52, 71), (92, 72)]),
])
def test_panel_units_and_origins(mods, job, columns, rows_, mirrored, origins):
    build_panels(mods, job, columns, rows_, mirrored)
    listed = rows(job, "SELECT [Value], [X], [Y], [Rotation], [Skip], [Index] FROM [PanelList]")
    assert [str(r[0]) for r in listed] == [str(n) for n in range(1, columns * rows_ + 1)]
    approx_rows([(r[1], r[2]) for r in listed], origins)
    assert {(str(r[3]), r[4]) for r in listed} == {("0", "False")}
    assert [r[5] for r in listed] == [1 if n in mirrored else 0 for n in range(1, len(origins) + 1)]


def test_a_single_board_has_one_unit_whatever_the_grid_says(mods, job):
    set_row(job, "PanelDomain", Value="Single", X=4, Y=3)
    assert mods.board.update_panel_unit("board.pcb") == "ok"
    assert rows(job, "SELECT [Value] FROM [PanelList]") == [(1,)]


@pytest.mark.parametrize("columns, rows_", [(0, 2), ("x", 1), (1.5, 2)])
def test_a_bad_grid_is_refused_and_keeps_the_units(mods, job, columns, rows_):
    build_panels(mods, job, 2, 1)
    set_row(job, "PanelDomain", Value="Multiple", X=columns, Y=rows_)
    assert mods.board.update_panel_unit("board.pcb").startswith("error")
    assert len(rows(job, "SELECT * FROM [PanelList]")) == 2


# ---- panel marks ----

def add_mark(copy, name, value, index, x, y, template):
    run(copy, "INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y], [Type]) VALUES (?, ?, ?, ?, ?, ?)",
        name, value, index, x, y, template)


def test_panel_marks_follow_panel_one(mods, job):
    build_panels(mods, job, 3, 2, mirrored=(2,))
    add_mark(job, "PanelFiducial", "1", 1, 15, 25, "A")
    add_mark(job, "PanelFiducial", "1", 2, 40, 45, "B")
    add_mark(job, "PanelFiducial", "3", 1, 0, 0, "old")
    add_mark(job, "PcbFiducial", "1", 1, 1, 2, "board")
    assert mods.board.update_fiducial_list("board.pcb", 1) == "ok"
    marks = rows(job, "SELECT [Name], CAST([Value] AS TEXT), [Index], [X], [Y], [Type] FROM [FiducialList] ORDER BY [Name], [Value], [Index]")
    expected = [("PanelFiducial", "1", 1, 15, 25, "A"), ("PanelFiducial", "1", 2, 40, 45, "B"),
                # panel 2 mirrored: origin (92, 72), turned half a turn about it
                ("PanelFiducial", "2", 1, 87, 67, "A"), ("PanelFiducial", "2", 2, 62, 47, "B"),
                ("PanelFiducial", "3", 1, 95, 27, "A"), ("PanelFiducial", "3", 2, 120, 47, "B"),
                ("PanelFiducial", "4", 1, 17, 75, "A"), ("PanelFiducial", "4", 2, 42, 95, "B"),
                ("PanelFiducial", "5", 1, 57, 76, "A"), ("PanelFiducial", "5", 2, 82, 96, "B"),
                ("PanelFiducial", "6", 1, 97, 77, "A"), ("PanelFiducial", "6", 2, 122, 97, "B"),
                ("PcbFiducial", "1", 1, 1, 2, "board")]
    assert [m[:3] + m[5:] for m in marks] == [e[:3] + e[5:] for e in expected]
    approx_rows([m[3:5] for m in marks], [e[3:5] for e in expected])


# ---- component generation ----

def fill_list(copy, table, entries):
    for designator, comment, footprint, x, y, rotation in entries:
        run(copy, "INSERT INTO [%s] ([Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation], [Layer]) "
                  "VALUES (?, ?, ?, ?, ?, ?, 'T')" % table, designator, comment, footprint, x, y, rotation)


ORIGINAL = [("R1", "10k", "R0402", 100, 100, 0), ("C1", "1u", "C0603", 110, 100, 170)]


def components(copy):
    return rows(copy, "SELECT [Designator], [X], [Y], [Rotation], [Materiel], [Footprint], [Skip], [Panel], [Area], [Status] "
                      "FROM [Component] ORDER BY rowid")


def test_original_list_on_a_turned_single_board(mods, job):
    build_panels(mods, job, 1, 1)
    set_row(job, "Orthogonality", Value=30)
    fill_list(job, "OriginalList", ORIGINAL)
    assert mods.board.generate_comps("board.pcb", "OriginalList") == "ok"
    got = components(job)
    assert [(g[0],) + g[4:] for g in got] == [("R1", "10k", "R0402", "False", "1", "OriginalList", ""),
                                              ("C1", "1u", "C0603", "False", "1", "OriginalList", "")]
    # C1: 10 mm along the board turned by 30 degrees; 170 + 30 folded to -160.
    approx_rows([g[1:4] for g in got], [(10, 20, 30), (18.6603, 25, -160)])


def test_original_list_on_a_panel_with_a_mirrored_and_a_skipped_panel(mods, job):
    build_panels(mods, job, 3, 2, mirrored=(2,))
    run(job, "UPDATE [PCB] SET [Skip] = 'True' WHERE [Name] = 'PanelUnit' AND [Value] = '6'")
    set_row(job, "Orthogonality", Value=2)
    fill_list(job, "OriginalList", ORIGINAL)
    assert mods.board.generate_comps("board.pcb", "OriginalList") == "ok"
    got = components(job)
    assert [(g[0], g[7], g[6]) for g in got] == [(d, str(p), "True" if p == 6 else "False")
                                                 for p in range(1, 7) for d in ("R1", "C1")]
    origins = [(10, 20), (92, 72), (90, 22), (12, 70), (52, 71), (92, 72)]
    expected = []
    for n, (ox, oy) in enumerate(origins, start=1):
        turn = 2 + (180 if n == 2 else 0)
        import math
        expected.append((ox, oy, turn if turn <= 180 else turn - 360))
        rotation = (170 + turn + 180) % 360 - 180
        expected.append((ox + 10 * math.cos(math.radians(turn)), oy + 10 * math.sin(math.radians(turn)), rotation))
    approx_rows([g[1:4] for g in got], expected)
    # 170 + 2 crosses 180: folded to -188 + 360.
    assert got[1][3] == pytest.approx(172) and got[3][3] == pytest.approx(-8)


def test_manual_list_is_appended_after_the_original_one(mods, job):
    build_panels(mods, job, 2, 1, mirrored=(2,))
    set_row(job, "Orthogonality", Value=5)
    fill_list(job, "OriginalList", ORIGINAL[:1])
    fill_list(job, "ManualList", [("U1", "mcu", "QFN", 12, 21, 90)])
    assert mods.board.generate_comps("board.pcb", "OriginalList") == "ok"
    assert mods.board.generate_comps("board.pcb", "ManualList") == "ok"
    got = components(job)
    assert [(g[0], g[7], g[8]) for g in got] == [("R1", "1", "OriginalList"), ("R1", "2", "OriginalList"),
                                                 ("U1", "1", "ManualList"), ("U1", "2", "ManualList")]
    # 2 x 1: panel 2 mirrored has its origin one pitch past the right-bottom corner, (170, 24); the part,
    # (2, 1) from panel 1's origin, is turned half a turn about it; the board angle is not added again.
    approx_rows([g[1:4] for g in got[2:]], [(12, 21, 90), (168, 23, -90)])


@pytest.mark.parametrize("angle, entries, expected", [
    # 10 mm turned a quarter: cos 90 leaves 6.1e-16 in X
    (90, [("R1", "a", "f", 0, 0, 0), ("C1", "a", "f", 10, 0, 0)], [(0, 0, 90), (0, 10, 90)]),
    # differences of decimals, and a rotation that rounds to -180: kept as 180
    (0, [("R1", "a", "f", 0.3, 0, -179.9999999), ("C1", "a", "f", 0.1, 0.7, 0.2), ("U1", "a", "f", 0.2, 0.6, 0)],
     [(0, 0, 180), (-0.2, 0.7, 0.2), (-0.1, 0.6, 0)]),
])
def test_generated_positions_keep_no_rounding_residue(mods, job, angle, entries, expected):
    build_panels(mods, job, 1, 1)
    set_row(job, "PanelOffset", "LeftBottom", X=0, Y=0)
    assert mods.board.update_panel_list("board.pcb") == "ok"
    set_row(job, "Orthogonality", Value=angle)
    fill_list(job, "OriginalList", entries)
    assert mods.board.generate_comps("board.pcb", "OriginalList") == "ok"
    assert rows(job, "SELECT [X], [Y], [Rotation] FROM [Component] ORDER BY rowid") == expected


@pytest.mark.parametrize("setup", ["empty", "no panels", "bad list"])
def test_generation_refuses_and_writes_nothing(mods, job, setup):
    build_panels(mods, job, 2, 1)
    table = "OriginalList"
    if setup != "empty":
        fill_list(job, table, ORIGINAL)
    if setup == "no panels":
        run(job, "DELETE FROM [PCB] WHERE [Name] = 'PanelUnit'")
    if setup == "bad list":
        table = "Component"
    answer = mods.board.generate_comps("board.pcb", table)
    assert answer.startswith("error")
    assert components(job) == []


# A position that is not a number: the refusal names each such row by its designator (its number
# in the list when it has none) and what it holds, in the list it names.
@pytest.mark.parametrize("table, spoil, told", [
    ("OriginalList", [("C1", "Mid X", "abc")], "OriginalList has positions that are not numbers: C1 (Mid X 'abc')"),
    ("OriginalList", [("R1", "Mid Y", ""), ("C1", "Rotation", "x"), ("C1", "Mid X", "inf")],
     "OriginalList has positions that are not numbers: R1 (Mid Y ''), C1 (Mid X 'inf', Rotation 'x')"),
    # read as the run and the job import read a stored number, not as Python's float() reads text
    ("OriginalList", [("R1", "Mid X", "1_0"), ("C1", "Mid Y", "١٢")],
     "OriginalList has positions that are not numbers: R1 (Mid X '1_0'), C1 (Mid Y '١٢')"),
    ("ManualList", [("U1", "Mid Y", None), ("U1", "Designator", " ")],
     "ManualList has positions that are not numbers: row 1 (Mid Y None)"),
    ("OriginalList", [("B%d" % n, "Mid X", "?") for n in range(12)],
     ", ".join("B%d (Mid X '?')" % n for n in range(10)) + " and 2 more"),
])
def test_generation_names_the_rows_whose_positions_are_not_numbers(mods, job, table, spoil, told):
    build_panels(mods, job, 2, 1)
    fill_list(job, "OriginalList", ORIGINAL + [("B%d" % n, "1k", "R0402", n, 0, 0) for n in range(12)])
    fill_list(job, "ManualList", [("U1", "mcu", "QFN", 12, 21, 90)])
    for designator, column, value in spoil:
        run(job, "UPDATE [%s] SET [%s] = ? WHERE [Designator] = ?" % (table, column), value, designator)
    answer = mods.board.generate_comps("board.pcb", table)
    assert answer.startswith("error: ") and answer.endswith(told), answer
    assert components(job) == []


# ---- material scripts ----

def sqlite3_script(copy, name):
    return subprocess.run(["sqlite3", "-batch", "-bail", str(copy), ".read '%s'" % (SCRIPTS / name)],
                          capture_output=True, timeout=60).returncode


def materials(copy):
    return rows(copy, "SELECT [Name], [Footprint] FROM [Materiel] ORDER BY rowid")


def test_scripts_make_one_material_per_pair(mods, job):
    fill_list(job, "OriginalList", [("R1", "10k", "R0402", 0, 0, 0), ("C1", "1u", "C0603", 1, 0, 0),
                                     ("R2", "10k", "R0402", 2, 0, 0)])
    fill_list(job, "ManualList", [("C9", "1u", "C0603", 0, 0, 0), ("R9", "2k", "R0603", 0, 0, 0),
                                   ("R8", "2k", "R0603", 0, 0, 0)])
    run(job, "INSERT INTO [Component] ([Designator]) VALUES ('old')")
    assert sqlite3_script(job, "GenerateMaterialsFromOriginalList.sql") == 0
    assert materials(job) == [("10k", "R0402"), ("1u", "C0603")]
    assert rows(job, "SELECT COUNT(*) FROM [Component]") == [(0,)]
    assert sqlite3_script(job, "GenerateMaterialsFromManualList.sql") == 0
    assert sqlite3_script(job, "GenerateMaterialsFromManualList.sql") == 0
    assert materials(job) == [("10k", "R0402"), ("1u", "C0603"), ("2k", "R0603")]
    params = rows(job, "SELECT [Stack], [Pitch], [PickHeight], [PlaceHeightOffset], [HoldingHeight], [PickVacuumTime], "
                       "[PlaceVacuumTime], [PickSpeed], [PlaceSpeed], [MovingSpeed], [Accuracy], [PickRetry], [Skip] FROM [Materiel]")
    for stack, pitch, pick, place, hold, vpick, vplace, spick, splace, smove, accuracy, retry, skip in params:
        assert stack == "" and pitch in (0, 2, 4, 8, 12, 16, 20, 24) and -10 <= pick <= 10 and -16 <= place <= 16
        assert -18 <= hold <= 10 and 0 <= vpick <= 3 and 0 <= vplace <= 3 and 1 <= spick <= 150 and 1 <= splace <= 150
        assert 1 <= smove <= 100 and accuracy in ("Low", "Normal", "High") and 1 <= retry <= 10 and skip == "False"


@pytest.mark.parametrize("script", ["GenerateMaterialsFromOriginalList.sql", "GenerateMaterialsFromManualList.sql"])
def test_a_failing_script_exits_non_zero_and_changes_nothing(mods, job, script):
    fill_list(job, "OriginalList", ORIGINAL)
    fill_list(job, "ManualList", [("R9", "2k", "R0603", 0, 0, 0)])
    run(job, "INSERT INTO [Component] ([Designator]) VALUES ('kept')")
    run(job, "INSERT INTO [Materiel] ([Name], [Footprint]) VALUES ('kept', 'F')")
    run(job, "CREATE TRIGGER refuse BEFORE INSERT ON Materiel BEGIN SELECT RAISE(ABORT, 'refused'); END")
    assert sqlite3_script(job, script) != 0
    assert materials(job) == [("kept", "F")]
    assert rows(job, "SELECT [Designator] FROM [Component]") == [("kept",)]


# ---- generation after the material steps, in one transaction ----

ORIGINAL_SQL, MANUAL_SQL = "GenerateMaterialsFromOriginalList.sql", "GenerateMaterialsFromManualList.sql"
KEPT = ([("kept", "F")], [("kept",)])


@pytest.mark.parametrize("table, before, spoil, expected", [
    ("OriginalList", [ORIGINAL_SQL], None, ([("10k", "R0402"), ("1u", "C0603")], [("R1",), ("C1",)])),
    ("ManualList", [ORIGINAL_SQL, MANUAL_SQL, "OriginalList"], None,
     ([("10k", "R0402"), ("1u", "C0603"), ("mcu", "QFN")], [("R1",), ("C1",), ("U1",)])),
    ("ManualList", ["DELETE FROM [Component]", "DELETE FROM [Materiel]", MANUAL_SQL], None,
     ([("mcu", "QFN")], [("U1",)])),
    # the script succeeds, the generation after it fails: the script's work is undone
    ("OriginalList", [ORIGINAL_SQL], "UPDATE [OriginalList] SET [Mid X] = 'abc'", KEPT),
    ("ManualList", [ORIGINAL_SQL, MANUAL_SQL, "OriginalList"], "DELETE FROM [ManualList]", KEPT),
    ("OriginalList", ["DELETE FROM [Materiel]", "DROP TABLE [PCB]"], None, KEPT),
    ("OriginalList", "GenerateMaterialsFromOriginalList.sql", None, KEPT),
])
def test_material_steps_and_generation_succeed_or_fail_together(mods, job, appdir, table, before, spoil, expected):
    for script in (ORIGINAL_SQL, MANUAL_SQL):
        (appdir / script).write_bytes((SCRIPTS / script).read_bytes())
    build_panels(mods, job, 1, 1)
    fill_list(job, "OriginalList", ORIGINAL)
    fill_list(job, "ManualList", [("U1", "mcu", "QFN", 12, 21, 90)])
    run(job, "INSERT INTO [Component] ([Designator]) VALUES ('kept')")
    run(job, "INSERT INTO [Materiel] ([Name], [Footprint]) VALUES ('kept', 'F')")
    if spoil:
        run(job, spoil)
    answer = mods.board.generate_comps("board.pcb", table, before)
    assert (answer == "ok") == (expected is not KEPT), answer
    assert (materials(job), rows(job, "SELECT [Designator] FROM [Component] ORDER BY rowid")) == expected


# ---- correction ----

def place(copy, entries):
    for designator, x, y, rotation, panel in entries:
        run(copy, "INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Panel]) VALUES (?, ?, ?, ?, ?)",
            designator, x, y, rotation, panel)


@pytest.mark.parametrize("origins, targets, panels, expected", [
    # one pair: a shift of panel 1 only
    ({"0": [10, 0]}, {"0": [11, 2]}, {"0": "1"}, [(11, 2, 0), (1, 12, 175), (10, 0, 0)]),
    # two pairs: a quarter turn about the platform origin; 175 + 90 folded
    ({"0": [10, 0], "1": [0, 10]}, {"0": [0, 10], "1": [-10, 0]}, {"0": "1", "1": 1},
     [(0, 10, 90), (-10, 0, -95), (10, 0, 0)]),
    # entries never taught: nothing moves
    ({"0": [10, 0], "1": [0, 10]}, {"0": [10, 0], "1": [0, 10]}, {"0": "1", "1": "1"},
     [(10, 0, 0), (0, 10, 175), (10, 0, 0)]),
    # each panel by its own entries
    ({"0": [10, 0], "1": [10, 0]}, {"0": [10, 1], "1": [9, 0]}, {"0": "1", "1": "2"},
     [(10, 1, 0), (0, 11, 175), (9, 0, 0)]),
    # 50 mm by two entries that agree: one rigid move, taken
    ({"0": [10, 0], "1": [0, 10]}, {"0": [60, 0], "1": [50, 10]}, {"0": "1", "1": "1"},
     [(60, 0, 0), (50, 10, 175), (10, 0, 0)]),
    # entries 20 mm apart taught 0.3 mm farther apart: each 0.15 mm off the fit, within its limit
    ({"0": [10, 0], "1": [-10, 0]}, {"0": [10.15, 0], "1": [-10.15, 0]}, {"0": "1", "1": "1"},
     [(10, 0, 0), (0, 10, 175), (10, 0, 0)]),
])
def test_correction_moves_each_named_panel(mods, job, origins, targets, panels, expected):
    place(job, [("A", 10, 0, 0, "1"), ("B", 0, 10, 175, "1"), ("C", 10, 0, 0, "2")])
    assert mods.board.correction("board.pcb", origins, targets, panels) == "ok"
    approx_rows(rows(job, "SELECT [X], [Y], [Rotation] FROM [Component] ORDER BY rowid"), expected)


# Maps that hold no entries to correct by: refused with an error text, nothing written.
@pytest.mark.parametrize("origins, targets, panels", [
    ({}, {}, {}),
    ({"0": [1, 1]}, {}, {"0": "1"}),
    ({"0": [1]}, {"0": [1, 1]}, {"0": "1"}),
    ({"0": [float("nan"), 1]}, {"0": [1, 1]}, {"0": "1"}),
    ("x", {}, {}),
])
def test_correction_refuses_maps_without_entries(mods, job, origins, targets, panels):
    place(job, [("A", 10, 0, 0, "1")])
    before = job.read_bytes()
    answer = mods.board.correction("board.pcb", origins, targets, panels)
    assert answer.startswith("error"), answer
    assert job.read_bytes() == before


# Pairs that no rigid move of their panel fits within 0.2 mm were taught on another part: refused,
# nothing written. The operator's answer gives each entry off its panel's move and how far (mm);
# the log names them (designator, where it was and where it was taught).
@pytest.mark.parametrize("origins, targets, panels, misfits, logged", [
    # the entries 14.14 mm apart taught 35 mm apart: a click on the wrong part
    ({"0": [10, 0], "1": [0, 10]}, {"0": [10, 0], "1": [-14.749, 24.749]}, {"0": "1", "1": "1"},
     [("0", "1", 10.429), ("1", "1", 10.429)], ["entry 0 A (10, 0) of panel 1", "entry 1 B (0, 10) of panel 1"]),
    # entries 20 mm apart taught 0.5 mm farther apart: each 0.25 mm off the fit
    ({"0": [10, 0], "1": [-10, 0]}, {"0": [10.25, 0], "1": [-10.25, 0]}, {"0": "1", "1": "1"},
     [("0", "1", 0.25), ("1", "1", 0.25)], ["entry 0 A (10, 0) of panel 1", "entry 1 (-10, 0) of panel 1"]),
    # one entry taught 3 mm away along their line, the other never taught: 1.5 mm each
    ({"0": [10, 0], "1": [0, 0]}, {"0": [13, 0], "1": [0, 0]}, {"0": "1", "1": "1"},
     [("0", "1", 1.5), ("1", "1", 1.5)], ["entry 0 A (10, 0) of panel 1", "entry 1 (0, 0) of panel 1"]),
    # a panel that fits is not corrected either while another does not; the entry at no component
    ({"0": [10, 0], "1": [10, 0], "2": [30, 30]}, {"0": [11, 0], "1": [10, 0], "2": [30, 31]},
     {"0": "1", "1": "2", "2": "2"}, [("1", "2", 0.418), ("2", "2", 0.418)],
     ["entry 1 C (10, 0) of panel 2", "entry 2 (30, 30) of panel 2"]),
])
def test_correction_refuses_entries_off_their_panel_move(mods, job, monkeypatch, origins, targets, panels, misfits,
                                                         logged):
    lines = []
    monkeypatch.setattr(mods.base, "log", lines.append)
    place(job, [("A", 10, 0, 0, "1"), ("B", 0, 10, 175, "1"), ("C", 10, 0, 0, "2")])
    before = job.read_bytes()
    answer = mods.board.correction("board.pcb", origins, targets, panels)
    assert answer["limit"] == 0.2
    assert [(m["entry"], m["panel"], m["off"]) for m in answer["misfits"]] == misfits
    assert len(lines) == 1 and [n for n in logged if n not in lines[0]] == [], lines
    assert job.read_bytes() == before


# ---- a job that is not being edited ----

@pytest.mark.parametrize("call", [
    lambda d, n: d.update_pcb_theta(n),
    lambda d, n: d.update_panel_unit(n),
    lambda d, n: d.update_panel_list(n),
    lambda d, n: d.update_fiducial_list(n, 1),
    lambda d, n: d.generate_comps(n, "OriginalList"),
    lambda d, n: d.correction(n, {"0": [0, 0]}, {"0": [1, 1]}, {"0": "1"}),
    lambda d, n: d.taught(n, "LeftBottom"),
    lambda d, n: d.seen(n, "1", 10, 20, "R1"),
])
@pytest.mark.parametrize("name", ["other.pcb", "missing.pcb", "../board.pcb"])
def test_only_the_job_being_edited_is_touched(mods, job, workdir, call, name):
    before = {p.name: p.read_bytes() for p in workdir.glob("*.pcb")}
    copy_before = job.read_bytes()
    answer = call(mods.board, name)
    assert isinstance(answer, str) and answer.startswith("error")
    assert {p.name: p.read_bytes() for p in workdir.glob("*.pcb")} == before
    assert job.read_bytes() == copy_before


# ---- fiducial templates ----

def frame(marks, size=(300, 400), background=40, ink=230):
    import cv2
    import numpy
    picture = numpy.full(size, background, numpy.uint8)
    for x, y, r in marks:
        cv2.circle(picture, (x, y), r, ink, -1)
    return base64.b64encode(cv2.imencode(".png", picture)[1].tobytes()).decode()


def decoded(text):
    import cv2
    import numpy
    return cv2.imdecode(numpy.frombuffer(base64.b64decode(text), numpy.uint8), cv2.IMREAD_GRAYSCALE)


@pytest.mark.parametrize("background, ink", [(40, 230), (220, 30)])
def test_crop_takes_the_mark_nearest_the_centre(mods, background, ink):
    import cv2
    answer = mods.image.crop_temp(frame([(225, 160, 10), (30, 30, 15)], background=background, ink=ink))
    crop = decoded(answer)
    assert crop.shape[0] == crop.shape[1] and 38 <= crop.shape[0] <= 46
    mask = (crop > 128) if ink > background else (crop < 128)
    m = cv2.moments(mask.astype("uint8"))
    centre = (m["m10"] / m["m00"], m["m01"] / m["m00"])
    assert centre == pytest.approx((crop.shape[1] / 2, crop.shape[0] / 2), abs=1.5)


@pytest.mark.parametrize("text", ["", "not base64 !", base64.b64encode(b"no picture").decode(), "FRAME"])
def test_crop_answers_empty_without_a_central_mark(mods, text):
    if text == "FRAME":
        text = frame([(30, 30, 10)])
    assert mods.image.crop_temp(text) == ""


@pytest.fixture
def temps(appdir):
    folder = appdir / "temp"
    folder.mkdir()
    for name in ("fiducial_1.0mm.png", "fiducial_2.0mm.png", "wc1_0.png", "stack_mark.png", "R0402.bulk"):
        (folder / name).write_bytes(name.encode())
    return folder


def test_template_listing_holds_the_fiducial_templates_only(mods, temps):
    assert mods.image.temp_img("get-list") == ["fiducial_1.0mm.png", "fiducial_2.0mm.png"]
    assert mods.image.temp_img("get-list", "", ".bulk") == ["R0402.bulk"]
    assert base64.b64decode(mods.image.temp_img("get-b64", "fiducial_2.0mm.png")) == b"fiducial_2.0mm.png"


@pytest.mark.parametrize("name", ["../x", "a/b", "wc1_0.png", "R0402.bulk", "fiducial_9.png", ""])
def test_template_names_are_checked(mods, temps, name):
    with pytest.raises((ValueError, OSError)):
        mods.image.temp_img("get-b64", name)


# ---- regeneration keeps the materials' set-up ----

SETUP = ("LeftStack03", 8, 0.5, -0.25, 1.5, 0.2, -1, 0.3, 0.4, 90, 110, 60, "High", 5, "note", "True")
SETUP_COLUMNS = ("Stack", "Pitch", "PickOffsetX", "PickOffsetY", "PickHeight", "PlaceHeightOffset", "HoldingHeight",
                 "PickVacuumTime", "PlaceVacuumTime", "PickSpeed", "PlaceSpeed", "MovingSpeed", "Accuracy",
                 "PickRetry", "Comment", "Skip")


def set_up_materials(copy):
    sets = ", ".join("[%s] = ?" % c for c in SETUP_COLUMNS)
    run(copy, "UPDATE [Materiel] SET %s" % sets, *SETUP)


def setups(copy):
    return {(r[0], r[1]): r[2:] for r in rows(copy, "SELECT [Name], [Footprint], %s FROM [Materiel]"
                                                     % ", ".join("[%s]" % c for c in SETUP_COLUMNS))}


@pytest.mark.parametrize("table, before", [
    ("OriginalList", [ORIGINAL_SQL]),
    ("ManualList", [ORIGINAL_SQL, MANUAL_SQL, "OriginalList"]),
    ("ManualList", ["DELETE FROM [Component]", "DELETE FROM [Materiel]", MANUAL_SQL]),
])
def test_regeneration_keeps_the_set_up_of_surviving_materials(mods, job, appdir, table, before):
    for script in (ORIGINAL_SQL, MANUAL_SQL):
        (appdir / script).write_bytes((SCRIPTS / script).read_bytes())
    build_panels(mods, job, 1, 1)
    fill_list(job, "OriginalList", ORIGINAL)
    fill_list(job, "ManualList", [("U1", "mcu", "QFN", 12, 21, 90), ("R1", "10k", "R0402", 0, 0, 0)])
    assert mods.board.generate_comps("board.pcb", table, before) == "ok"
    set_up_materials(job)
    first = setups(job)
    # 10k/R0402 survives; 1u changes its footprint (a new material); mcu/QFN and 1u/C0603 are gone
    run(job, "UPDATE [OriginalList] SET [Footprint] = 'C0805' WHERE [Designator] = 'C1'")
    run(job, "DELETE FROM [ManualList] WHERE [Designator] = 'U1'")
    assert mods.board.generate_comps("board.pcb", table, before) == "ok"
    after = setups(job)
    assert after[("10k", "R0402")] == first[("10k", "R0402")] == SETUP
    assert ("mcu", "QFN") not in after and ("1u", "C0603") not in after
    if ("1u", "C0805") in after:  # the lists that hold it give it today's defaults
        assert after[("1u", "C0805")][:2] == ("", 4)


# ---- the rows the panels were taught for ----

# The imported list with a bottom-side row first, as imported.
LAYERED = [("C9", "1u", "C0603", 80, 95, 0), ("R1", "10k", "R0402", 100, 100, 0), ("C1", "1u", "C0603", 110, 100, 90)]


def teach(mods, *targets):
    for target in targets:
        assert mods.board.taught("board.pcb", target) == "ok", target


def taught_rows(copy):
    return rows(copy, "SELECT CAST([Value] AS TEXT), [Type], [X], [Y], [Index] FROM [PCB] WHERE [Name] = 'Taught' "
                      "ORDER BY rowid")


def taught_on_c9(mods, copy):
    """A 2 x 1 panel whose corners were taught while C9 was the list's first row, panels placed from them."""
    build_panels(mods, copy, 2, 1)
    fill_list(copy, "OriginalList", LAYERED)
    teach(mods, "LeftBottom", "RightBottom")
    assert mods.board.update_panel_list("board.pcb") == "ok"


def reimport(entries):
    def change(copy):
        run(copy, "DELETE FROM [OriginalList]")
        fill_list(copy, "OriginalList", entries)
    return change


# The corners were taught for C9; the list's first row then changed (or not) before the generation.
@pytest.mark.parametrize("change, table, answer", [
    (None, "OriginalList", "ok"),
    (reimport(LAYERED), "OriginalList", "ok"),
    # the layer selector keeps the top side
    (lambda c: run(c, "DELETE FROM [OriginalList] WHERE [Designator] = 'C9'"), "OriginalList", {"taught": "C9", "first": "R1"}),
    # a row moved to the top
    (lambda c: run(c, "UPDATE [OriginalList] SET rowid = 0 WHERE [Designator] = 'C1'"), "OriginalList",
     {"taught": "C9", "first": "C1"}),
    # another file whose first row has the same designator elsewhere
    (reimport([("C9", "1u", "C0603", 81.5, 95, 0)] + LAYERED[1:]), "OriginalList",
     {"taught": "C9 (80, 95)", "first": "C9 (81.5, 95)"}),
    # the hand-made list is taught on the board: its rows do not hang on the first one
    (lambda c: fill_list(c, "ManualList", [("U1", "mcu", "QFN", 12, 21, 90)]), "ManualList", "ok"),
])
def test_generation_refuses_another_first_row_than_the_taught_one(mods, job, change, table, answer):
    taught_on_c9(mods, job)
    assert [r[:2] for r in taught_rows(job)] == [("LeftBottom", "C9"), ("RightBottom", "C9"),
                                                 ("1", "C9"), ("1", "C9"), ("2", "C9"), ("2", "C9")]
    if change:
        change(job)
    assert mods.board.generate_comps("board.pcb", table) == answer
    assert (components(job) == []) == (answer != "ok")


def test_panels_keep_the_rows_they_were_placed_and_taught_for(mods, job):
    def generate():
        return mods.board.generate_comps("board.pcb", "OriginalList", ["DELETE FROM [Component]"])
    taught_on_c9(mods, job)
    run(job, "DELETE FROM [OriginalList] WHERE [Designator] = 'C9'")
    # corners taught again, the panels still where C9 was
    teach(mods, "LeftBottom", "RightBottom")
    assert generate() == {"taught": "C9", "first": "R1"}
    assert mods.board.update_panel_list("board.pcb") == "ok"
    assert generate() == "ok"
    # panel 2 taught while C1 was first
    run(job, "UPDATE [OriginalList] SET rowid = 0 WHERE [Designator] = 'C1'")
    teach(mods, "2")
    run(job, "UPDATE [OriginalList] SET rowid = 9 WHERE [Designator] = 'C1'")
    assert generate() == {"taught": "C1", "first": "R1"}
    # the hand-made list named by the page (coordinate mode 1)
    set_row(job, "Version", X=1)
    fill_list(job, "ManualList", [("U1", "mcu", "QFN", 12, 21, 90)])
    teach(mods, "2")
    assert taught_rows(job)[-1] == ("2", "U1", 12, 21, 1)
    assert generate() == {"taught": "U1", "first": "R1"}
    # new panel units drop the panels' records, the corners' stay
    assert mods.board.update_panel_unit("board.pcb") == "ok"
    assert [r[:2] for r in taught_rows(job)] == [("LeftBottom", "R1"), ("RightBottom", "R1")]


@pytest.mark.parametrize("setup", ["no record", "taught while the list was empty"])
def test_a_job_without_records_generates_as_before(mods, job, setup):
    build_panels(mods, job, 2, 1)
    if setup != "no record":
        teach(mods, "LeftBottom", "RightBottom")
        assert mods.board.update_panel_list("board.pcb") == "ok"
    fill_list(job, "OriginalList", LAYERED[1:])
    assert taught_rows(job) == []
    assert mods.board.generate_comps("board.pcb", "OriginalList") == "ok"


@pytest.mark.parametrize("target", ["3", "RightTop", "", "../x"])
def test_only_a_corner_panel_or_a_panel_is_taught(mods, job, target):
    build_panels(mods, job, 2, 1)
    fill_list(job, "OriginalList", LAYERED)
    assert mods.board.taught("board.pcb", target).startswith("error")
    assert taught_rows(job) == []


# ---- what the generation used: the board and panels it turned into positions ----

@pytest.mark.parametrize("change", [
    "UPDATE [PCB] SET [X] = 15 WHERE [Name] = 'PanelUnit' AND [Value] = '2'",
    "UPDATE [PCB] SET [X] = 5 WHERE [Name] = 'Origin'",
    "UPDATE [PCB] SET [Value] = 3 WHERE [Name] = 'Orthogonality'",
    "UPDATE [PCB] SET [Y] = 30 WHERE [Name] = 'PanelOffset' AND [Value] = 'RightBottom'",
    "UPDATE [PCB] SET [X] = 3 WHERE [Name] = 'PanelDomain'",
    "INSERT INTO [PCB] ([Name], [Value], [Type], [X], [Y], [Index]) VALUES ('Taught', 'LeftBottom', 'C9', 0, 0, 0)",
])
def test_a_board_changed_after_generation_is_told_until_regenerated(mods, job, change):
    build_panels(mods, job, 2, 1)
    fill_list(job, "OriginalList", ORIGINAL)
    assert mods.board.board_changed("board.pcb", True) == "ok"  # nothing generated
    assert mods.board.generate_comps("board.pcb", "OriginalList") == "ok"
    assert mods.board.board_changed("board.pcb", True) == "ok"
    run(job, change)
    assert mods.board.board_changed("board.pcb", True) == "changed"
    run(job, "DELETE FROM [Component]")
    assert mods.board.board_changed("board.pcb", True) == "ok"  # nothing to run
    assert mods.board.generate_comps("board.pcb", "OriginalList") == "ok"
    assert mods.board.board_changed("board.pcb", True) == "ok"


def skip_panel(panel, skip="True"):
    return "UPDATE [PCB] SET [Skip] = '%s' WHERE [Name] = 'PanelUnit' AND [Value] = '%s'" % (skip, panel)


def stamp_with_skips(copy):
    """The stamp as it was kept before a panel's skip was left out of it: each row's Skip too."""
    kept = rows(copy, "SELECT [Name], [Value], [X], [Y], [Type], [Skip], [Index] FROM [PCB] WHERE [Name] IN "
                      "('Origin', 'Orthogonality', 'PanelDomain', 'PanelOffset', 'PanelUnit', 'Taught') "
                      "ORDER BY [Name], [Value], rowid")
    return json.dumps([["" if v is None else str(v) for v in r] for r in kept], ensure_ascii=False)


# A panel's skip moves no place: skipped after the generation (the panel table's skip, or the
# component page's panel-group skip, which skips its rows too) or after the first correction of an
# older job, the job runs where its components are, and so it does when the panel is taken back in.
# A stamp kept with the skips compares without them. What moves a place is still told.
@pytest.mark.parametrize("setup", ["generated", "older job corrected", "stamp kept with the skips"])
@pytest.mark.parametrize("skip", [
    [skip_panel("2")],
    ["UPDATE [Component] SET [Skip] = 'True' WHERE [Panel] = '1'", skip_panel("1")],
    [skip_panel("1"), skip_panel("1", "False")],
], ids=["panel table", "panel group", "taken back in"])
def test_a_panels_skip_leaves_the_job_runnable(mods, job, workdir, setup, skip):
    generate_on(mods, job, "two panels in one row", DESIGNS["small"])
    if setup == "older job corrected":
        run(job, "DELETE FROM [PCB] WHERE [Name] = 'Generated'")
        retaught(mods, job, "2", (0.5, 0.25), 0)
    elif setup == "stamp kept with the skips":
        run(job, "UPDATE [PCB] SET [Value] = ? WHERE [Name] = 'Generated'", stamp_with_skips(job))
    placed, outline = placed_rows(job), run_outline(mods, job, workdir)
    for statement in skip:
        run(job, statement)
    assert mods.board.board_changed("board.pcb", True) == "ok"
    assert placed_rows(job) == placed
    assert run_outline(mods, job, workdir) == outline
    assert mods.board.board_changed("other.pcb") == "ok"
    set_row(job, "PanelUnit", "2", X=15)
    assert mods.board.board_changed("board.pcb", True) == "changed"


# A panel taken back in that has no component of its own to place (none, or every one skipped, as a
# generation with the panel skipped leaves them) would get none of its parts: the run asks to
# generate again, naming it. A panel with a component to place runs, a skipped panel needs none, a
# job whose rows are all skipped names every panel, and a job made by hand places what its rows say.
# A row's panel is read as a number: "02" is panel 2.
@pytest.mark.parametrize("edits, answer", [
    (["DELETE FROM [Component] WHERE [Panel] = '2'"], ["2"]),
    (["DELETE FROM [Component] WHERE [Panel] <> '1'"], ["2", "3"]),
    (["DELETE FROM [Component] WHERE [Panel] = '2'", skip_panel("2")], "ok"),
    (["UPDATE [Component] SET [Skip] = 'True' WHERE [Panel] = '2'", skip_panel("2"), skip_panel("2", "False")], ["2"]),
    (["UPDATE [Component] SET [Skip] = 'True' WHERE [Panel] = '2'"], ["2"]),
    (["UPDATE [Component] SET [Skip] = 'True' WHERE [Panel] = '2' AND [Designator] <> 'U1'"], "ok"),
    (["UPDATE [Component] SET [Skip] = 'True'"], ["1", "2", "3"]),
    (["UPDATE [Component] SET [Skip] = 'True' WHERE [Panel] = '2'", skip_panel("2")], "ok"),
    (["UPDATE [Component] SET [Panel] = '02' WHERE [Panel] = '2'"], "ok"),
    (["UPDATE [Component] SET [Panel] = ' 3' WHERE [Panel] = '3'", "DELETE FROM [Component] WHERE [Panel] = '2'"],
     ["2"]),
    (["UPDATE [Component] SET [Panel] = '02' WHERE [Panel] = '2'",
      "UPDATE [Component] SET [Skip] = 'True' WHERE [Panel] = '02'"], ["2"]),
    # generated before the generation was recorded: its lists tell it was generated
    (["DELETE FROM [Component] WHERE [Panel] = '3'", "DELETE FROM [PCB] WHERE [Name] = 'Generated'"], ["3"]),
    (["DELETE FROM [Component] WHERE [Panel] = '3'", "DELETE FROM [PCB] WHERE [Name] = 'Generated'",
      "UPDATE [Component] SET [Area] = ''"], "ok"),
])
def test_a_panel_without_components_is_named(mods, job, workdir, edits, answer):
    generate_on(mods, job, "one column of three", DESIGNS["small"])
    for statement in edits:
        run(job, statement)
    assert mods.board.board_changed("board.pcb", True) == answer
    run_outline(mods, job, workdir)
    assert mods.board.board_changed("other.pcb") == answer


# Panel 2 skipped on the panel table before the generation, then taken back in there: its components
# keep the skip the generation gave them, and the board page and the run name the panel, until its
# components are taken back in too (the component page's panel group) or it is skipped again.
def test_a_panel_skipped_at_its_generation_and_taken_back_in_is_named(mods, job, workdir):
    build_panels(mods, job, 2, 1)
    run(job, "UPDATE [PanelList] SET [Skip] = 'True' WHERE [Value] = '2'")
    fill_list(job, "OriginalList", ORIGINAL)
    assert mods.board.generate_comps("board.pcb", "OriginalList") == "ok"
    assert rows(job, "SELECT DISTINCT [Skip] FROM [Component] WHERE [Panel] = '2'") == [("True",)]
    run(job, "UPDATE [PanelList] SET [Skip] = 'False' WHERE [Value] = '2'")
    assert mods.board.board_changed("board.pcb", True) == ["2"]
    run_outline(mods, job, workdir)
    assert mods.board.board_changed("other.pcb") == ["2"]
    run(job, "UPDATE [Component] SET [Skip] = 'False' WHERE [Panel] = '2'")
    assert mods.board.board_changed("board.pcb", True) == "ok"


# A panel number is read as SQLite casts it to a whole number, one below 1 as panel 1, in Python as
# in SQL: the two readings never name one row's panel two ways.
@pytest.mark.parametrize("value", ["2", "02", " 2", "2 ", "+2", "2.7", "2abc", "1e3", "-3", "0", "", "abc", "0x10",
                                   "\u0662", "\t\n7", "99999999999999999999", "-99999999999999999999", "1_0",
                                   2, 2.7, -2.7, 1e30, -1e30, None, b"3"])
def test_a_panel_number_is_read_one_way(mods, value):
    db = sqlite3.connect(":memory:")
    try:
        in_sql = db.execute("SELECT " + mods.board.PANEL_NUMBER % "?", (value,)).fetchone()[0]
    finally:
        db.close()
    assert mods.board.panel_number(value) == in_sql
    plain = {"2": 2, "02": 2, "2.7": 2, "0": 1, "": 1, "abc": 1, "-3": 1, None: 1}
    assert mods.board.panel_number(value) == plain.get(value, in_sql)


def test_the_run_reads_the_job_file_and_passes_an_older_job(mods, job, workdir):
    import shutil
    build_panels(mods, job, 2, 1)
    fill_list(job, "OriginalList", ORIGINAL)
    assert mods.board.generate_comps("board.pcb", "OriginalList") == "ok"
    shutil.copy(job, workdir / "other.pcb")
    assert mods.board.board_changed("other.pcb") == "ok"
    run(workdir / "other.pcb", "UPDATE [PCB] SET [Y] = 99 WHERE [Name] = 'PanelUnit' AND [Value] = '1'")
    assert mods.board.board_changed("other.pcb") == "changed"
    run(workdir / "other.pcb", "DELETE FROM [PCB] WHERE [Name] = 'Generated'")
    assert mods.board.board_changed("other.pcb") == "ok"
    assert mods.board.board_changed("../other.pcb").startswith("error")


# ---- the board's outline for the run ----

def inside(outline, point):
    """The run's test of a board position (boardoutline.h): within every strip of one region."""
    return not outline or any(all(low <= (point[0] - x) * dx + (point[1] - y) * dy <= high
                                  for x, y, dx, dy, low, high in region) for region in outline)


# Two designs: 10 x 8 mm from its first row at the left bottom; 40 x 40 mm from its first row at the
# right bottom, which reaches back against the grid's skew.
DESIGNS = {"small": [("R1", "10k", "R0402", 100, 100, 0), ("C1", "1u", "C0603", 110, 100, 90),
                     ("U1", "mcu", "QFN", 105, 108, 0)],
           "wide": [("R1", "10k", "R0402", 140, 100, 0), ("C1", "1u", "C0603", 100, 100, 90),
                    ("C2", "1u", "C0603", 100, 140, 0), ("U1", "mcu", "QFN", 140, 140, 45),
                    ("U2", "mcu", "QFN", 120, 120, 0)]}
# Files with rows that are wrong: the small design with a row 49 or 57 mm below the board's edge
# (its first row 5 mm above it), and one whose first row lies 0.5 mm above the edge with rows 3.1,
# 10 and 25 mm below it.
FAULTY = {"a row 49 mm below the edge": DESIGNS["small"] + [("R9", "1k", "R0402", 100, 100 - 5 - 49, 0)],
          "a row 57 mm below the edge": DESIGNS["small"] + [("R9", "1k", "R0402", 100, 100 - 5 - 57, 0)],
          "rows below the edge": [("R1", "10k", "R0402", 100, 100, 0), ("C1", "1u", "C0603", 110, 100, 90),
                                  ("R2", "1k", "R0402", 100, 100 - 0.5 - 3.1, 0),
                                  ("R3", "1k", "R0402", 100, 100 - 0.5 - 10, 0),
                                  ("R4", "1k", "R0402", 100, 100 - 0.5 - 25, 0)]}
BOARD = ((-60, 15), (260, 15))
# Panel grids on a 44 mm pitch from the left-bottom panel's first component at (10, 20): grid,
# corner panels (left bottom, right bottom, left top), board corners, board angle, mirrored panels.
LAYOUTS = {
    "one board": ((1, 1), ((10, 20), (0, 0), (0, 0)), BOARD, 0, ()),
    "two panels in one row": ((2, 1), ((10, 20), (54, 20), (0, 0)), BOARD, 0, ()),
    "one column of three": ((1, 3), ((10, 20), (0, 0), (10, 108)), BOARD, 0, ()),
    "2 x 2": ((2, 2), ((10, 20), (54, 20), (10, 64)), BOARD, 0, ()),
    "2 x 2, rows shifted 18 mm": ((2, 2), ((10, 20), (54, 20), (28, 64)), BOARD, 0, ()),
    "2 x 2, rows shifted -15 mm, turned 4 degrees": ((2, 2), ((10, 20), (54, 23), (-5, 64)), None, 4, ()),
    "2 x 2, panel 4 mirrored": ((2, 2), ((10, 20), (54, 20), (10, 64)), BOARD, 0, (4,)),
    "first row 1 mm above the board's edge": ((1, 1), ((10, 20), (0, 0), (0, 0)), ((-60, 19), (260, 19)), 0, ()),
}
EDGES = {"first row 0.5 mm above the board's edge": ((1, 1), ((10, 20), (0, 0), (0, 0)), ((-60, 19.5), (260, 19.5)), 0, ()),
         "first row 4 mm above the board's edge": ((1, 1), ((10, 20), (0, 0), (0, 0)), ((-60, 16), (260, 16)), 0, ()),
         "two panels, first rows on the board's edge": ((2, 1), ((10, 20), (54, 20), (0, 0)), ((-60, 20), (260, 20)), 0, ())}


def generate_on(mods, copy, layout, entries, table="OriginalList"):
    grid, corners, board, angle, mirrored = {**LAYOUTS, **EDGES}[layout]
    build_panels(mods, copy, grid[0], grid[1], mirrored, corners)
    if board:
        set_row(copy, "Origin", X=board[0][0], Y=board[0][1])
        set_row(copy, "Orthogonality", X=board[1][0], Y=board[1][1])
    set_row(copy, "Orthogonality", Value=angle)
    if table == "ManualList":  # taught on the first panel: its first row on the panel's origin
        x0, y0 = entries[0][3] - corners[0][0], entries[0][4] - corners[0][1]
        entries = [e[:3] + (e[3] - x0, e[4] - y0) + e[5:] for e in entries]
    fill_list(copy, table, entries)
    assert mods.board.generate_comps("board.pcb", table) == "ok"


def run_outline(mods, copy, workdir):
    """The outline the run reads from the job file saved from the working copy."""
    import shutil
    shutil.copy(copy, workdir / "other.pcb")
    return mods.board.board_outline("other.pcb")


def placed_rows(copy):
    return rows(copy, "SELECT [Designator], [Panel], [X], [Y] FROM [Component] ORDER BY rowid")


def generated_outline(mods, copy, workdir, layout, design="small", table="OriginalList"):
    """The outline the run reads from the job generated on `layout`, and the generated positions."""
    generate_on(mods, copy, layout, {**DESIGNS, **FAULTY}[design], table)
    return run_outline(mods, copy, workdir), [r[2:] for r in placed_rows(copy)]


# No correctly generated component is off its board, whatever the grid's skew, turn or mirroring;
# one edited 30 mm up, down, left or right of a panel of the small design is.
@pytest.mark.parametrize("table", ["OriginalList", "ManualList"])
@pytest.mark.parametrize("design", sorted(DESIGNS))
@pytest.mark.parametrize("layout", sorted(LAYOUTS))
def test_generated_components_lie_on_the_board_and_edits_off_it(mods, job, workdir, layout, design, table):
    outline, placed = generated_outline(mods, job, workdir, layout, design, table)
    grid = LAYOUTS[layout][0]
    assert outline and len(placed) == len(DESIGNS[design]) * grid[0] * grid[1]
    assert [p for p in placed if not inside(outline, p)] == []
    if design == "small":
        moves = [(0, 30), (0, -30), (-30, 0), (30, 0)]
        assert [(p, m) for p in placed for m in moves if inside(outline, (p[0] + m[0], p[1] + m[1]))] == []


@pytest.mark.parametrize("layout, points", [
    # the component corners, the margin and what the old strips let through
    ("two panels in one row", [((10, 20), True), ((64, 28), True), ((7, 17), True), ((23, 31), True),
                               ((15, 31.1), False), ((15, 28 + 13.8), False), ((35, 24), False),
                               ((-10, 24), False), ((67.1, 24), False)]),
    ("2 x 2", [((15, 75), True), ((15, 72 + 6.8), False), ((59, 75.1), False), ((15, 45), False), ((60, 70), True)]),
    ("2 x 2, rows shifted 18 mm", [((28, 64), True), ((82, 64), True), ((77, 72), True), ((24.9, 68), False),
                                   ((85.1, 68), False)]),
    ("first row 1 mm above the board's edge", [((15, 17), True), ((15, 19 - 3.1), False), ((15, 19 - 10), False),
                                               ((15, 19 - 25), False), ((15, 31), True), ((15, 31.1), False)]),
    # rows typed after the generation 5 and 40 mm off an edge of the design, and 5 mm below the board
    ("one board", [((5, 24), False), ((25, 24), False), ((15, 28 + 40), False), ((15, 15 - 5), False),
                   ((23, 31), True)]),
])
def test_board_outline(mods, job, workdir, layout, points):
    outline, _ = generated_outline(mods, job, workdir, layout)
    assert [(p, inside(outline, p)) for p, _ in points] == points


# ---- the board's side of its taught bottom edge ----

# The board lies on the side of its bottom edge where the points taught on it lie, never where the
# list's rows say: a row beyond the edge by more than the margin is refused on every panel, no good
# row with it.
@pytest.mark.parametrize("layout, design, off", [
    ("two panels in one row", "a row 49 mm below the edge", {"R9"}),
    ("two panels in one row", "a row 57 mm below the edge", {"R9"}),
    # the first row, 4 mm above the edge, tells the side: R2, 0.4 mm above the edge, is on the board
    ("first row 4 mm above the board's edge", "rows below the edge", {"R3", "R4"}),
    # 0.5 mm above, it does not: the rows below are bounded by the list's regions alone
    ("first row 0.5 mm above the board's edge", "rows below the edge", set()),
])
def test_rows_beyond_the_taught_edge_are_refused_and_no_other(mods, job, workdir, layout, design, off):
    generate_on(mods, job, layout, FAULTY[design])
    outline = run_outline(mods, job, workdir)
    placed = placed_rows(job)
    panels = {r[1] for r in placed}
    assert sorted((r[0], r[1]) for r in placed if not inside(outline, r[2:])) == sorted((d, p) for d in off for p in panels)


def add_marks(copy, kind, marks):
    set_row(copy, "FiducialType", Value=kind)
    for n, (name, x, y) in enumerate(marks, start=1):
        add_mark(copy, name, "1", n, x, y, "")


# The first components lie on the edge: the marks of the job's mark type tell the side when they lie
# beyond the margin from the edge line. One below puts the board below (its rows below are on it);
# none that tells leaves the side open, the rows bounded by the list's regions; marks beyond the
# margin on both sides make the board unreadable. A mark or the corners taught a few tenths beside
# the edge tell nothing: the small design's U1, 8 mm above the edge, stays on the board.
@pytest.mark.parametrize("kind, marks, design, board, off", [
    ("Pcb", [("PcbFiducial", 30, 50)], "rows below the edge", None, {"R2", "R3", "R4"}),
    ("Panel", [("PanelFiducial", 30, 24)], "rows below the edge", None, {"R2", "R3", "R4"}),
    ("Pcb", [("PcbFiducial", 30, -10)], "rows below the edge", None, set()),
    ("Pcb", [("PcbFiducial", 0, 0), ("PanelFiducial", 30, 50)], "rows below the edge", None, set()),
    ("NoMark", [("PcbFiducial", 30, 50)], "rows below the edge", None, set()),
    ("Pcb", [("PcbFiducial", 30, 50), ("PcbFiducial", 30, 16.9)], "rows below the edge", None, "error"),
    ("Pcb", [("PcbFiducial", 30, 19.8)], "small", None, set()),
    ("Pcb", [("PcbFiducial", 30, 22.9)], "rows below the edge", None, set()),
    ("Pcb", [], "small", ((-60, 19.8), (260, 21.0)), set()),
    ("Pcb", [("PcbFiducial", 30, 16.9)], "small", None, {"U1"}),
])
def test_the_marks_tell_the_board_side_of_its_edge(mods, job, workdir, kind, marks, design, board, off):
    add_marks(job, kind, marks)
    generate_on(mods, job, "two panels, first rows on the board's edge", {**DESIGNS, **FAULTY}[design])
    if board:
        set_row(job, "Origin", X=board[0][0], Y=board[0][1])
        set_row(job, "Orthogonality", X=board[1][0], Y=board[1][1])
    outline = run_outline(mods, job, workdir)
    if off == "error":
        assert outline.startswith("error: ") and "bottom edge" in outline, outline
        return
    assert {r[0] for r in placed_rows(job) if not inside(outline, r[2:])} == off


# ---- what the operator corrected or saw on the board ----

def retaught(mods, copy, panel, shift, turn):
    """The correction by the panel's first two components, re-taught where a turn by `turn` degrees
    about the first one and a shift by `shift` take them."""
    import math
    (x0, y0), (x1, y1) = [tuple(r[2:]) for r in placed_rows(copy) if r[1] == panel][:2]
    a = math.radians(turn)
    moved = (x0 + shift[0], y0 + shift[1]), (x0 + shift[0] + math.cos(a) * (x1 - x0) - math.sin(a) * (y1 - y0),
                                             y0 + shift[1] + math.sin(a) * (x1 - x0) + math.cos(a) * (y1 - y0))
    assert mods.board.correction("board.pcb", {"0": [x0, y0], "1": [x1, y1]}, {"0": list(moved[0]), "1": list(moved[1])},
                                 {"0": panel, "1": panel}) == "ok"


# The correction carries the corrected panel's region with its components: every component stays
# on the board, and where the region moved away from (`gone`) is off it.
@pytest.mark.parametrize("layout, design, shift, turn, gone", [
    ("one board", "small", (2, 0), 0, []),
    ("one board", "small", (0, 4), 0, []),
    ("two panels in one row", "small", (6, 6), 0, [(10, 20), (20, 20)]),
    ("one board", "wide", (0, 0), 1, []),
    ("two panels in one row", "wide", (-1, 2), 3, []),
    ("one board", "small", (0, 0), 90, [(20, 20)]),
    ("one board", "wide", (0, 0), -90, [(-30, 20), (-30, 60)]),
])
def test_a_correction_moves_the_board_with_its_components(mods, job, workdir, layout, design, shift, turn, gone):
    generate_on(mods, job, layout, DESIGNS[design])
    retaught(mods, job, "1", shift, turn)
    outline = run_outline(mods, job, workdir)
    assert [r for r in placed_rows(job) if not inside(outline, r[2:])] == []
    assert [p for p in gone if inside(outline, p)] == []


def seen_rows(copy):
    return rows(copy, "SELECT CAST([Value] AS TEXT), [X], [Y] FROM [PCB] WHERE [Name] = 'Seen' ORDER BY rowid")


# A row added 10 mm beside the small design and moved there on the live picture lies on its panel's
# board; typed there, it does not. The arrows' small steps about a point seen keep no further point;
# the correction moves the points with their panel, a generation anew drops them.
def test_a_row_seen_on_the_board_is_on_it(mods, job, workdir):
    generate_on(mods, job, "two panels in one row", DESIGNS["small"])
    place(job, [("R8", 30, 24, 0, "1")])
    assert not inside(run_outline(mods, job, workdir), (30, 24))
    for x in (30, 30.025, 31.5, 31.55):
        assert mods.board.seen("board.pcb", "1", x, 24, "R8") == "ok"
    assert seen_rows(job) == [("1", 30, 24), ("1", 31.55, 24)]
    outline = run_outline(mods, job, workdir)
    assert [(p, inside(outline, p)) for p in [(30, 24), (30, 21.1), (35, 24), (30, 31)]] == \
        [((30, 24), True), ((30, 21.1), True), ((35, 24), False), ((30, 31), False)]
    retaught(mods, job, "1", (0, 4), 0)
    assert seen_rows(job) == [("1", 30, 28), ("1", 31.55, 28)]
    outline = run_outline(mods, job, workdir)
    assert [r for r in placed_rows(job) if not inside(outline, r[2:])] == []
    assert mods.board.generate_comps("board.pcb", "OriginalList", ["DELETE FROM [Component]"]) == "ok"
    assert seen_rows(job) == []


# A point seen goes with its row, the row of its designator and panel: typed elsewhere or deleted,
# the row takes its square along, and a row typed in where it was seen is not held by it (another
# designator, or the same one on another panel); moved within it, the point still holds. A point
# kept before points named their rows (no designator) is held by any row within its square.
_TYPED_THERE = "INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Panel]) VALUES ('%s', 30, 24, 0, '%s')"
_DELETED = "DELETE FROM [Component] WHERE [Designator] = 'R8'"
_UNNAMED = "UPDATE [PCB] SET [Type] = NULL WHERE [Name] = 'Seen'"


@pytest.mark.parametrize("edits, held", [
    ([], True),
    (["UPDATE [Component] SET [X] = 60 WHERE [Designator] = 'R8'"], False),
    ([_DELETED], False),
    (["UPDATE [Component] SET [X] = 32.5, [Y] = 21.5 WHERE [Designator] = 'R8'"], True),
    (["UPDATE [Component] SET [X] = 33.5 WHERE [Designator] = 'R8'"], False),
    (["UPDATE [Component] SET [X] = 'abc' WHERE [Designator] = 'R8'"], False),
    ([_DELETED, _TYPED_THERE % ("R9", "1")], False),
    ([_DELETED, _TYPED_THERE % ("R8", "2")], False),
    ([_TYPED_THERE % ("R9", "1")], True),
    (["UPDATE [Component] SET [Panel] = '01' WHERE [Designator] = 'R8'"], True),
    ([_UNNAMED, _DELETED, _TYPED_THERE % ("R9", "1")], True),
    ([_UNNAMED, _DELETED], False),
], ids=["as seen", "typed elsewhere", "deleted", "moved within its square", "moved beyond it", "X no number",
        "deleted, another row typed there", "deleted, R8 of panel 2 typed there", "joined by another row",
        "its panel written 01", "older point, deleted, another row typed there", "older point, deleted"])
def test_a_point_seen_goes_with_its_row(mods, job, workdir, edits, held):
    generate_on(mods, job, "two panels in one row", DESIGNS["small"])
    place(job, [("R8", 30, 24, 0, "1")])
    assert mods.board.seen("board.pcb", "1", 30, 24, "R8") == "ok"
    for edit in edits:
        run(job, edit)
    outline = run_outline(mods, job, workdir)
    assert inside(outline, (30, 24)) == held
    assert [r for r in placed_rows(job) if r[0] not in ("R8", "R9") and not inside(outline, r[2:])] == []


@pytest.mark.parametrize("x, y", [("abc", 1), (1, float("nan")), (None, 2)])
def test_a_point_seen_is_a_number(mods, job, x, y):
    generate_on(mods, job, "one board", DESIGNS["small"])
    assert mods.board.seen("board.pcb", "1", x, y, "R8").startswith("error")
    assert seen_rows(job) == []


# ---- jobs generated before the lists' places were kept ----

@pytest.mark.parametrize("record, spoil, points", [
    # generated before the regions were kept: bounded by its lists as a generation places them
    ("", [], [((10, 20), True), ((23, 31), True), ((15, 500), False), ((23.1, 20), False), ((15, 11.9), False)]),
    ('{"OriginalList": [0, 0, 10, 8]}', [], [((10, 20), True), ((23, 31), True), ((15, 500), False),
                                             ((23.1, 20), False)]),
    (None, [], [((10, 20), True), ((23, 31), True), ((15, 500), False)]),
    # made by hand before the generation was stamped: its corners alone (the corners are all it has)
    (None, ["UPDATE [Component] SET [Area] = ''"], [((10, 20), True), ((15, 500), True), ((263.1, 20), False)]),
    # its lists no longer give it: generate again
    ("", ["DELETE FROM [OriginalList]"], "again"),
    ("", ["UPDATE [OriginalList] SET [Mid Y] = 'x' WHERE [Designator] = 'C1'"], "again"),
    ("", ["UPDATE [Component] SET [Area] = ''"], "again"),
    # a record the run cannot read is an error, not a board
    ("[1, 2]", [], "error"),
    ('{"OriginalList": [0, 0, "x", 8]}', [], "error"),
    ('{"regions": [["OriginalList", "1", 10, 20, 0, 0, 0, 10]]}', [], "error"),
    ('{"regions": [["OriginalList", 1, 10, 20, 0, 0, 0, 10, 8]]}', [], "error"),
])
def test_an_older_or_unreadable_generation_record(mods, job, workdir, record, spoil, points):
    generate_on(mods, job, "one board", DESIGNS["small"])
    if record is None:
        run(job, "DELETE FROM [PCB] WHERE [Name] = 'Generated'")
    else:
        run(job, "UPDATE [PCB] SET [Type] = ? WHERE [Name] = 'Generated'", record)
    for statement in spoil:
        run(job, statement)
    outline = run_outline(mods, job, workdir)
    if points in ("error", "again"):
        assert isinstance(outline, str) and outline.startswith("error")
        assert ("请重新生成坐标" in outline) == (points == "again"), outline
    else:
        assert [(p, inside(outline, p)) for p, _ in points] == points


# A correction of an older job keeps the regions its lists give, moved with the panel: one whose
# generation kept no regions, and one generated before the generation was recorded at all (then
# recorded with the board the regions were computed on, and compared from then on).
@pytest.mark.parametrize("record", ["", None], ids=["empty record", "no record"])
@pytest.mark.parametrize("layout, panel, shift, turn, gone", [
    ("one board", "1", (0, 0), 90, [(20, 20)]),
    ("two panels in one row", "2", (0, 4), 0, [(60, 17.5)]),
])
def test_a_correction_of_an_older_job_keeps_its_regions(mods, job, workdir, record, layout, panel, shift, turn, gone):
    generate_on(mods, job, layout, DESIGNS["small"])
    if record is None:
        run(job, "DELETE FROM [PCB] WHERE [Name] = 'Generated'")
    else:
        run(job, "UPDATE [PCB] SET [Type] = ? WHERE [Name] = 'Generated'", record)
    retaught(mods, job, panel, shift, turn)
    outline = run_outline(mods, job, workdir)
    assert [r for r in placed_rows(job) if not inside(outline, r[2:])] == []
    assert [p for p in gone if inside(outline, p)] == []
    assert mods.board.board_changed("board.pcb", True) == "ok"
    set_row(job, "PanelUnit", panel, Y=99)
    assert mods.board.board_changed("board.pcb", True) == "changed"


# A job made by hand has no regions to move: the correction moves its components and records no
# generation.
def test_a_correction_of_a_job_made_by_hand_records_no_generation(mods, job, workdir):
    build_panels(mods, job, 1, 1)
    place(job, [("A", 10, 20, 0, "1"), ("B", 20, 20, 0, "1")])
    assert mods.board.correction("board.pcb", {"0": [10, 20]}, {"0": [11, 20]}, {"0": "1"}) == "ok"
    assert rows(job, "SELECT [X] FROM [Component] ORDER BY rowid") == [(11,), (21,)]
    assert rows(job, "SELECT 1 FROM [PCB] WHERE [Name] = 'Generated'") == []


def test_nothing_known_bounds_nothing(mods, job, workdir):
    build_panels(mods, job, 1, 1)
    assert run_outline(mods, job, workdir) == []
    assert mods.board.board_outline("other.pcb", True) == []
    assert mods.board.board_bounded("other.pcb") is False


# A job made by hand is bounded by its corners when they were taught, else by the points seen on the
# live picture alone (a row off every one is bounded by nothing, which the run refuses by name); a
# generated job by its list's regions, taught corners or not.
@pytest.mark.parametrize("corners, seen, points, bounded", [
    (False, [(30, 24)], [((30, 24), True), ((31, 21.5), True), ((35, 24), False), ((10, 20), False)], False),
    (True, [(30, 24)], [((30, 24), True), ((10, 20), True), ((200, 900), True), ((263.1, 20), False)], True),
    (True, [], [((10, 20), True), ((263.1, 20), False)], True),
], ids=["corners never taught, a row seen", "corners taught, a row seen", "corners taught"])
def test_a_job_made_by_hand_is_bounded_by_its_corners_or_what_was_seen(mods, job, workdir, corners, seen, points,
                                                                        bounded):
    build_panels(mods, job, 1, 1)
    place(job, [("A", 10, 20, 0, "1"), ("R8", 30, 24, 0, "1")])
    if corners:
        set_row(job, "Origin", X=BOARD[0][0], Y=BOARD[0][1])
        set_row(job, "Orthogonality", X=BOARD[1][0], Y=BOARD[1][1])
    for point in seen:
        assert mods.board.seen("board.pcb", "1", *point, "R8") == "ok"
    outline = run_outline(mods, job, workdir)
    assert outline and [(p, inside(outline, p)) for p, _ in points] == points
    assert mods.board.board_bounded("other.pcb") is bounded


def test_a_generated_job_is_bounded_without_its_corners(mods, job, workdir):
    generate_on(mods, job, "2 x 2, rows shifted -15 mm, turned 4 degrees", DESIGNS["small"])
    run_outline(mods, job, workdir)
    assert mods.board.board_outline("other.pcb", True) == []
    assert mods.board.board_bounded("other.pcb") is True
    assert mods.board.board_bounded("../other.pcb").startswith("error")


# The taught corners alone, which the run asks for a row beside every region: between the corners
# along the bottom edge, on the board's side of it, margin included.
def test_the_taught_corners_alone(mods, job, workdir):
    generate_on(mods, job, "two panels in one row", DESIGNS["small"])
    run_outline(mods, job, workdir)
    corners = mods.board.board_outline("other.pcb", True)
    assert len(corners) == 1
    points = [((30, 40), True), ((-62.9, 24), True), ((-63.1, 24), False), ((263.1, 24), False), ((30, 12.1), True),
              ((30, 11.9), False), ((200, 900), True)]
    assert [(p, inside(corners, p)) for p, _ in points] == points


def test_the_pages_call_the_board_by_its_database_names(mods):
    for name in ("update_pcb_theta", "update_panel_unit", "update_panel_list", "update_fiducial_list",
                 "generate_comps", "taught", "board_changed", "board_outline", "board_bounded", "correction",
                 "seen"):
        assert getattr(mods.database, name) is getattr(mods.board, name), name
