"""The library: its rules as the database file holds them, imported row by row into the live file
(checked first, refused whole), and exported as a consistent copy."""
import os
import pathlib
import sqlite3
import threading

import pytest

from conftest import make_db

SEED = (pathlib.Path(__file__).resolve().parents[2] / "install" / "sql" / "seed" / "library.sql").read_text()
# The type of an empty nozzle slot: kept in the table, never offered as a choice.
EMPTY_NOZZLE = "INSERT INTO NozzleLib VALUES ('Empty', 0, 0);"
TABLES = ("FootprintLib", "NozzleLib", "MaterielLib", "FeederBankLib")


@pytest.fixture
def library(appdir):
    path = appdir / "library.db"
    make_db(path, SEED + EMPTY_NOZZLE)
    return path


def rows(path):
    db = sqlite3.connect(str(path))
    try:
        return {t: sorted(map(tuple, db.execute("SELECT * FROM [%s]" % t))) for t in TABLES}
    finally:
        db.close()


def schema(path):
    db = sqlite3.connect(str(path))
    try:
        return sorted(map(tuple, db.execute("SELECT type, name, sql FROM sqlite_master")))
    finally:
        db.close()


def plain_library(path, extra=""):
    """A library file as another machine exports it: the tables without the rules, and its own
    bank sets."""
    make_db(path, """
CREATE TABLE FootprintLib (Name TEXT, Length NUMERIC, Width NUMERIC, Thickness NUMERIC, Deviation NUMERIC,
  NozzleTypes TEXT, FeederType TEXT, AligmentMethod TEXT, [3DSensor] TEXT, Camera TEXT,
  ShootingHeight NUMERIC, PeelSpeed NUMERIC, PeelForce NUMERIC, NeedleFix NUMERIC, NeedleBack NUMERIC);
INSERT INTO FootprintLib VALUES ('R 0201', 0.6, 0.3, 0.2, 0.05, 'CN030;', '8mm', 'None',
  '@Top=0.05;Range=45;', '@Threshold;P1=1;P2=40;P3=10;', 0, 90, 8, 0.4, 0.2);
INSERT INTO FootprintLib VALUES ('电感', 2, 2, 1, 0.1, 'CN065;', '8mm', 'Camera', '', '', 0, 90, 8, 0, 0);
CREATE TABLE NozzleLib (Name TEXT, Diameter NUMERIC, DiameterDeviation NUMERIC);
INSERT INTO NozzleLib VALUES ('CN030', 0.3, 0.05), ('Empty', 0, 0);
CREATE TABLE MaterielLib (Name TEXT, Footprint TEXT, Stack TEXT, Pitch NUMERIC, PickHeight NUMERIC,
  PlaceHeightOffset NUMERIC, Comment TEXT, MovingSpeed NUMERIC, Accuracy TEXT, PickVacuumTime NUMERIC,
  PlaceVacuumTime NUMERIC, PickSpeed NUMERIC, PlaceSpeed NUMERIC, HoldingHeight NUMERIC, PickRetry NUMERIC);
INSERT INTO MaterielLib VALUES ('22R', 'R 0201', 'LeftStack05', 2, 0, 0, '', 100, 'Low', 0.1, 0.1, 100, 100, 0, 3);
CREATE TABLE FeederBankLib (Name TEXT, Stack TEXT, X NUMERIC, Y NUMERIC, NeedleX NUMERIC, NeedleY NUMERIC);
INSERT INTO FeederBankLib VALUES ('Foreign', 'LeftStack01', 1, 2, 3, 4);
""" + extra)
    return path


def corrupt_index(path):
    """Changes one footprint name inside the name index only: the file opens, its check fails."""
    db = sqlite3.connect(str(path))
    try:
        db.execute("CREATE INDEX footprint_names ON FootprintLib (Name)")
        db.commit()
        page = db.execute("SELECT rootpage FROM sqlite_master WHERE name = 'footprint_names'").fetchone()[0]
        size = db.execute("PRAGMA page_size").fetchone()[0]
    finally:
        db.close()
    data = bytearray(path.read_bytes())
    start = (page - 1) * size
    at = data.index("电感".encode(), start, start + size)
    data[at:at + 3] = b"XYZ"
    path.write_bytes(bytes(data))


def drop_column(path):
    make_db(path, "ALTER TABLE FootprintLib DROP COLUMN NeedleBack;")


REFUSED = [
    ("not sqlite", "not a library", lambda p: p.write_bytes(b"this is a text file, not a library\n" * 200)),
    ("missing table", "no table NozzleLib", lambda p: make_db(plain_library(p), "DROP TABLE NozzleLib;")),
    ("missing column", "lacks NeedleBack", lambda p: drop_column(plain_library(p))),
    ("a view in place of a table", "no table NozzleLib", lambda p: make_db(plain_library(p),
        "DROP TABLE NozzleLib; CREATE VIEW NozzleLib AS SELECT 'CN1' AS Name, 1 AS Diameter, 0 AS DiameterDeviation;")),
    ("failed integrity check", "damaged library", lambda p: corrupt_index(plain_library(p))),
    ("material naming a missing footprint", "FOREIGN KEY", lambda p: plain_library(p,
        "INSERT INTO MaterielLib (Name, Footprint) VALUES ('X1', 'NoSuchFootprint');")),
    ("two footprints of one name", "UNIQUE", lambda p: plain_library(p,
        "INSERT INTO FootprintLib (Name) VALUES ('电感');")),
    ("two materials of one name and footprint", "UNIQUE", lambda p: plain_library(p,
        "INSERT INTO MaterielLib (Name, Footprint) VALUES ('22R', 'R 0201');")),
    ("text that is not UTF-8", "not UTF-8 in NozzleLib.Name", lambda p: plain_library(p,
        "INSERT INTO NozzleLib VALUES (CAST(x'434eff' AS TEXT), 0.4, 0.05);")),
    ("a name longer than 255 characters", "CHECK constraint failed", lambda p: plain_library(p,
        "INSERT INTO FootprintLib (Name) VALUES ('%s');" % ("封" * 256))),
]


@pytest.mark.parametrize("expect, make", [r[1:] for r in REFUSED], ids=[r[0] for r in REFUSED])
def test_a_refused_import_answers_an_error_and_changes_nothing(mods, library, tmp_path, expect, make):
    source = tmp_path / "u盘 导入" / "library(1).db"
    source.parent.mkdir()
    make(source)
    before, rules = rows(library), schema(library)
    answer = mods.file.file_opt("lib-import", str(source))
    assert answer.startswith("error: ") and expect in answer
    assert rows(library) == before
    assert schema(library) == rules


@pytest.mark.parametrize("path", ["relative/library.db", "/media/pi/no such file.db", "{app}/../app/library.db"])
def test_an_import_from_a_bad_path_answers_an_error(mods, appdir, library, path):
    before = rows(library)
    assert mods.file.file_opt("lib-import", path.format(app=appdir)).startswith("error: ")
    assert rows(library) == before


def test_an_import_replaces_the_rows_under_an_open_connection(mods, library, tmp_path):
    source = plain_library(tmp_path / "新 库 (2).db")
    rules, banks = schema(library), rows(library)["FeederBankLib"]
    held = sqlite3.connect(str(library))
    try:
        held.execute("PRAGMA foreign_keys=ON")
        assert held.execute("SELECT COUNT(*) FROM FootprintLib").fetchone()[0] == 7
        assert mods.file.file_opt("lib-import", str(source)) == "ok"
        names = sorted(r[0] for r in held.execute("SELECT Name FROM FootprintLib"))
        assert names == ["R 0201", "电感"]
        assert [tuple(r) for r in held.execute("SELECT Name, Footprint FROM MaterielLib")] == [("22R", "R 0201")]
        assert sorted(r[0] for r in held.execute("SELECT Name FROM NozzleLib")) == ["CN030", "Empty"]
        # This machine's rules and bank sets, not the file's.
        assert schema(library) == rules
        assert rows(library)["FeederBankLib"] == banks
        with pytest.raises(sqlite3.IntegrityError):
            held.execute("DELETE FROM FootprintLib WHERE Name = 'R 0201'")
    finally:
        held.close()


def test_deleting_a_footprint_in_use_is_refused_and_a_rename_carries_its_materials(mods, library):
    with pytest.raises(sqlite3.IntegrityError):
        with mods.base.connect(str(library)) as db:
            db.execute("DELETE FROM FootprintLib WHERE Name = 'R0603'")
    with mods.base.connect(str(library)) as db:
        db.execute("UPDATE FootprintLib SET Name = 'R0603-new' WHERE Name = 'R0603'")
        assert db.execute("SELECT Footprint FROM MaterielLib WHERE Name = '10K'").fetchone()[0] == "R0603-new"
        db.execute("DELETE FROM FootprintLib WHERE Name NOT IN (SELECT Footprint FROM MaterielLib)")


def test_the_rules_refuse_a_duplicate_material_and_a_missing_footprint(mods, library):
    for sql in ("INSERT INTO MaterielLib (Name, Footprint) VALUES ('10K', 'R0603')",
                "INSERT INTO MaterielLib (Name, Footprint) VALUES ('10K', 'NoSuchFootprint')"):
        with pytest.raises(sqlite3.IntegrityError):
            with mods.base.connect(str(library)) as db:
                db.execute(sql)
    with mods.base.connect(str(library)) as db:
        db.execute("INSERT INTO MaterielLib (Name, Footprint) VALUES ('10K', 'C0805')")


NAMED = [("FootprintLib", "INSERT INTO FootprintLib (Name) VALUES (?)"),
         ("NozzleLib", "INSERT INTO NozzleLib (Name) VALUES (?)"),
         ("MaterielLib", "INSERT INTO MaterielLib (Name, Footprint) VALUES (?, 'R0603')"),
         ("FeederBankLib", "INSERT INTO FeederBankLib (Name) VALUES (?)")]


@pytest.mark.parametrize("table, insert", NAMED, ids=[n[0] for n in NAMED])
def test_a_library_name_is_at_most_255_characters_added_or_renamed(mods, library, table, insert):
    with mods.base.connect(str(library)) as db:
        db.execute(insert, ("名" * 255,))
    before = rows(library)
    for sql, args in ((insert, ("名" * 256,)),
                      ("UPDATE [%s] SET [Name] = [Name] || 'x' WHERE [Name] = ?" % table, ("名" * 255,))):
        with pytest.raises(sqlite3.IntegrityError, match="CHECK constraint failed"):
            with mods.base.connect(str(library)) as db:
                db.execute(sql, args)
    assert rows(library) == before


def test_a_bank_set_name_too_long_answers_an_error(mods, appdir, library):
    make_db(appdir / "setting.db", "CREATE TABLE LeftStackBank (Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, "
            "NeedleX NUMERIC, NeedleY NUMERIC); INSERT INTO LeftStackBank VALUES ('Mark1', 10, 10, 0, 0), ('Mark2', 10, 310, 0, 0);")
    before = rows(library)
    for call in (mods.database.create_bank, lambda name: mods.database.save_bank("LeftStackBank", name)):
        assert call("B" * 256).startswith("error: CHECK constraint failed")
        assert rows(library) == before
    assert mods.database.save_bank("LeftStackBank", "B" * 255) == "ok"


def test_an_export_while_the_library_is_written_is_consistent(mods, library, tmp_path):
    """A writer adds materials two at a time; every copy holds whole pairs and passes its check."""
    stop = threading.Event()

    def write():
        db = sqlite3.connect(str(library), timeout=5)
        db.execute("PRAGMA synchronous=OFF")
        try:
            for i in range(2000):
                if stop.is_set():
                    break
                with db:
                    db.execute("INSERT INTO MaterielLib (Name, Footprint) VALUES (?, 'R0603')", ("a%d" % i,))
                    db.execute("INSERT INTO MaterielLib (Name, Footprint) VALUES (?, 'R0603')", ("b%d" % i,))
        finally:
            db.close()

    writer = threading.Thread(target=write)
    writer.start()
    try:
        for n in range(5):
            target = tmp_path / ("导出 %d.db" % n)
            assert mods.file.file_opt("lib-export", str(target)) == "ok"
            copy = sqlite3.connect(str(target))
            try:
                assert copy.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
                count = copy.execute("SELECT COUNT(*) FROM MaterielLib").fetchone()[0]
                assert (count - 7) % 2 == 0
            finally:
                copy.close()
    finally:
        stop.set()
        writer.join(timeout=30)
    assert not writer.is_alive()


def test_an_export_into_a_missing_folder_answers_an_error(mods, library, tmp_path):
    assert mods.file.file_opt("lib-export", str(tmp_path / "gone" / "library.db")).startswith("error: ")


@pytest.mark.parametrize("how", ["its own path", "a link to it"])
def test_an_export_onto_the_library_itself_is_refused(mods, library, tmp_path, how):
    target = library
    if how == "a link to it":
        target = tmp_path / "库.db"
        os.symlink(library, target)
    before, inode = rows(library), os.stat(library).st_ino
    assert mods.file.file_opt("lib-export", str(target)).startswith("error: ")
    assert os.stat(library).st_ino == inode and rows(library) == before
    with mods.base.connect(str(library)) as db:  # still the writable live file
        db.execute("INSERT INTO NozzleLib (Name) VALUES ('CN999')")
