"""The import of coordinate files into the imported list of the job being edited: the files as the
common PCB tools write them, files that must be refused with the list unchanged, a seeded fuzz,
the footprint proposals and the removable-medium folder."""
import codecs
import pathlib
import random
import sqlite3

import pytest

from conftest import make_db

ROOT = pathlib.Path(__file__).resolve().parents[2]
SEED = ROOT / "install" / "sql" / "seed" / "workfile.sql"
LIBRARY = ROOT / "install" / "sql" / "seed" / "library.sql"
FIXTURES = ROOT / "tests" / "fixtures"
COLUMNS = "[Designator], [Comment], [Footprint], [Mid X], [Mid Y], [Rotation], [Layer]"


def rows(path, sql=None):
    con = sqlite3.connect(str(path))
    try:
        return [tuple(r) for r in con.execute(sql or "SELECT %s FROM [OriginalList] ORDER BY rowid" % COLUMNS)]
    finally:
        con.close()


@pytest.fixture
def job(mods, appdir, workdir, monkeypatch):
    """"board.pcb" being edited, its imported list holding one row; log lines collected."""
    make_db(workdir / "board.pcb", SEED.read_text()
            + "INSERT INTO OriginalList (Designator, [Mid X], [Mid Y]) VALUES ('OLD1', 1, 2);")
    make_db(workdir / "other.pcb", SEED.read_text())
    make_db(appdir / "library.db", LIBRARY.read_text())
    mods.copy = pathlib.Path(mods.file.edit_backup("backup", "board.pcb"))
    mods.lines = []
    monkeypatch.setattr(mods.base, "log", mods.lines.append)
    return mods


def write(tmp_path, name, data):
    path = tmp_path / name
    path.write_bytes(data)
    return str(path)


EASYEDA = ("Designator\tFootprint\tMid X\tMid Y\tRef X\tRef Y\tPad X\tPad Y\tLayer\tRotation\tComment\n"
           "R1\tR0603\t12.7mm\t-3.81mm\t12.0mm\t-3.81mm\t11.9mm\t-3.81mm\tT\t0\t10k\n"
           "C2\tC0805\t25.4mm\t5.08mm\t25.0mm\t5.08mm\t24.4mm\t5.08mm\tB\t450\t100nF\n")
GB_SHEET = "位号,注释,封装,中心X,中心Y,角度,层\n电容C1,贴片电容 10uF,C0805,1.5,2.5,-90,顶层\nR2,电阻,R0603,3,4,0,T\n"

FILES = {
    "kicad": ((FIXTURES / "kicad-pos.csv").read_bytes(), [
        ("C1", "100nF", "C_0603_1608Metric", 120.65, -85.09, 90, "T"),
        ("R1", "10K", "R_0603_1608Metric", 125.73, -85.09, -90, "T"),
        ("U1", "NE555", "SOIC-8_3.9x4.9mm_P1.27mm", 130.81, -90.17, 180, "B")]),
    "altium mm": ((FIXTURES / "altium-mm.csv").read_bytes(), [
        ("C1", "100nF", "C0805", 10, 20.5, 0, "T"),
        ("R1", "10K", "R0603", 15.25, 20.5, 90, "T"),
        ("Q1", "BC847", "SOT23", 30, 5, 180, "B")]),
    "altium mil": ((FIXTURES / "altium-mil.csv").read_bytes(), [
        ("C1", "100nF", "C0805", 12.7, 25.4, 0, "T"),
        ("R1", "10K", "R0603", 31.75, -6.35, -90, "B")]),
    "easyeda utf-16": (codecs.BOM_UTF16_LE + EASYEDA.encode("utf-16-le"), [
        ("R1", "10k", "R0603", 12.7, -3.81, 0, "T"),
        ("C2", "100nF", "C0805", 25.4, 5.08, 90, "B")]),
    "gb18030 sheet": (GB_SHEET.encode("gb18030"), [
        ("电容C1", "贴片电容 10uF", "C0805", 1.5, 2.5, -90, "顶层"),
        ("R2", "电阻", "R0603", 3, 4, 0, "T")]),
    "sheet ; decimal comma, quoted delimiter and line break": ((FIXTURES / "sheet-semicolon.csv").read_bytes(), [
        ("C1", "10uF,16V", "C0805", 12.5, 3.25, -90, "T"),
        ("J1", "USB\r\nconnector", "USB-C", 1.75, 40, 180, "B"),
        ("R1", "10K", "R0603", 12.3457, 0, 0, "T")]),
    "no header, columns in list order, CR lines": (b"D1;LED;0603;1,5;2;0;T\rD2;LED;0603;3;4;-270;top\r", [
        ("D1", "LED", "0603", 1.5, 2, 0, "T"),
        ("D2", "LED", "0603", 3, 4, 90, "T")]),
}


@pytest.mark.parametrize("data, expected", FILES.values(), ids=FILES.keys())
def test_each_tool_imports_as_written(job, tmp_path, data, expected):
    assert job.database.import_csv("board.pcb", write(tmp_path, "pos.csv", data)) == "ok"
    assert rows(job.copy) == expected


def test_units_and_unused_columns(job, tmp_path):
    kicad = write(tmp_path, "kicad.csv", (FIXTURES / "kicad-pos.csv").read_bytes())
    assert job.database.import_csv("board.pcb", kicad) == "ok"
    assert "import_csv: unit mm (assumed)" in job.lines
    easyeda = write(tmp_path, "e.csv", codecs.BOM_UTF16_LE + EASYEDA.encode("utf-16-le"))
    assert job.database.import_csv("board.pcb", easyeda) == "ok"
    # Mid columns win over the Ref and Pad ones, which keep their text in the unused columns.
    assert rows(job.copy, "SELECT Unused1, Unused2, Unused3, Unused4, Unused5, FeederType FROM OriginalList LIMIT 1") \
        == [("12.0mm", "-3.81mm", "11.9mm", "-3.81mm", None, "")]
    suffixed = write(tmp_path, "s.csv", b"Ref,PosX,PosY\nA,500mil,0.5in\nB,\"1,5\",2\n")
    assert job.database.import_csv("board.pcb", suffixed) == "ok"
    assert rows(job.copy, "SELECT Designator, [Mid X], [Mid Y] FROM OriginalList") == [("A", 12.7, 12.7)]
    assert any("1 rows" in line for line in job.lines)


def test_a_path_with_blanks_and_chinese_characters(job, tmp_path):
    folder = tmp_path / "u 盘"
    folder.mkdir()
    path = write(folder, "坐标 文件.csv", (FIXTURES / "altium-mm.csv").read_bytes())
    assert job.database.import_csv("board.pcb", path) == "ok"
    assert len(rows(job.copy)) == 3


BAD = {
    "empty": b"",
    "blank lines": b"\r\n\n  \n",
    "binary": bytes(range(256)) * 4,
    "NUL in UTF-8": b"Ref,PosX,PosY\nR1,1,2\x00\n",
    "header only": b"Ref,PosX,PosY\n",
    "no numeric row": b"Ref,PosX,PosY\nR1,a,b\n,1,2\n",
    "field beyond the csv limit": b'Ref,PosX,PosY\nR1,1,2\n"' + b"x" * 200_000 + b'",1,2\n',
    "not decodable": b"Ref,PosX,PosY\n\xff\xfe\xfa,1,2\n\x81",
}


@pytest.mark.parametrize("data", BAD.values(), ids=BAD.keys())
def test_a_refused_file_leaves_the_list(job, tmp_path, data):
    answer = job.database.import_csv("board.pcb", write(tmp_path, "bad.csv", data))
    assert answer.startswith("error")
    assert rows(job.copy) == [("OLD1", None, None, 1, 2, None, None)]


def test_refusals_of_job_and_path(job, tmp_path):
    good = write(tmp_path, "g.csv", (FIXTURES / "kicad-pos.csv").read_bytes())
    assert job.database.import_csv("other.pcb", good).startswith("error")
    assert job.database.import_csv("board.pcb", str(tmp_path / "missing.csv")).startswith("error")
    assert job.database.import_csv("board.pcb", "relative.csv").startswith("error")
    job.database.MAX_LIST_ROWS = 2
    assert job.database.import_csv("board.pcb", good).startswith("error")
    assert len(rows(job.copy)) == 1


def _mutations(rng, seeds):
    for _ in range(1500):
        data = bytearray(rng.choice(seeds))
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(len(data) + 1)
            choice = rng.random()
            if choice < 0.4 and data:
                data[min(at, len(data) - 1)] = rng.randrange(256)
            elif choice < 0.7:
                data[at:at] = bytes(rng.choice(b'",;\t\r\n\x00 -.e0123456789') for _ in range(rng.randint(1, 4)))
            else:
                del data[at:at + rng.randint(1, 20)]
        yield bytes(data)
    for _ in range(500):
        yield bytes(rng.randrange(256) for _ in range(rng.randint(0, 300)))


def test_fuzz_answers_ok_or_an_error_text(job):
    rng = random.Random(34)
    seeds = [d for d, _rows in FILES.values()] + list(BAD.values())[:6]
    for data in _mutations(rng, seeds):
        try:
            rows_, _notes = job.database.parse_csv(data)
        except job.database.CsvRefused:
            continue
        assert all(r[0] and isinstance(r[4], str) and r[7] is not None for r in rows_)
    # The whole function, file and database included, on a few of them.
    for index, data in zip(range(60), _mutations(random.Random(35), seeds)):
        path = job.copy.parent.parent / ("fuzz%d.csv" % index)
        path.write_bytes(data)
        assert isinstance(job.database.import_csv("board.pcb", str(path)), str)


@pytest.mark.parametrize("imported, proposed", [
    ("r0603", "R0603"),
    ("R_0603_1608Metric", "R0603"),
    ("C_0805_2012Metric_HandSolder", "C0805"),
    ("0603_1608Metric", "R0603"),
    ("SOT-23", "SOT23"),
    ("SOIC-8_3.9x4.9mm_P1.27mm", "SOIC8"),
    ("QFN-48_7x7mm", None),
])
def test_footprint_proposals(job, imported, proposed):
    library = ["R0402", "R0603", "C0805", "SOT23", "SOIC8"]
    assert job.database.propose_footprint(imported, library) == proposed


def test_match_and_replace_on_the_job(job, tmp_path):
    job.database.import_csv("board.pcb", write(tmp_path, "k.csv", (FIXTURES / "kicad-pos.csv").read_bytes()))
    answer = job.database.footprint_fuzzy_match("board.pcb")
    assert list(answer) == [str(i) for i in range(len(answer))]
    assert ["R_0603_1608Metric", "R0603"] in answer.values()
    assert job.database.footprint_fuzzy_match("other.pcb").startswith("error")
    # A pair's new name is not renamed again by the next pair.
    chosen = {"0": ["R_0603_1608Metric", "C0805"], "1": ["C0805", "R0603"]}
    assert job.database.replace_origin_footprint("board.pcb", chosen) == "ok"
    assert [r[2] for r in rows(job.copy)] == ["C_0603_1608Metric", "C0805", "SOIC-8_3.9x4.9mm_P1.27mm"]
    assert job.database.replace_origin_footprint("board.pcb", {"0": ["only one"]}).startswith("error")


def test_udisk_path(job, tmp_path, monkeypatch):
    stick = tmp_path / "media" / "pi" / "U 盘"
    stick.mkdir(parents=True)
    mounts = tmp_path / "mounts"
    escaped = str(stick).replace(" ", "\\040")
    mounts.write_text("proc /proc proc rw 0 0\n/dev/sda1 %s vfat rw 0 0\n" % escaped)
    monkeypatch.setattr(job.file, "MOUNTS_FILE", str(mounts))
    monkeypatch.setattr(job.file, "MEDIA_ROOT", str(tmp_path / "media") + "/")
    assert job.file.udisk_path() == str(stick)
    mounts.write_text("proc /proc proc rw 0 0\n")
    assert job.file.udisk_path() == str(job.copy.parent.parent)
    monkeypatch.setattr(job.file, "MOUNTS_FILE", str(tmp_path / "none"))
    assert pathlib.Path(job.file.udisk_path()).is_dir()
