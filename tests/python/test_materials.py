"""Materials synchronised between the job being edited and the material library: matched by name
and footprint, in one transaction on the working copy, never on a job that is not being edited."""
import pathlib
import sqlite3

import pytest

from conftest import make_db

ROOT = pathlib.Path(__file__).resolve().parents[2] / "install" / "sql" / "seed"
LIBRARY = (ROOT / "library.sql").read_text()
WORKFILE = (ROOT / "workfile.sql").read_text()
COLUMNS = "Name, Footprint, Stack, Pitch, PickHeight, Accuracy, PickRetry"


def rows(path, table):
    db = sqlite3.connect(str(path))
    try:
        return sorted(map(tuple, db.execute("SELECT %s FROM [%s]" % (COLUMNS, table))))
    finally:
        db.close()


def materials(*values):
    """Job materials as (name, footprint, stack, pitch, pick height, accuracy, pick retry)."""
    return "".join("INSERT INTO Materiel (%s) VALUES (%s);" % (COLUMNS, ", ".join(repr(v) for v in row))
                   for row in values)


@pytest.fixture
def edited(mods, appdir, workdir):
    """"job.pcb" opened for editing, "other.pcb" not; returns the working copy's path."""
    make_db(appdir / "library.db", LIBRARY)
    make_db(workdir / "job.pcb", WORKFILE + materials(
        ("10K", "R0603", "LeftStack07", 8, -1.5, "High", 5),        # known pair: updated
        ("10K", "R0402", "LeftStack08", 2, -0.5, "Low", 1),         # same name, other footprint: new
        ("NEW1", "C0805", "Tray03", 0, 0.5, "Normal", 2)))          # new pair
    make_db(workdir / "other.pcb", WORKFILE)
    assert mods.file.edit_backup("backup", "job.pcb") != ""
    mods.copy = pathlib.Path(mods.file.edit_copy("job.pcb"))
    return mods


def test_to_adds_new_pairs_and_updates_known_ones(edited, appdir):
    before = rows(appdir / "library.db", "MaterielLib")
    assert edited.database.sync_materiel("job.pcb", "to") == "ok"
    after = rows(appdir / "library.db", "MaterielLib")
    assert ("10K", "R0603", "LeftStack07", 8, -1.5, "High", 5) in after
    assert ("10K", "R0402", "LeftStack08", 2, -0.5, "Low", 1) in after
    assert ("NEW1", "C0805", "Tray03", 0, 0.5, "Normal", 2) in after
    assert ("10K", "R0603", "LeftStack01", 4, 0, "Normal", 3) not in after
    assert len(after) == len(before) + 2


def test_from_updates_only_the_matching_pairs(edited, workdir):
    assert edited.database.sync_materiel("job.pcb", "from") == "ok"
    assert rows(edited.copy, "Materiel") == [
        ("10K", "R0402", "LeftStack08", 2, -0.5, "Low", 1),
        ("10K", "R0603", "LeftStack01", 4, 0, "Normal", 3),
        ("NEW1", "C0805", "Tray03", 0, 0.5, "Normal", 2)]
    # Only the working copy changes: the job file itself waits for the save.
    assert ("10K", "R0603", "LeftStack07", 8, -1.5, "High", 5) in rows(workdir / "job.pcb", "Materiel")


def test_to_with_a_footprint_missing_from_the_library_changes_nothing(edited, appdir):
    db = sqlite3.connect(str(edited.copy))
    with db:
        db.execute(materials(("GHOST", "NoSuchFootprint", "", 0, 0, "Low", 1)).rstrip(";"))
    db.close()
    before = rows(appdir / "library.db", "MaterielLib")
    answer = edited.database.sync_materiel("job.pcb", "to")
    assert answer.startswith("error")
    assert "FOREIGN KEY" in answer
    assert rows(appdir / "library.db", "MaterielLib") == before


@pytest.mark.parametrize("name, direction", [
    ("other.pcb", "to"), ("other.pcb", "from"), ("missing.pcb", "to"), ("../job.pcb", "to"),
    ("job.pcb", "sideways")])
def test_refused_calls_change_nothing(edited, appdir, name, direction):
    library = rows(appdir / "library.db", "MaterielLib")
    job = rows(edited.copy, "Materiel")
    assert edited.database.sync_materiel(name, direction).startswith("error")
    assert rows(appdir / "library.db", "MaterielLib") == library
    assert rows(edited.copy, "Materiel") == job


# ---- the job's material view, as the program's connections create it ----

SCRIPTS = ROOT.parent


@pytest.fixture
def view(appdir, tmp_path):
    """A job with two materials and their components, opened with the installed view scripts."""
    make_db(appdir / "library.db", LIBRARY)
    make_db(tmp_path / "job.pcb", WORKFILE + materials(("10K", "R0603", "LeftStack01", 4, 0, "Normal", 3),
                                                       ("1K", "R0402", "LeftStack02", 4, 0, "Normal", 3))
            + "INSERT INTO Component (Designator, Materiel, Footprint) VALUES "
              "('R1', '10K', 'R0603'), ('R2', '1K', 'R0402'), ('R3', '10K', 'R0603');")
    db = sqlite3.connect(str(tmp_path / "job.pcb"))
    db.execute("ATTACH DATABASE ? AS library", (str(appdir / "library.db"),))
    for script in ("UnionMateriel.sql", "UnionMaterielTrigger.sql"):
        db.executescript((SCRIPTS / script).read_text())
    yield db
    db.close()


@pytest.mark.parametrize("sets, expected", [
    ("[Name] = '10K 1%'", [("R1", "10K 1%", "R0603"), ("R2", "1K", "R0402"), ("R3", "10K 1%", "R0603")]),
    ("[Footprint] = 'R0805'", [("R1", "10K", "R0805"), ("R2", "1K", "R0402"), ("R3", "10K", "R0805")]),
    ("[Name] = '4K7', [Footprint] = 'R0402'", [("R1", "4K7", "R0402"), ("R2", "1K", "R0402"), ("R3", "4K7", "R0402")]),
    ("[Stack] = 'LeftStack09'", [("R1", "10K", "R0603"), ("R2", "1K", "R0402"), ("R3", "10K", "R0603")]),
])
def test_components_follow_their_material(view, sets, expected):
    with view:
        view.execute("UPDATE [UnionMateriel] SET %s WHERE [Name] = '10K'" % sets)
    assert view.execute("SELECT Designator, Materiel, Footprint FROM Component ORDER BY rowid").fetchall() == expected


def test_a_refused_material_change_keeps_the_components(view):
    with pytest.raises(sqlite3.IntegrityError), view:
        view.execute("UPDATE [UnionMateriel] SET [Name] = '1K', [Footprint] = 'R0402' WHERE [Name] = '10K'")
    assert view.execute("SELECT Materiel, Footprint FROM Component ORDER BY rowid").fetchall() == [
        ("10K", "R0603"), ("1K", "R0402"), ("10K", "R0603")]


@pytest.mark.parametrize("column, value", [
    ("PickHeight", -35), ("PlaceHeightOffset", 16.5), ("HoldingHeight", "abc"), ("PickSpeed", 0), ("PlaceSpeed", 151),
    ("MovingSpeed", 50.5), ("PickRetry", None), ("PickVacuumTime", 3.5), ("Pitch", 6), ("Accuracy", "Fast"),
    ("Stack", "LeftStack30"), ("Stack", "Tray91"), ("PickHeight", "nan"),
])
def test_from_refuses_library_values_the_page_would_not_take(edited, appdir, column, value):
    lib = sqlite3.connect(str(appdir / "library.db"))
    with lib:
        lib.execute("UPDATE MaterielLib SET [%s] = ? WHERE Name = '10K' AND Footprint = 'R0603'" % column, (value,))
        # the limits themselves pass
        lib.execute("INSERT INTO MaterielLib VALUES ('NEW1', 'C0805', 'Bulk99', 24, 10, -16, '', 1, 'Low', 3, 0, "
                    "150, 1, -18, 10)")
    lib.close()
    answer = edited.database.sync_materiel("job.pcb", "from")
    assert answer.startswith("refused: 10K/R0603 (%s " % column) and ";" not in answer
    assert rows(edited.copy, "Materiel") == [
        ("10K", "R0402", "LeftStack08", 2, -0.5, "Low", 1),
        ("10K", "R0603", "LeftStack07", 8, -1.5, "High", 5),
        ("NEW1", "C0805", "Bulk99", 24, 10, "Low", 10)]
