"""database.stack_fix: a bank calibration moves every row of one bank table by the measured transform."""
import json
import math
import sqlite3

import pytest

from conftest import make_db

BANK = """
CREATE TABLE LeftStackBank (Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, NeedleX NUMERIC, NeedleY NUMERIC);
INSERT INTO LeftStackBank VALUES ('LeftStack01', 30, 20, 20, 23.5), ('LeftStack02', 30, 30, 20, 33.5),
  ('Mark1', 10, 10, 0, 0), ('Mark2', 10, 310, 0, 0);
CREATE TABLE RightStackBank (Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, NeedleX NUMERIC, NeedleY NUMERIC);
INSERT INTO RightStackBank VALUES ('RightStack01', 520, 20, 530, 23.5), ('Mark1', 540, 10, 0, 0);
"""


@pytest.fixture
def bank(appdir):
    make_db(appdir / "setting.db", BANK)
    return appdir / "setting.db"


def rows(path, table):
    db = sqlite3.connect(str(path))
    try:
        return {r[0]: tuple(r[1:]) for r in db.execute("SELECT Name, X, Y, NeedleX, NeedleY FROM [%s]" % table)}
    finally:
        db.close()


def turned(angle_deg, dx, dy):
    a = math.radians(angle_deg)
    return json.dumps([[math.cos(a), -math.sin(a), dx], [math.sin(a), math.cos(a), dy]])


def test_known_transform_moves_every_row_of_that_side_only(mods, bank):
    before_right = rows(bank, "RightStackBank")
    assert mods.database.stack_fix("left", turned(0.2, 0.5, -0.3)) == "ok"
    left = rows(bank, "LeftStackBank")
    a = math.radians(0.2)
    for name, (x, y) in {"LeftStack01": (30, 20), "Mark2": (10, 310)}.items():
        assert left[name][0] == pytest.approx(math.cos(a) * x - math.sin(a) * y + 0.5, abs=1e-3)
        assert left[name][1] == pytest.approx(math.sin(a) * x + math.cos(a) * y - 0.3, abs=1e-3)
    nx, ny = left["LeftStack02"][2:]
    assert nx == pytest.approx(math.cos(a) * 20 - math.sin(a) * 33.5 + 0.5, abs=1e-3)
    assert ny == pytest.approx(math.sin(a) * 20 + math.cos(a) * 33.5 - 0.3, abs=1e-3)
    assert left["Mark1"][2:] == (0, 0)  # an unset needle point stays unset
    assert rows(bank, "RightStackBank") == before_right


def test_identity_changes_nothing(mods, bank):
    before = rows(bank, "LeftStackBank")
    assert mods.database.stack_fix("left", "[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]") == "ok"
    assert rows(bank, "LeftStackBank") == before


@pytest.mark.parametrize("x, y", [(None, 20), (30, None), ("", ""), (" ", 20)])
def test_a_stack_never_taught_stays_and_is_logged(mods, bank, monkeypatch, x, y):
    db = sqlite3.connect(str(bank))
    db.execute("UPDATE LeftStackBank SET X = ?, Y = ? WHERE Name = 'LeftStack02'", (x, y))
    db.commit()
    db.close()
    before = rows(bank, "LeftStackBank")
    lines = []
    monkeypatch.setattr(mods.base, "log", lines.append)
    assert mods.database.stack_fix("left", turned(0, 0.5, -0.3)) == "ok"
    after = rows(bank, "LeftStackBank")
    assert after["LeftStack02"] == before["LeftStack02"]
    assert after["LeftStack01"][:2] == pytest.approx((30.5, 19.7), abs=1e-3)
    assert any("LeftStack02" in line for line in lines)


@pytest.mark.parametrize("side, text", [
    ("x", "[[1.0, 0.0, 1.0], [0.0, 1.0, 1.0]]"),
    ("LeftStackBank", "[[1.0, 0.0, 1.0], [0.0, 1.0, 1.0]]"),
    ("left", "[[1.0, 0.0, 1.0], [0.0, 1.0]]"),
    ("left", "__import__('os').remove('setting.db')"),
    ("left", "[[1.0, 0.0, NaN], [0.0, 1.0, 1.0]]"),
    ("left", "[[1.0, 0.0, \"1\"], [0.0, 1.0, 1.0]]"),
    ("left", ""),
    ("left", "RunPy::callFunc failed to execute function: base.affine_matrix"),
])
def test_refused_side_or_text_changes_nothing(mods, bank, side, text):
    before = (rows(bank, "LeftStackBank"), rows(bank, "RightStackBank"))
    answer = mods.database.stack_fix(side, text)
    assert answer != "ok" and answer.startswith("error")
    assert (rows(bank, "LeftStackBank"), rows(bank, "RightStackBank")) == before
