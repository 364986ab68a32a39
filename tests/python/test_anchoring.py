"""Where a board lies when its parts go down (the anchoring module), on the small job of test_strategy:
two panels of two marks (panel 1's at (1.5, 2) and (30, 20), panel 2's 50 mm to the right), a third
where a test adds it. The board lies turned by 1.1 degrees and shifted (test_strategy._board)."""
import collections
import json
import math
import random

import pytest

from conftest import reimport
from test_strategy import (_anchor, _board, _near, _off, _place_first, _taken, call, job, placed,  # noqa: F401
                           run_pass, set_option, sql)


def transformation(mods, taught, found):
    """The transformation the strategy answers for a panel anchored by marks `found` where `taught`."""
    text = mods.base.affine_matrix(taught, found)
    return {"affine": text, "affineAngle": mods.base.affine_angle(text)}


# A third panel of the demo job, with its two marks and a component.
PANEL_3 = ["INSERT INTO PCB (Name, Value, [Index], X, Y, Type, Skip) VALUES ('PanelUnit', 3, 0, 100, 0, '0', 'False'),"
           " ('PanelFiducial', 3, 1, 101.5, 2, '', ''), ('PanelFiducial', 3, 2, 130, 20, '', '')",
           "INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel, X, Y, Rotation)"
           " VALUES ('R3', '10K', 'R0402', 'False', '3', 105, 5, 0)"]
_P1 = [[1.5, 2.0], [30.0, 20.0]]
# Panel 1's marks reported as found: where the board has them, nothing, points that do not pair up
# with its marks, its two marks swapped (a half turn, which scale alone cannot tell), the whole
# panel 40 mm off, one mark taken 2.5 mm across the marks' line (a look-alike), or 0.6 mm across it.
_ACROSS = [-18.0 / 33.73, 28.5 / 33.73]  # the unit normal of panel 1's marks' line
_FOUND_ON_PANEL_1 = {
    "marks found": [_board(p) for p in _P1],
    "nothing reported": False,
    "too few": [[1.0, 2.0]],
    "not a point": [[1.0, 2.0], ["a", 3]],
    "not points": "nonsense",
    "a half turn": [_board(_P1[1]), _board(_P1[0])],
    "a far shift": [_off(_board(p), 40.0, 0.0) for p in _P1],
    "a look-alike across the line": [_board(_P1[0]), _off(_board(_P1[1]), 2.5 * _ACROSS[0], 2.5 * _ACROSS[1])],
    "a mark 0.6 mm across the line": [_board(_P1[0]), _off(_board(_P1[1]), 0.6 * _ACROSS[0], 0.6 * _ACROSS[1])],
}


# The first panel is sought where it was taught. Its marks found are then set against the rest of
# the board: marks that cannot be paired with the panel's are refused, and panel 1 is sought again.
# Once a panel is anchored, the next panels' marks are sought where the marks found so far put them
# ("aims", with the panels whose marks those are), the transformation still taken from where they
# were taught ("pts"), unless that puts a mark farther from where it was taught than the board can
# lie (a half turn, a far shift): then where taught. Panel 2's marks, found where the board has
# them, are taken only when they fit one transformation with panel 1's, and the refusal names the
# panels they do not fit. Taken, they end the survey: panel 1 is anchored by its marks found (and
# answered its transformation), or anew when none were reported.
@pytest.mark.parametrize("found, sought, verdict, then", [
    ("marks found", "aimed", "", ("assemble", None)),
    ("nothing reported", "where taught", "", ("affine-panel", 1)),
    ("too few", "refused", None, None),
    ("not a point", "refused", None, None),
    ("not points", "refused", None, None),
    ("a half turn", "where taught", "panel 2 does not fit panels 1: scale", ("affine-panel", 2)),
    ("a far shift", "where taught", "panel 2 does not fit panels 1: scale", ("affine-panel", 2)),
    ("a look-alike across the line", "aimed", "panel 2 does not fit panels 1: scale", ("affine-panel", 2)),
    ("a mark 0.6 mm across the line", "aimed", "panel 2 does not fit panels 1: a mark lies", ("affine-panel", 2)),
], ids=lambda v: v if isinstance(v, str) else None)
def test_later_panels_are_sought_where_the_board_lies(mods, job, found, sought, verdict, then):
    call(mods, "sync", "demo.pcb")
    first = _anchor(mods, _FOUND_ON_PANEL_1[found])
    assert first["id"] == 1 and "aims" not in first and first["pts"] == _P1
    second = _anchor(mods)
    if sought == "refused":
        assert first["verdict"]["reason"] == "unpaired" and first["verdict"]["panel"] == 1
        assert first["verdict"]["refused"].startswith("the marks found on panel 1 do not pair up")
        assert second["id"] == 1 and "aims" not in second and second["verdict"] == ""
        return
    assert first["verdict"] == ""
    assert second["id"] == 2 and second["pts"] == [[51.5, 2.0], [80.0, 20.0]]
    if sought == "aimed":
        wanted = [_board(p) for p in second["pts"]]
        assert ("aims" in second) and (_near(second["aims"], wanted) or found != "marks found")
        assert second["aimsFrom"] == [1]
    else:
        assert "aims" not in second and "aimsFrom" not in second
    if verdict:
        assert second["verdict"]["refused"].startswith(verdict)
        assert (second["verdict"]["reason"], second["verdict"]["panel"], second["verdict"]["panels"]) == ("misfit", 2, [1])
    else:
        assert _taken(second["verdict"]) and isinstance(second["verdict"], dict) == (found == "marks found")
    # A panel refused is not anchored: it is sought again, whole, before a part goes down.
    after = call(mods, "next-action")
    assert (after["action"], after.get("id")) == then
    assert after["action"] != "affine-panel" or len(after["pts"]) == 2


# The marks found belong to the pass: a run resumed on the half-made board seeks even its first
# panel where the board lies (the fit over every mark found, here both panels'); a new pass, marks
# taught again since they were found, and a run of a pass that has placed nothing (the board may have
# been laid in anew) start from where the marks were taught.
@pytest.mark.parametrize("then, aimed", [
    ("resume", True), ("new pass", False), ("marks taught again", False), ("one panel taught again", True),
    ("nothing placed", False),
])
def test_marks_found_are_kept_for_the_pass(mods, job, then, aimed):
    call(mods, "sync", "demo.pcb")
    answer = _place_first(mods)
    if then != "nothing placed":
        call(mods, "set-comp-placing", "", answer["1"])
        call(mods, "set-comp-done", "", answer["1"])
    if then == "new pass":
        call(mods, "set-over", "demo.pcb")
    elif then == "marks taught again":
        sql(job, "UPDATE PCB SET X = X + 0.25 WHERE Name = 'PanelFiducial'")
    elif then == "one panel taught again":
        sql(job, "UPDATE PCB SET X = X + 0.25 WHERE Name = 'PanelFiducial' AND Value = '1'")
    call(mods, "sync", "demo.pcb")
    again = call(mods, "next-action")
    assert again["action"] == "affine-panel" and again["id"] == 1
    if aimed:
        assert _near(again["aims"], [_board(p) for p in again["pts"]])
    else:
        assert "aims" not in again


def test_marks_found_that_do_not_read_teach_nothing(mods, job):
    call(mods, "sync", "demo.pcb")
    _anchor(mods)
    sql(job, "UPDATE RunJob SET Value = ? WHERE Name = 'Marks'", ('{"1": [[1.5, 2.0, "x", 3], 7], "2": 5}',))
    again = _anchor(mods)
    assert again["id"] == 1 and "aims" not in again  # panel 1 sought again, where it was taught


# Where the marks of this demo job are printed off their places on the board, mm: each 0.1 mm off,
# so that a mark looked at again lies 0.31 mm from where the other panel's marks put it, while the
# four fit one placement of the board within 0.12 mm.
_PRINTED = {(1.5, 2.0): (0.0, -0.1), (30.0, 20.0): (0.1, 0.0), (51.5, 2.0): (-0.1, 0.0), (80.0, 20.0): (0.0, 0.1)}


def _printed(point):
    return _off(_board(point), *_PRINTED[tuple(point)])


def _turned(found, degrees, about):
    """Where the marks `found` lie once the board turned by `degrees` about the point `about`."""
    r = math.radians(degrees)
    return [[about[0] + math.cos(r) * (x - about[0]) - math.sin(r) * (y - about[1]),
             about[1] + math.sin(r) * (x - about[0]) + math.cos(r) * (y - about[1])] for x, y in found]


def _along(found, first, second, mm):
    """The mark `second` of `found` taken `mm` farther from `first` along their line (a look-alike)."""
    dx, dy = found[second][0] - found[first][0], found[second][1] - found[first][1]
    length = math.hypot(dx, dy)
    moved = list(found)
    moved[second] = _off(found[second], mm * dx / length, mm * dy / length)
    return moved


def _across(found, first, second, mm):
    dx, dy = found[second][0] - found[first][0], found[second][1] - found[first][1]
    length = math.hypot(dx, dy)
    moved = list(found)
    moved[second] = _off(found[second], -mm * dy / length, mm * dx / length)
    return moved


_P2 = [[51.5, 2.0], [80.0, 20.0]]
_CENTRE_2 = [(_board(_P2[0])[0] + _board(_P2[1])[0]) / 2, (_board(_P2[0])[1] + _board(_P2[1])[1]) / 2]
# With one mark a panel (each panel's first), the middle of the board between them.
_CENTRE_1 = [(_board(_P1[0])[0] + _board(_P2[0])[0]) / 2, (_board(_P1[0])[1] + _board(_P2[0])[1]) / 2]
_SHARP, _FAINT = 0.999, 0.794  # how a mark printed as its template matches, and one printed faint


def _moved_by(move):
    """Finds now: each mark's survey find (by its taught point) where `move` takes it."""
    return lambda surveyed, point: move(surveyed[tuple(point)])


def _one_found(point_now, mm, toward):
    """Finds now: nothing moved, but the mark taught at `point_now` found `mm` off its survey find,
    toward (along the line to) or across the line to the mark taught at `toward` (a look-alike)."""
    def look(surveyed, point):
        found = surveyed[tuple(point)]
        if tuple(point) != tuple(point_now):
            return found
        other = surveyed[tuple(toward)]
        dx, dy = other[0] - found[0], other[1] - found[1]
        length = math.hypot(dx, dy)
        step = (mm * dx / length, mm * dy / length) if mm > 0 else (mm * dy / length, -mm * dx / length)
        return _off(found, *step)
    return look


def _turning(degrees, about):
    return lambda p: _turned([p], degrees, about)[0]


# How the survey found the marks, how each look before panel 2's parts finds the marks it asks for
# (from their survey finds), and what the looks answer: "taken" (the survey's anchoring of panel 2,
# moved as the board moved), or the reason they are refused with the mark it names and how far.
# A negative look-alike distance lies across the marks' line.
_LOOKS = {
    "nothing moved": (_board, _moved_by(lambda f: f), "taken"),
    "marks printed ±0.1 mm, nothing moved, found 0.008 mm off: placed as surveyed": (
        _printed, lambda s, p: _off(s[tuple(p)], 0.006, -0.005), "as surveyed"),
    "turned 0.3° about the looked mark": (_board, _moved_by(_turning(0.3, _board(_P2[0]))), "taken"),
    "turned 0.3° about the panel's centre": (_board, _moved_by(_turning(0.3, _CENTRE_2)), "taken"),
    "moved 0.19 mm": (_board, _moved_by(lambda f: _off(f, 0.0, 0.19)), "taken"),
    "moved 0.21 mm": (_board, _moved_by(lambda f: _off(f, 0.0, 0.21)), ("moved", [2, 1], 0.21)),
    "slipped 0.8 mm": (_board, _moved_by(lambda f: _off(f, 0.8, 0.0)), ("moved", [2, 1], 0.8)),
    "its second mark found 0.25 mm off": (_board, _one_found(_P2[1], 0.25, _P2[0]), ("apart", [[2, 1], [2, 2]], 0.25)),
    "a look-alike 0.15 mm along the marks' line": (_board, _one_found(_P2[1], 0.15, _P2[0]), ("apart", [[2, 1], [2, 2]], 0.15)),
    # Across the line a look-alike is what a turn about the other mark would show: a mark of the
    # other panel, looked at too, tells it from a turn.
    "a look-alike 0.19 mm across the marks' line": (_board, _one_found(_P2[1], -0.19, _P2[0]), ("astray", [2, 2], 0.19)),
    # One mark a panel: the look takes panel 1's mark along, and the two anchor panel 2.
    "one mark, moved 0.15 mm": (_board, _moved_by(lambda f: _off(f, 0.15, 0.0)), "taken"),
    "one mark, printed ±0.1 mm, nothing moved": (_printed, _moved_by(lambda f: f), "taken"),
    "one mark, turned 0.3° about it": (_board, _moved_by(_turning(0.3, _board(_P2[0]))), ("moved", [1, 1], 0.262)),
    "one mark, turned 0.3° about the board's centre": (_board, _moved_by(_turning(0.3, _CENTRE_1)), "taken"),
    "one mark, moved 0.21 mm": (_board, _moved_by(lambda f: _off(f, 0.21, 0.0)), ("moved", [2, 1], 0.21)),
    "one mark, a look-alike 0.15 mm from it": (_board, _one_found(_P2[0], 0.15, _P1[0]), ("apart", [[2, 1], [1, 1]], 0.15)),
}


# The survey's marks anchor panel 1 (see test_later_panels_are_sought_where_the_board_lies). Before
# panel 2's parts its marks are looked at again, each sought where the survey found it ("judged": the
# strategy judges them, not the search), and the look measures only how the board moved since: each
# mark's find now against its own survey find, a misprint in both. Taken, panel 2 goes down by its
# survey anchoring moved by the one rigid move the marks show: a board that did not move is placed
# exactly as the survey placed it. A move shown by one panel's marks is looked at again with a mark
# of another panel; marks whose moves disagree beyond their finds' spread are looked at once more,
# then refused as a mark taken wrong; a mark moved beyond 0.2 mm stops the run (the board moved). A
# panel of one mark takes a mark of another panel along from the first look. The marks recorded stay
# the survey's.
@pytest.mark.parametrize("case", list(_LOOKS))
def test_a_later_panel_is_anchored_by_the_move_its_marks_show(mods, job, case):
    survey, look, then = _LOOKS[case]
    one = case.startswith("one mark")
    if one:
        sql(job, "DELETE FROM PCB WHERE Name = 'PanelFiducial' AND [Index] = 2")
    marks = [_P1[:1], _P2[:1]] if one else [_P1, _P2]
    call(mods, "sync", "demo.pcb")
    surveyed = [[survey(p) for p in m] for m in marks]
    call(mods, "next-action")
    call(mods, "affine-panel-ok", surveyed[0], [_SHARP] * len(marks[0]))
    call(mods, "next-action")
    anchored = call(mods, "affine-panel-ok", surveyed[1], [_SHARP] * len(marks[1]))
    assert anchored == transformation(mods, sum(marks, []) if one else _P1, sum(surveyed, []) if one else surveyed[0])
    assert placed([call(mods, "next-action")]) == [0, 1]
    for row in (0, 1):
        call(mods, "set-comp-done", "", row)
    found = {tuple(p): f for m, fs in zip(marks, surveyed) for p, f in zip(m, fs)}
    looks = []
    for _ in range(4):
        check = call(mods, "next-action")
        if check["action"] != "affine-panel":
            break
        looks.append(check)
        assert check["id"] == 2 and check["pts"][:len(marks[1])] == marks[1] and check["judged"] is True
        assert _near(check["aims"], [found[tuple(p)] for p in check["pts"]])
        verdict = call(mods, "affine-panel-ok", [look(found, p) for p in check["pts"]], [_SHARP] * len(check["pts"]))
        if verdict != "":
            break
    if one:  # panel 1's mark taken along from the first look
        assert looks[0]["pts"] == marks[1] + marks[0] and looks[0]["tmp"] == ["TPL3", "TPL1"]
    # each point named by its panel and its place in the panel's list, a mark taken along too
    assert looks[0]["marks"] == ([[2, 1], [1, 1]] if one else [[2, 1], [2, 2]])
    if then == "as surveyed":  # within the finds' spread: no move, whatever the print
        assert verdict == anchored if one else verdict == transformation(mods, _P2, surveyed[1])
        assert len(looks) == 1
    elif then == "taken":
        # the survey's anchoring of panel 2, moved as its marks moved
        surveyed_2 = transformation(mods, sum(marks, []), sum(surveyed, [])) if one else transformation(mods, _P2, surveyed[1])
        for point in marks[1] + [[60.0, 10.0], [75.0, 18.0]]:
            wanted = look({**found, tuple(point): mods.base.affine_points(point, surveyed_2["affine"])}, point)
            assert _near([mods.base.affine_points(point, verdict["affine"])], [wanted]) or \
                math.hypot(*[a - b for a, b in zip(mods.base.affine_points(point, verdict["affine"]), wanted)]) < 1e-6
        assert placed([call(mods, "next-action")]) == [3, 4]
        if look(found, _P2[0]) != found[tuple(_P2[0])] and not one:
            assert len(looks) == 2 and looks[1]["pts"][2:] == [_P1[1]]  # a mark of panel 1 looked at too
    else:
        reason, mark, distance = then
        named = verdict["marks"] if reason == "apart" else [verdict["markPanel"], verdict["mark"]]
        assert (verdict["reason"], verdict["panel"], named) == (reason, 2, mark), verdict
        assert verdict["distance"] == pytest.approx(distance, abs=0.002)
        assert verdict["refused"].startswith("panel 2: ")
        again = call(mods, "next-action")  # not anchored: looked at again
        assert (again["action"], again["id"]) == ("affine-panel", 2)
    recorded = json.loads(sql(job, "SELECT Value FROM RunJob WHERE Name = 'Marks'")[0][0])
    assert _near([p[2:4] for p in recorded["2"]], surveyed[1])


def _answer_until_placed(strategy, where, most=8):
    """Answers every look with the marks where `where` puts them until the next placement (its rows)
    or a refusal (the verdict)."""
    for _ in range(most):
        answer = strategy.work_strategy("next-action")
        if answer["action"] != "affine-panel":
            return placed([answer])
        verdict = strategy.work_strategy("affine-panel-ok", [where(p) for p in answer["pts"]], [_SHARP] * len(answer["pts"]))
        if isinstance(verdict, dict) and "refused" in verdict:
            return verdict
    raise AssertionError("no placement")


# A panel that joins the survey after parts of the pass went down (its rows taken back in, or its
# marks taught again) is surveyed with marks of the panels surveyed before: the board may have moved
# since, and those marks measure how. Moved beyond 0.2 mm the run stops, naming the move; within it
# the joining panel's marks are kept as the survey would have found them and every panel is placed
# on the board as it lies. What the pass placed since its marks were found is kept with them in the
# job file: a program restarted after panel 1's parts looks again as well, and so does a pass of a
# file written before it was kept.
@pytest.mark.parametrize("joins", ["panel 3 taken back in", "panel 3's mark taught again"])
@pytest.mark.parametrize("then", ["the same program", "a restart", "a file from before"])
@pytest.mark.parametrize("nudge, taken", [(0.3, False), (0.15, True)])
@pytest.mark.parametrize("marks", [2, 1])
def test_a_panel_joining_the_pass_after_parts_went_down(mods, job, joins, then, nudge, taken, marks):
    for statement in PANEL_3:
        sql(job, statement)
    if marks == 1:
        sql(job, "DELETE FROM PCB WHERE Name = 'PanelFiducial' AND [Index] = 2")
    if joins == "panel 3 taken back in":
        sql(job, "UPDATE Component SET Skip = 'True' WHERE Designator = 'R3'")
    call(mods, "sync", "demo.pcb")
    answer = _place_first(mods)
    assert placed([answer]) == [0, 1]
    for row in (0, 1):
        call(mods, "set-comp-done", "", row)
    strategy = mods.database
    if then == "a file from before":
        sql(job, "DELETE FROM RunJob WHERE Name IN ('PartsDown', 'FoundNow')")
    if then != "the same program":
        strategy = reimport("database")
    if joins == "panel 3 taken back in":
        sql(job, "UPDATE Component SET Skip = 'False' WHERE Designator = 'R3'")
    else:
        sql(job, "UPDATE PCB SET X = X + 0.5 WHERE Name = 'PanelFiducial' AND Value = '3' AND [Index] = ?", (marks,))
    moved = lambda p: _off(_board(p), nudge, 0.0)  # noqa: E731
    strategy.work_strategy("sync", "demo.pcb")
    survey = strategy.work_strategy("next-action")
    assert (survey["action"], survey["id"]) == ("affine-panel", 3) and len(survey["pts"]) == marks + 2  # two of others'
    ended = _answer_until_placed(strategy, moved)
    if taken:
        assert ended == [3, 4]
        for row in ended:
            strategy.work_strategy("set-comp-done", "", row)
        assert _answer_until_placed(strategy, moved) == [5]
    else:
        assert ended["reason"] == "moved" and ended["distance"] == pytest.approx(nudge, abs=0.001)
        assert strategy.work_strategy("next-action")["id"] == 3


# A panel of one mark takes along the mark of another panel nearest it; among marks as near (within
# 0.05 mm: rounding noise), that of the panel placed last, then of the lower number. Here panel 2's
# neighbours lie 50 mm either side, panel 1's a tenth of a micrometre farther, both surveyed: after
# panel 1's parts its mark is taken along. Where no other panel's mark has a survey find (panel 1's taught again), the
# nearest is searched anew with it and anchors it, rather than nothing at all.
@pytest.mark.parametrize("taught_again", [False, True])
def test_a_panel_of_one_mark_takes_a_mark_of_the_panel_placed_last(mods, job, taught_again):
    for statement in PANEL_3:
        sql(job, statement)
    sql(job, "DELETE FROM PCB WHERE Name = 'PanelFiducial' AND [Index] = 2")
    sql(job, "UPDATE PCB SET X = 1.4999999 WHERE Name = 'PanelFiducial' AND Value = '1'")
    if taught_again:  # and panel 3 has nothing to place: no mark of another panel has a survey find
        sql(job, "UPDATE Component SET Skip = 'True' WHERE Designator = 'R3'")
    m = Machine(mods, job, _board)
    m.call("sync", "demo.pcb")
    assert m.run(parts=2) == "stopped"  # panel 1's parts down
    if taught_again:
        sql(job, "UPDATE PCB SET X = 1.6 WHERE Name = 'PanelFiducial' AND Value = '1'")
    assert m.run() == "done" and m.off() == {}
    look = [look for look in m.looks if look["id"] == 2][-1]  # before panel 2's parts
    assert look["pts"][1] == ([1.6, 2.0] if taught_again else [1.4999999, 2.0])


# A board of board marks reads its board marks only: one board mark anchors it by its shift, whatever
# panel marks its file still holds (left there by the board page's choice of marks).
def test_a_board_of_one_board_mark_is_anchored_by_it(mods, job):
    sql(job, "UPDATE PCB SET Value = 'Pcb' WHERE Name = 'FiducialType'")
    sql(job, "INSERT INTO PCB (Name, Value, [Index], X, Y, Type) VALUES ('PcbFiducial', 1, 1, 3, 4, '')")
    m = Machine(mods, job, lambda p: _off(p, 0.4, -0.3))
    m.call("sync", "demo.pcb")
    assert m.run() == "done" and m.off() == {}
    assert [look["pts"] for look in m.looks] == [[[3.0, 4.0]]]


# The survey takes the panels with a row to place in the pass, two or more of them (or none is
# needed): a panel with nothing to place is not looked at, whatever left its rows out. Each
# anchoring as (panel, marks sought); with one panel to place it is anchored once, with all its marks.
@pytest.mark.parametrize("how, sought", [
    ("started from R2", [(2, 2)]),
    ("panel 1's rows skipped", [(2, 2)]),
    ("panel 1's rows set aside", [(2, 2)]),
    ("panel 1 skipped", [(2, 2)]),
    ("panel 1's rows placed", [(2, 2)]),
    ("a third panel with nothing to place", [(1, 2), (2, 2), (2, 2)]),
    ("a third panel to place", [(1, 2), (2, 2), (3, 2), (2, 2), (3, 2)]),
])
def test_the_survey_takes_the_panels_with_a_row_to_place(mods, job, how, sought):
    if how.startswith("a third panel"):
        for statement in PANEL_3:
            sql(job, statement)
        sql(job, "UPDATE Component SET Skip = ? WHERE Designator = 'R3'", ("False" if how == "a third panel to place" else "True",))
    if how == "panel 1's rows skipped":
        sql(job, "UPDATE Component SET Skip = 'True' WHERE Panel = '1'")
    elif how == "panel 1 skipped":
        sql(job, "UPDATE PCB SET Skip = 'True' WHERE Name = 'PanelUnit' AND Value = '1'")
    call(mods, "sync", "demo.pcb")
    if how == "started from R2":
        call(mods, "start-from-comp", "demo.pcb", 3)
    elif how == "panel 1's rows set aside":
        for row in (0, 1):
            call(mods, "skip-comp", "demo.pcb", row)
    elif how == "panel 1's rows placed":
        for row in (0, 1):
            call(mods, "set-comp-done", "", row)
        call(mods, "sync", "demo.pcb")
    answers = run_pass(mods)
    assert [(a["id"], len(a["pts"])) for a in answers if a["action"] == "affine-panel"] == sought
    assert [3, 4] == [r for r in placed(answers) if r in (3, 4)]


# A refusal names every panel the marks disagree with: the panel sought and those it was set against.
def test_a_refusal_names_the_panels_the_marks_disagree_with(mods, job):
    for statement in PANEL_3:
        sql(job, statement)
    call(mods, "sync", "demo.pcb")
    _anchor(mods)
    _anchor(mods)
    look_alike = [_board([101.5, 2.0]), _off(_board([130.0, 20.0]), 2.0, -2.0)]
    third = _anchor(mods, look_alike)
    assert third["id"] == 3 and third["verdict"]["refused"].startswith("panel 3 does not fit panels 1, 2: ")
    assert (third["verdict"]["reason"], third["verdict"]["panel"], third["verdict"]["panels"]) == ("misfit", 3, [1, 2])


# A mark taught at no number is never sought at 0: Run is refused naming it (its place in its panel's
# list, its panel, how many panels) when the run will seek it, and only then; the answer writes
# nothing. One taught so after Run stops the run before anything moves.
@pytest.mark.parametrize("column, value", [("X", "abc"), ("Y", ""), ("X", "nan"), ("Y", None), ("X", "1_0")])
def test_a_mark_taught_at_no_number_refuses_the_run(mods, job, column, value):
    sql(job, "UPDATE PCB SET %s = ? WHERE Name = 'PanelFiducial' AND Value = '2' AND [Index] = 2" % column, (value,))
    kept = job.read_bytes()
    assert call(mods, "unread-marks", "demo.pcb") == [{"panel": 2, "mark": 2, "panels": 2, "untaught": False}]
    assert job.read_bytes() == kept
    sql(job, "UPDATE Component SET Skip = 'True' WHERE Panel = '2'")  # panel 2 is not looked at
    assert call(mods, "unread-marks", "demo.pcb") == []
    sql(job, "UPDATE Component SET Skip = 'False' WHERE Designator != 'Q1'")
    sql(job, "UPDATE PCB SET Value = 'Pcb' WHERE Name = 'FiducialType'")
    sql(job, "INSERT INTO PCB (Name, Value, [Index], X, Y, Type) VALUES ('PcbFiducial', 1, 1, 3, 4, ''),"
             " ('PcbFiducial', 1, 2, ?, 40, '')", (value,))
    assert call(mods, "unread-marks", "demo.pcb") == [{"panel": 0, "mark": 2, "panels": 2, "untaught": False}]
    sql(job, "UPDATE PCB SET Value = 'NoMark' WHERE Name = 'FiducialType'")
    assert call(mods, "unread-marks", "demo.pcb") == []
    sql(job, "UPDATE PCB SET Value = 'Panel' WHERE Name = 'FiducialType'")
    call(mods, "sync", "demo.pcb")
    with pytest.raises(ValueError, match="mark 2 of panel 2 is taught at no number"):
        call(mods, "next-action")



# A mark never taught, left at (0, 0) where "新增" writes a panel's first mark (the board page's rule for
# a point never taught), is not sought at the platform's origin: Run is refused naming it as never
# taught, when the run will seek it. Of a panel the run does not place, it is not taken along by the
# look at a panel of one mark, which is then anchored by its own mark alone.
def test_a_mark_never_taught_refuses_the_run_and_is_never_taken_along(mods, job):
    sql(job, "INSERT INTO PCB (Name, Value, [Index], X, Y, Type, Skip) VALUES ('PanelUnit', 3, 0, 100, 0, '0', 'False'),"
             " ('PanelFiducial', 3, 1, 0, 0.0, '', '')")
    sql(job, "INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel, X, Y, Rotation)"
             " VALUES ('R3', '10K', 'R0402', 'False', '3', 105, 5, 0)")
    kept = job.read_bytes()
    assert call(mods, "unread-marks", "demo.pcb") == [{"panel": 3, "mark": 1, "panels": 3, "untaught": True}]
    assert job.read_bytes() == kept
    sql(job, "UPDATE PCB SET X = 0.5 WHERE Name = 'PanelFiducial' AND Value = '3'")  # taught at (0.5, 0)
    assert call(mods, "unread-marks", "demo.pcb") == []
    sql(job, "UPDATE PCB SET X = '0' WHERE Name = 'PanelFiducial' AND Value = '3'")
    sql(job, "UPDATE Component SET Skip = 'True' WHERE Panel IN ('1', '3')")
    assert call(mods, "unread-marks", "demo.pcb") == []  # panel 3 is not placed
    # panel 2 of one mark, the only other panel with a mark panel 3, whose mark was never taught
    sql(job, "DELETE FROM PCB WHERE Name = 'PanelFiducial' AND (Value = '1' OR [Index] = 2)")
    call(mods, "sync", "demo.pcb")
    answers = run_pass(mods)
    looks = [a for a in answers if a["action"] == "affine-panel"]
    assert [(a["id"], a["pts"], a["marks"]) for a in looks] == [(2, [[51.5, 2.0]], [[2, 1]])]
    assert sorted(placed(answers)) == [3, 4]


# How the simulator's search finds a mark, by how it is printed (bench/bench_marks.cpp): how well it
# matches, and how far from the mark's centre each find lies (mm, in a direction of its own each time).
FINDS = {"sharp": (0.999, 0.0, 0.0106), "faint": (0.794, 0.055, 0.089)}


class Machine:
    """The production run as the program makes it, on a board that lies where `pose` puts its taught
    points: each search finds the marks asked where the board has them (`misprint` mm off for each,
    by its taught point, and off its centre as a mark printed so is found: `faint` the taught points of
    marks printed faint, every other sharp), reporting how well each matched, first looking at its aim or where it
    was taught (or, following, where the marks found before put it) and no farther than the camera
    sees from there (10 mm), within its aims' reach; each placement goes where the transformation in
    force puts the row, and is recorded with where its pad lies then. Answers as WorkActive does: a
    refusal stops the run, a transformation is put in force, "" puts the search's own in force.
    It keeps the run's stands as the motion gate counts them (`stand`: the operator's Pause or Step
    after it, the cover opened, a pause of the run's own): the strategy hears "run-resumed" at the
    next decision after one; a search during which one was counted is not taken; a part whose
    transformation was made before the latest stand is held back and its row handed back."""

    SIGHT = 10.0

    def __init__(self, mods, job, pose, misprint=None, faint=(), seed=7):
        self.mods, self.job, self.pose, self.misprint, self.faint = mods, job, pose, misprint or {}, set(faint)
        self.chance = random.Random(seed)
        self.strategy = mods.database
        self.rows = [(d, x, y) for d, x, y in sql(job, "SELECT Designator, X, Y FROM Component ORDER BY rowid")]
        self.placed, self.looks, self.affine = [], [], None
        self.surveyed = {}  # taught point -> where the looks before the first part found it
        self.hide = set()  # taught points of marks not found
        self.fails = {}  # designator: how many of its picks still fail
        self.held_back = []  # designators whose parts were held back for a stand
        self.stands = self.told = 0  # the stands counted, and as far as the strategy was told of them
        self.anchored_at = None  # the stands counted when the transformation in force was made

    def call(self, *args):
        return self.strategy.work_strategy(*args)

    def stand(self, pose=None):
        """The machine stands without the run's making; the board lies where `pose` puts it after."""
        self.stands += 1
        self.pose = pose or self.pose

    def decide(self):
        if self.stands != self.told:
            self.told = self.stands
            self.call("run-resumed")
        return self.call("next-action")

    def mark(self, point):
        x, y = self.pose(point)
        dx, dy = self.misprint.get(tuple(point), (0.0, 0.0))
        _, least, most = FINDS["faint" if tuple(point) in self.faint else "sharp"]
        off, angle = self.chance.uniform(least, most), self.chance.uniform(0, 2 * math.pi)
        return [x + dx + off * math.cos(angle), y + dy + off * math.sin(angle)]

    def score(self, point):
        return FINDS["faint" if tuple(point) in self.faint else "sharp"][0]

    def search(self, answer):
        """The marks the search finds, or None when it stops unanswered."""
        base = self.mods.base
        pts, aims, found = answer["pts"], answer.get("aims"), []
        for i, point in enumerate(pts):
            if aims:
                start = aims[i]
            elif found:
                fit = base.affine_matrix(pts[:len(found)], found) if len(found) >= 2 else None
                start = base.affine_points(point, fit) if fit else _off(point, found[0][0] - pts[0][0],
                                                                         found[0][1] - pts[0][1])
            else:
                start = point
            mark = self.mark(point)
            away = math.hypot(mark[0] - start[0], mark[1] - start[1])
            if tuple(point) in self.hide or away > self.SIGHT or (aims and away > answer.get("reach", 0.5)):
                return None
            found.append(mark)
        if len(pts) >= 2 and not answer.get("judged") and base.affine_fault(pts, found):
            return None
        return found

    def anchor(self, answer, stood=None):
        """`stood`: the machine stands during the search, the board left where it puts it."""
        self.looks.append(answer)
        at = self.stands
        found = self.search(answer)
        if stood:
            self.stand(stood)
        if self.stands != at:
            return None  # not taken: the next decision asks again
        if found is None:
            return "not found"
        if not self.placed:
            for point, f in zip(answer["pts"], found):
                self.surveyed.setdefault(tuple(point), f)
        # as the program passes them: tuples
        verdict = self.call("affine-panel-ok", tuple(map(tuple, found)), tuple(self.score(p) for p in answer["pts"]))
        if isinstance(verdict, dict) and "refused" in verdict:
            return verdict
        if isinstance(verdict, dict):
            self.affine = verdict["affine"]
        elif verdict == "":
            self.affine = self.mods.base.affine_matrix(answer["pts"], found) if len(found) >= 2 else None
        else:
            return "strategy: %r" % (verdict,)
        self.anchored_at = at
        return None

    def marks_of(self, panel):
        return {(x, y) for x, y in sql(self.job, "SELECT X, Y FROM PCB WHERE Name = 'PanelFiducial' AND Value = ?",
                                       (str(panel),))}

    def row_at(self, designator):
        return next([x, y] for d, x, y in self.rows if d == designator)

    def place(self, row, recorded=True):
        """Whether the part went down: not when its pick failed or it was held back for a stand."""
        designator, x, y = self.rows[row]
        if self.fails.get(designator):
            self.fails[designator] -= 1
            return False
        assert self.affine is not None, "%s placed with no transformation" % designator
        if self.anchored_at != self.stands:
            self.held_back.append(designator)
            self.call("hand-back", "demo.pcb", row)
            return False
        self.call("set-comp-placing", "", row)
        self.placed.append((designator, self.mods.base.affine_points([x, y], self.affine), self.pose([x, y])))
        if recorded:
            self.call("set-comp-done", "", row)
        return True

    def run(self, parts=None, placing=None, moves=None, interrupt=False, stands=None):
        """Runs until the job is done ("done"), the run stops (why), or stops it once `parts` parts
        went down ("stopped": a part handed out with the last is left unconfirmed; `interrupt`: the
        last landed and the run ended before it was recorded); the board lies where moves[n] puts it
        once n parts went down; `placing` answers an interrupted placement. `stands` holds the board
        where the machine stood: ("look", n) during the n-th search, ("assemble", n) as the n-th
        assemble starts, ("part", n) once n parts went down, ("pick-fail", n) during the n-th pick
        failure's pause (the popup's "continue" then); a pause of the run's own is a stand anyway."""
        down, moves, stands, seen = 0, dict(moves or {}), dict(stands or {}), collections.Counter()
        for _ in range(100):
            answer = self.decide()
            kind = answer["action"]
            if kind == "abort":
                return "done"
            if kind == "affine-panel":
                seen["look"] += 1
                stopped = self.anchor(answer, stands.pop(("look", seen["look"]), None))
                if stopped:
                    return stopped
            elif kind == "origin-fix":
                self.call("origin-fix-done")
            elif kind == "pause" and answer.get("tip") == "placing":
                self.stand()
                self.call("settle-placing", "demo.pcb", {str(i["id"]): placing for i in answer["items"]})
            elif kind == "pause" and answer.get("tip") == "pick-fail":
                seen["pick-fail"] += 1
                self.stand(stands.pop(("pick-fail", seen["pick-fail"]), None))
            elif kind == "assemble":
                seen["assemble"] += 1
                if ("assemble", seen["assemble"]) in stands:
                    self.stand(stands.pop(("assemble", seen["assemble"])))
                for key in ("1", "2"):
                    if key in answer and self.place(answer[key], recorded=not (interrupt and down + 1 == parts)):
                        down += 1
                        self.pose = moves.pop(down, self.pose)
                        if ("part", down) in stands:
                            self.stand(stands.pop(("part", down)))
                        if down == parts:
                            return "stopped"
            else:
                raise AssertionError("unexpected %r" % answer)
        raise AssertionError("no end")

    def off(self):
        """The parts set down more than 0.05 mm off their pads, with how far."""
        return {d: round(math.hypot(p[0] - q[0], p[1] - q[1]), 3) for d, p, q in self.placed
                if math.hypot(p[0] - q[0], p[1] - q[1]) > 0.05}


def _moved(mm):
    """The demo board shifted `mm` along X since it was first laid in."""
    return lambda p: _off(_board(p), mm, 0.0)


_P2_MARKS = [(51.5, 2.0), (80.0, 20.0)]


# The ways a run of the three-panel job starts, each with the board moved `mm` between the runs or
# between panels: each runs the job on machine `m` and answers how it ended.
def _fresh(m, mm):
    m.call("sync", "demo.pcb")
    return m.run(moves={2: _moved(mm)})  # after panel 1's parts


# Where the machine stands during a run, the board moved meanwhile: the parts handed out before it are
# held back, their rows handed back, and the panel's marks looked at again before them.
def _after_a_pause(m, mm):
    m.call("sync", "demo.pcb")
    ended = m.run(stands={("assemble", 2): _moved(mm)})  # paused as panel 2's parts are handed out; Run
    assert m.held_back == ["R2", "C2"]
    return ended


def _a_step_after_a_pause(m, mm):
    m.call("sync", "demo.pcb")
    ended = m.run(stands={("part", 3): _moved(mm)})  # paused after panel 2's first part; a Step
    assert m.held_back == ["C2"]
    return ended


def _cover_opened_during_the_survey(m, mm):
    m.call("sync", "demo.pcb")
    ended = m.run(stands={("look", 2): _moved(mm)})  # the board knocked as panel 2's marks are sought
    assert [look["id"] for look in m.looks[:4]] == [1, 2, 1, 2]  # surveyed anew: nothing went down yet
    return ended


def _cover_opened_during_a_panel(m, mm):
    m.call("sync", "demo.pcb")
    ended = m.run(stands={("assemble", 3): _moved(mm)})  # as panel 3's part is handed out
    assert m.held_back == ["R3"]
    return ended


def _continue_after_a_pick_failure(m, mm):
    m.fails = {"R2": 2}  # its PickRetry: the run pauses on it
    m.call("sync", "demo.pcb")
    return m.run(stands={("pick-fail", 1): _moved(mm)})  # the board moved while the popup was open


def _after_a_stop(m, mm):
    m.call("sync", "demo.pcb")
    assert m.run(parts=2) == "stopped"  # panel 2 looked at, none of its parts down
    m.pose = _moved(mm)
    m.call("sync", "demo.pcb")
    return m.run()


def _after_an_abort(m, mm, killed=False):
    m.call("sync", "demo.pcb")
    assert m.run(parts=3, interrupt=True) == "stopped"  # panel 2's first part landed, not recorded
    if killed:
        m.strategy = reimport("database")
    m.pose = _moved(mm)
    m.call("sync", "demo.pcb")
    return m.run(placing="done")


def _after_a_kill(m, mm):
    return _after_an_abort(m, mm, killed=True)


def _go_to_then_survey_stopped(m, mm):
    m.call("start-from-comp", "demo.pcb", 1)  # "定位" at C1
    m.call("sync", "demo.pcb")
    m.hide = set(_P2_MARKS)
    assert m.run() == "not found"  # the survey stops at panel 2
    m.hide, m.pose = set(), _moved(mm)  # the board laid in again
    m.call("sync", "demo.pcb")
    return m.run()


def _survey_stopped_then_go_to(m, mm):
    m.call("sync", "demo.pcb")
    m.hide = set(_P2_MARKS)
    assert m.run() == "not found"
    m.hide, m.pose = set(), _moved(mm)
    m.call("start-from-comp", "demo.pcb", 1)
    m.call("sync", "demo.pcb")
    return m.run()


def _a_panel_joining(m, mm):
    sql(m.job, "UPDATE Component SET Skip = 'True' WHERE Designator = 'R3'")
    m.call("sync", "demo.pcb")
    assert m.run(parts=2) == "stopped"
    sql(m.job, "UPDATE Component SET Skip = 'False' WHERE Designator = 'R3'")
    m.pose = _moved(mm)
    m.call("sync", "demo.pcb")
    return m.run()


def _without_marks(panel):
    def way(m, mm):
        sql(m.job, "DELETE FROM PCB WHERE Name = 'PanelFiducial' AND Value = ?", (str(panel),))
        m.call("sync", "demo.pcb")
        return m.run(moves={2 if panel == 1 else 4: _moved(mm)})
    return way


def _without_marks_then_a_mark_taught_again(m, mm):
    sql(m.job, "DELETE FROM PCB WHERE Name = 'PanelFiducial' AND Value = '1'")
    m.call("sync", "demo.pcb")
    assert m.run(parts=2) == "stopped"  # panels 2 and 3 surveyed, panel 1's parts down
    sql(m.job, "UPDATE PCB SET X = X + 0.5 WHERE Name = 'PanelFiducial' AND Value = '3' AND [Index] = 2")
    m.pose = _moved(mm)
    m.call("sync", "demo.pcb")
    return m.run()  # panel 3 surveyed again; panel 2 still placed on marks found now


def _origin_correction_before_each_look(m, mm):
    set_option(m.appdir, "system.db", "Options", "pitch2back", "2")
    return _fresh(m, mm)


_WAYS = {
    "fresh, moved between panels": _fresh,
    "resumed after a pause": _after_a_pause,
    "a step after a pause": _a_step_after_a_pause,
    "the cover opened during the survey": _cover_opened_during_the_survey,
    "the cover opened during a panel": _cover_opened_during_a_panel,
    "continued after a pick failure": _continue_after_a_pick_failure,
    "after a stop": _after_a_stop,
    "after an abort during a placement": _after_an_abort,
    "after a kill during a placement": _after_a_kill,
    "定位, then the survey stopped, the board laid in again": _go_to_then_survey_stopped,
    "the survey stopped, the board laid in again, then 定位": _survey_stopped_then_go_to,
    "a panel joining": _a_panel_joining,
    "a panel without marks placed first": _without_marks(1),
    "a panel without marks placed last": _without_marks(3),
    "a panel without marks placed first, then a mark taught again": _without_marks_then_a_mark_taught_again,
    "origin correction before each look": _origin_correction_before_each_look,
}
# Where the board is surveyed anew, it is placed whole wherever it lies.
_SURVEYED_ANEW = {"定位, then the survey stopped, the board laid in again",
                  "the survey stopped, the board laid in again, then 定位", "the cover opened during the survey"}


# The rule: a panel's parts go down only on marks found in this run after the last part that went
# down before them. Whichever way the run starts, with the board moved between the runs or between
# panels: every part lands on its pad as the board lies then (within 0.05 mm), or the run stops
# before the parts of the panel that moved. Moved 0.15 mm the board is followed and placed whole;
# 0.3 mm stops the run, unless the board is surveyed anew (a start from a chosen component).
@pytest.mark.parametrize("mm", [0.15, 0.3])
@pytest.mark.parametrize("way", list(_WAYS))
def test_each_way_a_run_starts_places_parts_on_the_board_as_it_lies(mods, job, appdir, way, mm):
    for statement in PANEL_3:
        sql(job, statement)
    m = Machine(mods, job, _board)
    m.appdir = appdir
    ended = _WAYS[way](m, mm)
    assert m.off() == {}
    if mm < 0.2 or way in _SURVEYED_ANEW:
        assert ended == "done", ended
        started_at_c1 = "定位" in way  # R1 counted placed
        assert sorted(d for d, _, _ in m.placed) == sorted(["C1", "C2", "R2", "R3"] + ([] if started_at_c1 else ["R1"]))
    else:
        assert isinstance(ended, dict) and ended["reason"] in ("moved", "misfit"), ended


def _laid(degrees, shift):
    """A board laid in turned by `degrees` about the platform's origin and shifted by `shift`."""
    r = math.radians(degrees)
    return lambda p: [math.cos(r) * p[0] - math.sin(r) * p[1] + shift[0], math.sin(r) * p[0] + math.cos(r) * p[1] + shift[1]]


# A board of one mark a panel, laid in turned: after panel 1's mark the next panel's is aimed by the
# shift of that one mark, which says nothing of the turn, so it is sought as far from that aim as the
# board's turn can carry it ("reach": 10 degrees over the 50 mm between them), not within the 0.5 mm
# a fit of two marks or more misses by; from two marks found on, the aims know the turn again.
@pytest.mark.parametrize("degrees", [0.3, 1.2, 3.0])
def test_a_board_of_one_mark_a_panel_laid_in_turned(mods, job, degrees):
    for statement in PANEL_3:
        sql(job, statement)
    sql(job, "DELETE FROM PCB WHERE Name = 'PanelFiducial' AND [Index] = 2")
    m = Machine(mods, job, _laid(degrees, (0.4, -0.3)))
    m.call("sync", "demo.pcb")
    assert m.run() == "done" and m.off() == {}
    survey = m.looks[:3]
    assert [look["id"] for look in survey] == [1, 2, 3]
    assert "aims" not in survey[0] and survey[1]["reach"] == pytest.approx(50 * 2 * math.sin(math.radians(5)), abs=1e-3)
    assert "reach" not in survey[2] and survey[2]["aimsFrom"] == [1, 2]


def _survey_anchoring(mods, m, panel):
    """Where the survey's anchoring of `panel` puts a board point, from the marks the survey found:
    by its own two marks, or with one mark by every mark found."""
    own = [(p, f) for p, f in m.surveyed.items() if p in m.marks_of(panel)]
    pairs = own if len(own) >= 2 else list(m.surveyed.items())
    text = mods.base.affine_matrix([list(p) for p, _ in pairs], [f for _, f in pairs])
    return lambda point: mods.base.affine_points(point, text)


# Boards whose marks are printed up to 0.1 mm off, some printed faint (found up to 0.09 mm off their
# centre at every look, in a direction of its own each time), the board not moved: a board the survey
# takes is never stopped by a look again, and every panel's parts go down exactly where the survey's
# anchoring of that panel puts them, whatever the marks' print (a look measures only a move, and the
# misprint is in both finds). With one mark a panel too (then each panel by the fit of every mark).
@pytest.mark.parametrize("marks", ["two a panel", "one a panel"])
def test_a_board_that_did_not_move_is_placed_as_the_survey_placed_it(mods, job, marks):
    for statement in PANEL_3:
        sql(job, statement)
    if marks == "one a panel":
        sql(job, "DELETE FROM PCB WHERE Name = 'PanelFiducial' AND [Index] = 2")
    chance = random.Random(83)
    taught = [(x, y) for x, y in sql(job, "SELECT X, Y FROM PCB WHERE Name = 'PanelFiducial'")]
    taken = 0
    for board in range(30):
        misprint = {p: (chance.uniform(-0.1, 0.1), chance.uniform(-0.1, 0.1)) for p in taught}
        faint = {p for p in taught if chance.random() < 0.3}
        m = Machine(mods, job, _board, misprint=misprint, faint=faint, seed=board)
        call(mods, "set-over", "demo.pcb")
        m.call("sync", "demo.pcb")
        ended = m.run()
        if not m.placed:  # the survey refused it
            continue
        taken += 1
        assert ended == "done", (board, ended)
        for designator, at, _ in m.placed:
            panel = int(designator[1:])
            row = m.row_at(designator)
            assert math.hypot(*[a - b for a, b in zip(at, _survey_anchoring(mods, m, panel)(row))]) < 1e-6, (board, designator)
    assert taken >= 25


# A mark's panel is read as the number its text starts with, as a row's is ("02" is panel 2's); a mark
# whose text names no panel of 1 or more belongs to none and is never sought (the board page lists it
# under no panel).
@pytest.mark.parametrize("value, sought", [("02", [(1, 2), (2, 2)]), (" 2", [(1, 2), (2, 2)]), ("2x", [(1, 2), (2, 2)]),
                                           ("", [(1, 2), (2, 1)]), ("abc", [(1, 2), (2, 1)]), ("0", [(1, 2), (2, 1)])])
def test_a_marks_panel_is_read_as_its_number(mods, job, value, sought):
    sql(job, "UPDATE PCB SET Value = ? WHERE Name = 'PanelFiducial' AND Value = '2' AND [Index] = 2", (value,))
    call(mods, "sync", "demo.pcb")
    answers = run_pass(mods)
    looks = [(a["id"], len(a["pts"])) for a in answers if a["action"] == "affine-panel"]
    assert looks[:len(sought)] == sought
    assert sorted(placed(answers)) == [0, 1, 3, 4]
