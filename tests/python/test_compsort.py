"""The ordering of the components of the job being edited into a short placement path, and the
plot of the last path."""
import math
import pathlib
import random
import sqlite3

import pytest

from conftest import make_db

SEED = pathlib.Path(__file__).resolve().parents[2] / "install" / "sql" / "seed" / "workfile.sql"


def components(path):
    con = sqlite3.connect(str(path))
    try:
        return [tuple(r) for r in con.execute("SELECT rowid, * FROM Component ORDER BY rowid")]
    finally:
        con.close()


def fill(path, rows):
    con = sqlite3.connect(str(path))
    with con:
        con.executemany("INSERT INTO Component VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", rows)
    con.close()


def path_length(rows):
    return sum(math.dist(a[2:4], b[2:4]) for a, b in zip(rows, rows[1:]))


def grid(columns, lines, panel="1", seed=7):
    cells = [(x * 2.0, y * 2.0) for x in range(columns) for y in range(lines)]
    random.Random(seed).shuffle(cells)
    return [("C%d" % i, x, y, 90, "10K", "R0603", "False", panel, "OriginalList", "") for i, (x, y) in enumerate(cells)]


@pytest.fixture
def job(mods, workdir):
    make_db(workdir / "board.pcb", SEED.read_text())
    make_db(workdir / "other.pcb", SEED.read_text())
    mods.copy = pathlib.Path(mods.file.edit_backup("backup", "board.pcb"))
    return mods


def test_rows_and_values_kept_in_a_new_order(job):
    rows = grid(6, 5, "2") + grid(4, 4, "1", seed=8) + grid(3, 3, "10", seed=9)
    rows[3] = ("quote'd", "1.5", None, "-90", "name|with bar", "C0805", "True", "2", "", "Done")
    fill(job.copy, rows)
    before = components(job.copy)
    assert job.compsort.run("board.pcb") == "ok"
    after = components(job.copy)
    assert [r[0] for r in after] == list(range(1, len(rows) + 1))
    assert sorted(map(repr, (r[1:] for r in after))) == sorted(map(repr, (r[1:] for r in before)))
    assert [r[1:] for r in after] != [r[1:] for r in before]
    assert [r[8] for r in after] == ["1"] * 16 + ["2"] * 30 + ["10"] * 9
    # The same list sorted again gives the same order.
    con = sqlite3.connect(str(job.copy))
    with con:
        con.execute("DELETE FROM Component")
    con.close()
    fill(job.copy, rows)
    assert job.compsort.run("board.pcb") == "ok"
    assert components(job.copy) == after


# A panel is read by its number as the run reads it: rows of panel "02" and "2" are one panel's,
# ordered in one path after panel 1's ("abc" is panel 1), from the end nearest to where panel 1 ended.
def test_a_panel_is_ordered_by_its_number(job):
    rows = [("A%d" % x, 2.0 * x, 0.0, 0, "10K", "R0603", "False", "02" if x % 2 else "2", "OriginalList", "")
            for x in range(8)] + [("B1", 50.0, 0.0, 0, "10K", "R0603", "False", "abc", "OriginalList", "")]
    fill(job.copy, rows)
    assert job.compsort.run("board.pcb") == "ok"
    assert [(r[1], r[8]) for r in components(job.copy)] == \
        [("B1", "abc")] + [("A%d" % x, "02" if x % 2 else "2") for x in reversed(range(8))]


@pytest.mark.parametrize("columns, lines", [(10, 10), (40, 25)])
def test_a_scrambled_grid_gives_a_path_near_the_optimum(job, columns, lines):
    fill(job.copy, grid(columns, lines))
    assert job.compsort.run("board.pcb") == "ok"
    optimum = (columns * lines - 1) * 2.0
    assert path_length(components(job.copy)) <= optimum * 1.05


def test_refusals(job):
    assert job.compsort.run("other.pcb").startswith("error")
    assert job.compsort.run("board.pcb") == "ok"  # an empty list stays empty


def test_the_plot_of_the_last_path(job, workdir, monkeypatch):
    assert job.tsp.showPlot().startswith("error")
    fill(job.copy, grid(5, 5))
    shown = []
    monkeypatch.setattr(job.viewer, "show", lambda path, *args: shown.append(path) or True)
    assert job.compsort.run("board.pcb") == "ok"
    assert job.tsp.showPlot() == "ok"
    import cv2
    picture = cv2.imread(shown[0])
    assert picture.shape == (job.tsp.PLOT_SIZE, job.tsp.PLOT_SIZE, 3)
    assert (picture != 255).any()
