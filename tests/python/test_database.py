import sqlite3

import pytest

from conftest import make_db, reimport

TRAY_SQL = """
CREATE TABLE [Tray] ([Name] TEXT, [LeftTopX1], [LeftTopY1], [LeftTopX2], [LeftTopY2],
  [RightBottomX1], [RightBottomY1], [RightBottomX2], [RightBottomY2],
  [Column], [Row], [Rotation], [Materiel], [CurrentNum]);
-- corner centres (11, 21) and (41, 51): pitch 10 along X over 4 columns, 15 along Y over 3 rows
INSERT INTO [Tray] VALUES ('Tray01', 10, 20, 12, 22, 40, 50, 42, 52, 4, 3, 0, 'R0603', 1);
-- numbers stored as text, second points untaught
INSERT INTO [Tray] VALUES ('Tray02', '5', '6', '0', '0', '25', '6', '0', '0', '3', '1', '0', '', '2');
INSERT INTO [Tray] VALUES ('Tray''s', 1, 2, 0, 0, 1, 2, 0, 0, 1, 1, 0, '', 1);
"""

NOZZLE_SQL = """
CREATE TABLE [NozzleLib] ([Name] TEXT, [Diameter], [DiameterDeviation]);
INSERT INTO [NozzleLib] VALUES ('CN040', 0.4, 0.05);
INSERT INTO [NozzleLib] VALUES ('CN065', '0.65', '0.05');
INSERT INTO [NozzleLib] VALUES ('CN100', 1.0, 0.1);
INSERT INTO [NozzleLib] VALUES ('CN100A', 1.0, 0.1);
INSERT INTO [NozzleLib] VALUES ('CN140', 1.4, 0.3);
INSERT INTO [NozzleLib] VALUES ('CN140B', 1.5, 0.3);
"""


@pytest.fixture
def db(mods, appdir):
    make_db(appdir / "setting.db", TRAY_SQL)
    make_db(appdir / "library.db", NOZZLE_SQL)
    return mods.database


def current_num(appdir, name):
    con = sqlite3.connect(str(appdir / "setting.db"))
    try:
        return con.execute("SELECT [CurrentNum] FROM [Tray] WHERE [Name] = ?", (name,)).fetchone()[0]
    finally:
        con.close()


def set_current(appdir, name, value):
    con = sqlite3.connect(str(appdir / "setting.db"))
    with con:
        con.execute("UPDATE [Tray] SET [CurrentNum] = ? WHERE [Name] = ?", (value, name))
    con.close()


def cell(n):
    """Expected centre of cell n of Tray01."""
    return [11 + 10 * ((n - 1) % 4), 21 + 15 * ((n - 1) // 4)]


@pytest.mark.parametrize("number, expected", [(1, [11, 21]), (4, [41, 21]), (5, [11, 36]), (12, [41, 51])])
def test_current_gives_the_cell_of_current_num_and_changes_nothing(db, appdir, number, expected):
    set_current(appdir, "Tray01", number)
    assert db.tray_chip("Tray01", "Current", 1) == pytest.approx(expected)
    assert db.tray_chip("Tray01", "Current", 2) == pytest.approx(expected)
    assert current_num(appdir, "Tray01") == number


def test_picks_of_both_heads_take_consecutive_cells_and_dumps_return_to_each_heads_cell(db, appdir):
    taken = []
    for i in range(7):  # head 1 and head 2 in turn, as an assembly cycle picks
        for head in (1, 2):
            taken.append((head, db.tray_chip("Tray01", "Pick", head)))
            assert db.tray_chip("Tray01", "Dump", head) == taken[-1][1]
    assert [xy for _, xy in taken] == [pytest.approx(cell(n)) for n in list(range(1, 13)) + [1, 2]]
    assert current_num(appdir, "Tray01") == 3  # wrapped after the twelfth cell: a full tray is in
    # dumps after further picks still go back to the cell that head took
    db.tray_chip("Tray01", "Pick", 1)
    assert db.tray_chip("Tray01", "Dump", 2) == pytest.approx(cell(2))
    assert db.tray_chip("Tray01", "Dump", 1) == pytest.approx(cell(3))


def test_dump_without_a_pick_goes_to_the_last_cell_taken(db, appdir):
    set_current(appdir, "Tray01", 6)
    assert db.tray_chip("Tray01", "Dump", 1) == pytest.approx(cell(5))
    set_current(appdir, "Tray01", 1)
    assert db.tray_chip("Tray01", "Dump", 2) == pytest.approx(cell(12))
    assert current_num(appdir, "Tray01") == 1


@pytest.mark.parametrize("stored", [0, -3, 13, "", None, "abc"])
def test_current_num_outside_the_grid_starts_at_the_first_cell(db, appdir, stored):
    set_current(appdir, "Tray01", stored)
    assert db.tray_chip("Tray01", "Pick", 1) == pytest.approx(cell(1))
    assert current_num(appdir, "Tray01") == 2


def test_text_values_one_row_and_untaught_second_points(db, appdir):
    assert db.tray_chip("Tray02", "Pick", 1) == pytest.approx([15, 6])  # cell 2 of 3, pitch 10
    assert db.tray_chip("Tray02", "Pick", 1) == pytest.approx([25, 6])
    assert db.tray_chip("Tray02", "Current", 1) == pytest.approx([5, 6])
    assert db.tray_chip("Tray's", "Pick", 1) == pytest.approx([1, 2])  # one cell, quote in the name


def test_unknown_tray_or_mode_raises_and_names_are_bound(db):
    with pytest.raises(LookupError):
        db.tray_chip("Tray99", "Pick", 1)
    with pytest.raises(LookupError):
        db.tray_chip("x' OR '1'='1", "Current", 1)
    with pytest.raises(ValueError):
        db.tray_chip("Tray01", "Next", 1)


def test_dump_memory_is_per_tray(db, appdir):
    db.tray_chip("Tray01", "Pick", 1)
    db.tray_chip("Tray02", "Pick", 1)
    assert db.tray_chip("Tray01", "Dump", 1) == pytest.approx(cell(1))


@pytest.mark.parametrize("radius_v, radius_h, expected", [   # widths in mm, as the head reports them
    (0.4, 0.4, "CN040"),
    (0.35, 0.35, "CN040"),       # diameter 0.35: lower limit included
    (0.45, 0.45, "CN040"),       # 0.45: upper limit included
    (0.34, 0.34, "Error"),       # below every type
    (0.48, 0.48, "Error"),       # between CN040 and CN065
    (0.60, 0.60, "CN065"),       # limit of a type stored as text
    (1.05, 0.95, "CN100"),       # unequal widths: their mean counts; of two equal types the first
    (1.0, 0.8, "Error"),         # mean 0.9 fits CN100, but the widths differ by more than its deviation
    (0.4, 2.2, "Error"),         # mean 1.3 fits CN140: no round tip at all
    (0.9, 0.9, "CN100"),         # CN100's lower limit
    (1.48, 1.48, "CN140B"),      # fits CN140 and CN140B: the nearer wins
    (1.42, 1.42, "CN140"),
    (0.0, 0.0, "Empty"),
    (0.049, 0.0, "Empty"),
    (0.05, 0.05, "Error"),       # a tip too thin for any type, but something is there
])
def test_nozzle_type_classifies_at_the_boundaries(db, radius_v, radius_h, expected):
    assert db.nozzle_type(radius_v, radius_h) == expected


def test_nozzle_type_with_an_empty_library_is_error(mods, appdir):
    make_db(appdir / "library.db", "CREATE TABLE [NozzleLib] ([Name], [Diameter], [DiameterDeviation]);")
    assert mods.database.nozzle_type(0.4, 0.4) == "Error"


def test_missing_database_is_an_error_and_is_not_created(mods, appdir):
    with pytest.raises(sqlite3.OperationalError):
        mods.database.tray_chip("Tray01", "Current", 1)
    assert not (appdir / "setting.db").exists()
    reimport("database")
