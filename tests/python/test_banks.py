"""Bank sets in the library: saved from a bank table, loaded back only into that bank, created empty
and deleted; the template list of temp/ and the update notes of a language."""
import sqlite3

import pytest

from conftest import make_db

BANKS = """
CREATE TABLE LeftStackBank (Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, NeedleX NUMERIC, NeedleY NUMERIC);
INSERT INTO LeftStackBank VALUES ('Mark2', 10, 310, 0, 0), ('LeftStack01', 30, 20, 20, 23.5),
  ('LeftStack02', 30, 30, 20, 33.5), ('Mark1', 10, 10, 0, 0);
CREATE TABLE RightStackBank (Name TEXT NOT NULL PRIMARY KEY, X NUMERIC, Y NUMERIC, NeedleX NUMERIC, NeedleY NUMERIC);
INSERT INTO RightStackBank VALUES ('RightStack01', 520, 20, 530, 23.5), ('Mark1', 540, 10, 0, 0),
  ('Mark2', 540, 310, 0, 0);
"""
LIBRARY = """
CREATE TABLE FeederBankLib (Name TEXT, Stack TEXT, X NUMERIC, Y NUMERIC, NeedleX NUMERIC, NeedleY NUMERIC);
"""


@pytest.fixture
def dbs(appdir):
    make_db(appdir / "setting.db", BANKS)
    make_db(appdir / "library.db", LIBRARY)
    return appdir


def table(path, name):
    db = sqlite3.connect(str(path))
    try:
        return [tuple(r) for r in db.execute("SELECT Name, X, Y, NeedleX, NeedleY FROM [%s] ORDER BY rowid" % name)]
    finally:
        db.close()


def set_rows(appdir, name):
    db = sqlite3.connect(str(appdir / "library.db"))
    try:
        return [tuple(r) for r in db.execute(
            "SELECT Stack, X, Y, NeedleX, NeedleY FROM FeederBankLib WHERE Name = ? ORDER BY rowid", (name,))]
    finally:
        db.close()


def edit(appdir, sql, args=()):
    db = sqlite3.connect(str(appdir / "setting.db"))
    try:
        db.execute(sql, args)
        db.commit()
    finally:
        db.close()


def test_save_and_replace_round_trip_with_the_marks(mods, dbs):
    saved = table(dbs / "setting.db", "LeftStackBank")
    assert mods.database.save_bank("LeftStackBank", "A") == "ok"
    assert set_rows(dbs, "A") == saved
    edit(dbs, "UPDATE LeftStackBank SET X = 99 WHERE Name IN ('Mark1', 'LeftStack02')")
    edit(dbs, "DELETE FROM LeftStackBank WHERE Name = 'LeftStack01'")
    assert mods.database.modify_bank("A", "LeftStackBank") == "ok"
    assert table(dbs / "setting.db", "LeftStackBank") == saved
    # Saving again replaces the set's rows rather than adding to them.
    edit(dbs, "UPDATE LeftStackBank SET Y = 7 WHERE Name = 'Mark2'")
    assert mods.database.save_bank("LeftStackBank", "A") == "ok"
    assert set_rows(dbs, "A") == table(dbs / "setting.db", "LeftStackBank")
    assert mods.database.bank_sets() == ["A"]


def test_a_set_of_the_other_bank_is_refused_and_the_table_unchanged(mods, dbs):
    assert mods.database.save_bank("RightStackBank", "R") == "ok"
    before = table(dbs / "setting.db", "LeftStackBank")
    assert mods.database.modify_bank("R", "LeftStackBank").startswith("error")
    assert table(dbs / "setting.db", "LeftStackBank") == before


@pytest.mark.parametrize("call", [
    lambda d: d.save_bank("LeftStackBank", ""),
    lambda d: d.save_bank("LeftStackBank", "   "),
    lambda d: d.save_bank("Tray", "A"),
    lambda d: d.save_bank("LeftStackBank]; DROP TABLE [Tray", "A"),
    lambda d: d.save_bank("RightStackBank", "A"),
    lambda d: d.modify_bank("A", "Platform"),
    lambda d: d.modify_bank("missing", "LeftStackBank"),
    lambda d: d.create_bank(""),
    lambda d: d.create_bank(" \t"),
    lambda d: d.create_bank(None),
    lambda d: d.delete_bank("missing"),
], ids=["save blank", "save spaces", "save other table", "save injected table", "save over the other bank's set", "modify other table",
        "modify unknown set", "create empty", "create blank", "create none", "delete unknown"])
def test_refusals_answer_an_error_text_and_change_nothing(mods, dbs, call):
    mods.database.save_bank("LeftStackBank", "A")
    before = (table(dbs / "setting.db", "LeftStackBank"), set_rows(dbs, "A"), mods.database.bank_sets())
    assert call(mods.database).startswith("error")
    assert (table(dbs / "setting.db", "LeftStackBank"), set_rows(dbs, "A"), mods.database.bank_sets()) == before


def test_a_set_without_its_marks_is_not_loaded(mods, dbs):
    mods.database.save_bank("LeftStackBank", "A")
    db = sqlite3.connect(str(dbs / "library.db"))
    db.execute("DELETE FROM FeederBankLib WHERE Stack = 'Mark2'")
    db.commit()
    db.close()
    before = table(dbs / "setting.db", "LeftStackBank")
    assert mods.database.modify_bank("A", "LeftStackBank").startswith("error")
    assert table(dbs / "setting.db", "LeftStackBank") == before


def test_created_set_is_listed_once_and_takes_a_bank_when_saved(mods, dbs):
    assert mods.database.create_bank("New") == "ok"
    assert mods.database.create_bank("New").startswith("error")
    assert mods.database.bank_sets() == ["New"]
    before = table(dbs / "setting.db", "RightStackBank")
    # Loading a set that holds no bank yet keeps the table; the next save fills the set.
    assert mods.database.modify_bank("New", "RightStackBank") == "ok"
    assert table(dbs / "setting.db", "RightStackBank") == before
    assert mods.database.save_bank("RightStackBank", "New") == "ok"
    assert set_rows(dbs, "New") == before
    assert mods.database.modify_bank("New", "LeftStackBank").startswith("error")


def test_delete_removes_every_row_of_the_set_only(mods, dbs):
    mods.database.save_bank("LeftStackBank", "A")
    mods.database.save_bank("RightStackBank", "B")
    assert mods.database.delete_bank("A") == "ok"
    assert set_rows(dbs, "A") == []
    assert mods.database.bank_sets() == ["B"]
    assert len(set_rows(dbs, "B")) == 3


def test_names_are_taken_as_data(mods, dbs):
    name = "x'); DELETE FROM FeederBankLib; --"
    assert mods.database.save_bank("LeftStackBank", name) == "ok"
    assert mods.database.save_bank("RightStackBank", "B") == "ok"
    assert mods.database.bank_sets() == [name, "B"]
    assert mods.database.modify_bank(name, "LeftStackBank") == "ok"


# ---- template pictures ----

def test_temp_img_lists_the_names_with_the_suffix_only(mods, appdir):
    temp = appdir / "temp"
    temp.mkdir()
    for name in ["R0402.bulk", "C0603.bulk", "wc1_0.png", "notes.bulk.txt", "A.BULK"]:
        (temp / name).write_bytes(b"x")
    (temp / "dir.bulk").mkdir()
    assert mods.image.temp_img("get-list", "", ".bulk") == ["C0603.bulk", "R0402.bulk"]


def test_temp_img_without_a_folder_or_with_a_bad_suffix(mods, appdir):
    assert mods.image.temp_img("get-list", "", ".bulk") == []
    with pytest.raises(ValueError):
        mods.image.temp_img("get-list", "", "/../x")
    with pytest.raises(ValueError):
        mods.image.temp_img("unknown")


# ---- update notes ----

@pytest.fixture
def notes(appdir):
    folder = appdir / "update"
    folder.mkdir()
    (folder / "chinese.txt").write_text("说明")
    (folder / "english.txt").write_text("notes")
    return folder


@pytest.mark.parametrize("language, expected", [
    ("english", "english.txt"), ("chinese", "chinese.txt"), ("", "chinese.txt"),
    ("german", "chinese.txt"), ("../../etc/passwd", "chinese.txt"), ("a/b", "chinese.txt"),
])
def test_update_notes_of_the_language(mods, notes, language, expected):
    assert mods.file.update_notes(language) == str(notes / expected)


def test_open_update_shows_the_notes_through_the_viewer(mods, notes, monkeypatch):
    shown = []
    monkeypatch.setattr(mods.viewer, "show", lambda path, *args: shown.append(path) or True)
    assert mods.file.open_update("english") == "ok"
    assert shown == [str(notes / "english.txt")]


def test_open_update_without_notes_or_viewer(mods, notes, monkeypatch):
    monkeypatch.setattr(mods.viewer, "show", lambda path, *args: False)
    assert mods.file.open_update("english").startswith("error")
    for f in notes.iterdir():
        f.unlink()
    assert mods.file.update_notes("english") is None
    assert mods.file.open_update("english").startswith("error")
