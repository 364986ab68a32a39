"""The import of coordinate files into the imported list of the job being edited: the files as the
common PCB tools write them, files that must be refused with the list unchanged, a seeded fuzz,
the footprint proposals and the removable-medium folder."""
import codecs
import itertools
import pathlib
import random
import sqlite3
import time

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
KICAD_POS = """### Footprint positions - created on 2026-12-12 10:15:00 ###
### Printed by KiCad version 7.0
## Unit = inches, Angle = deg.
## Side : All
# Ref     Val       Package                        PosX       PosY       Rot  Side
C1        100nF     C_0603_1608Metric            4.7500    -3.3500    90.0000  top
U1        NE555     SOIC-8_3.9x4.9mm_P1.27mm     0.2000    -0.1000  -180.0000  bottom
## End
"""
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
    "gb18030 ; sheet of Chinese names": ("元件位号;X坐标;Y坐标;角度;封装;数值\nC1;1,5;2,5;90;0603;10uF\n".encode("gb18030"), [
        ("C1", "10uF", "0603", 1.5, 2.5, 90, "")]),
    "rotation with its unit, side TB": (b"Designator,Footprint,Mid X,Mid Y,TB,Rotation (deg),Comment\nR1,0603,1,2,B,270,10k\n", [
        ("R1", "10k", "0603", 1, 2, -90, "B")]),
    "旋转角度, units in full-width parentheses": ("位号,X（mm）,Y（mm）,旋转角度\nU1,1,2,45\n".encode(), [
        ("U1", "", "", 1, 2, 45, "")]),
    "header below line 30": (b"title\n" * 40 + b"Ref,PosX,PosY,Rot\nQ1,3,4,180\n", [
        ("Q1", "", "", 3, 4, 180, "")]),
    "pos text: blanks and # comments": (KICAD_POS.encode(), [
        ("C1", "100nF", "C_0603_1608Metric", 120.65, -85.09, 90, "T"),
        ("U1", "NE555", "SOIC-8_3.9x4.9mm_P1.27mm", 5.08, -2.54, 180, "B")]),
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
    suffixed = write(tmp_path, "s.csv", b"Ref,PosX,PosY,Rot\nA,500mil,0.5in,0\nB,\"1,5\",2,0\n")
    assert job.database.import_csv("board.pcb", suffixed) == "ok; 1 row skipped: line 3 B"
    assert rows(job.copy, "SELECT Designator, [Mid X], [Mid Y] FROM OriginalList") == [("A", 12.7, 12.7)]
    assert any("1 row without" in line and line.endswith(": line 3 B") for line in job.lines)


# The board would be made without the rows skipped: the answer names them by the file's line (from
# 1, a quoted line break counted) and designator, the first five and how many more. A blank rotation
# is 0 degrees.
@pytest.mark.parametrize("data, answer, read", [
    (b"Ref,PosX,PosY,Rot\nA,1,2,NaN\nB,1,2,1e309\nC,1,2,x90\nD,1,2,\nE,1,2,-90\nF,x,2,0\n",
     "ok; 4 rows skipped: line 2 A, line 3 B, line 4 C, line 7 F", [("D", 1, 2, 0), ("E", 1, 2, -90)]),
    (b"Ref,PosX,PosY,Rot\nR1,abc,2,0\nR2,,2,0\nR3,nan,2,0\nR4,1,2,0\n",
     "ok; 3 rows skipped: line 2 R1, line 3 R2, line 4 R3", [("R4", 1, 2, 0)]),
    (b"title\n\nRef;PosX;PosY;Rot\n\"R\n1\";1;2;0\n;3;4;0\nR2;x;4;0\n",
     "ok; 2 rows skipped: line 6, line 7 R2", [("R\n1", 1, 2, 0)]),
    (b"# Ref Val Package PosX PosY Rot Side\n# note\nC1 1 2 3 4 5 top\nC2 1 2 x 4 5 top\n",
     "ok; 1 row skipped: line 4 C2", [("C1", 3, 4, 5)]),
    (b"Ref,PosX,PosY,Rot\n" + b"".join(b"C%d,x,1,0\n" % n for n in range(8)) + b"R1,1,2,0\n",
     "ok; 8 rows skipped: line 2 C0, line 3 C1, line 4 C2, line 5 C3, line 6 C4 and 3 more", [("R1", 1, 2, 0)]),
], ids=["rotations", "positions 'abc', '' and 'nan'", "a record over two lines below a title",
        "blank-separated", "eight skipped"])
def test_skipped_rows_are_named(job, tmp_path, data, answer, read):
    assert job.database.import_csv("board.pcb", write(tmp_path, "r.csv", data)) == answer
    assert [(r[0], r[3], r[4], r[5]) for r in rows(job.copy)] == read


# A skipped row's designator is named as base.shown_name shows it, in the answer and in the log line:
# one of a hundred thousand characters, or one holding a terminal's escape sequence, neither swells
# nor breaks them.
def test_a_skipped_rows_designator_is_cut_and_escaped(job, tmp_path):
    data = b"Ref,PosX,PosY,Rot\n\x1b[2J" + b"D" * 100000 + b",x,2,0\nR1,1,2,0\n"
    named = "line 2 \\u001b[2J" + "D" * 30 + "…"
    assert job.database.import_csv("board.pcb", write(tmp_path, "long.csv", data)) == "ok; 1 row skipped: " + named
    assert [line for line in job.lines if "skipped" in line] \
        == ["import_csv: 1 row without a readable designator, coordinates or rotation skipped: " + named]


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
    "NUL in UTF-8": b"Ref,PosX,PosY,Rot\nR\x001,1,2,0\nR2,1,2,0\n",
    "NUL in a UTF-16 designator": codecs.BOM_UTF16_LE + "Ref,PosX,PosY,Rot\nR\x001,1,2,0\nR2,1,2,0\n".encode("utf-16-le"),
    "NUL in a UTF-16 BE designator": codecs.BOM_UTF16_BE + "Ref,PosX,PosY,Rot\nR\x001,1,2,0\nR2,1,2,0\n".encode("utf-16-be"),
    "NUL in a GB18030 designator": "Ref,PosX,PosY,Rot\n电阻\x001,1,2,0\nR2,1,2,0\n".encode("gb18030"),
    "header only": b"Ref,PosX,PosY\n",
    "no numeric row": b"Ref,PosX,PosY\nR1,a,b\n,1,2\n",
    "field beyond the csv limit": b'Ref,PosX,PosY\nR1,1,2\n"' + b"x" * 200_000 + b'",1,2\n',
    "not decodable": b"Ref,PosX,PosY\n\xff\xfe\xfa,1,2\n\x81",
    "field beyond the csv limit from the header on": b'Ref,PosX,PosY,Rot,"x\n' + b"y" * 200_000 + b'"\nR1,1,2,0\n',
}
# A header that names some columns but not every one a row needs: refused, naming the column.
NO_COLUMN = {
    "元件位号;X坐标;Y坐标;封装": "no rotation column",
    "Part,Mid X,Mid Y,Rotation,Comment": "no designator column",
    "Designator,Footprint,Xpos,Mid Y,Rotation": "no X column",
    "Designator\tMid X\tPosition Y\tAngle": "no Y column",
    "Part;Px;Py;Angle;Package": "no designator and no X and no Y column",
    "Teil;Wert;Gehäuse;LageX;LageY;Drehung": "no designator and no X and no Y and no rotation column",
}


@pytest.mark.parametrize("data", BAD.values(), ids=BAD.keys())
def test_a_refused_file_leaves_the_list(job, tmp_path, data):
    answer = job.database.import_csv("board.pcb", write(tmp_path, "bad.csv", data))
    assert answer.startswith("error")
    assert rows(job.copy) == [("OLD1", None, None, 1, 2, None, None)]


@pytest.mark.parametrize("header, reason", NO_COLUMN.items(), ids=NO_COLUMN.keys())
def test_a_header_without_a_needed_column_is_refused_naming_it(job, tmp_path, header, reason):
    data = (header + "\nR1;1;2;0;0603\nR2,1,2,0,0603\n").encode("gb18030")
    answer = job.database.import_csv("board.pcb", write(tmp_path, "h.csv", data))
    assert answer.startswith("error") and reason in answer
    assert rows(job.copy) == [("OLD1", None, None, 1, 2, None, None)]


def test_refusals_of_job_and_path(job, tmp_path):
    good = write(tmp_path, "g.csv", (FIXTURES / "kicad-pos.csv").read_bytes())
    assert job.database.import_csv("other.pcb", good).startswith("error")
    assert job.database.import_csv("board.pcb", str(tmp_path / "missing.csv")).startswith("error")
    assert job.database.import_csv("board.pcb", "relative.csv").startswith("error")
    job.database.MAX_LIST_ROWS = 2
    assert job.database.import_csv("board.pcb", good).startswith("error")
    assert len(rows(job.copy)) == 1


def _generated(rng):
    """A position file of random columns under names of the header table (or none), delimiter,
    units, preamble and encoding."""
    names = rng.sample(sorted(job_names()), rng.randint(1, 7))
    delimiter = rng.choice([",", ";", "\t", "  "])
    header = delimiter.join(rng.choice(job_names()[n]) + rng.choice(["", "(mm)", "（mil）", " (deg)"]) for n in names)
    lines = ["Units used: %s" % rng.choice(["mm", "mil", "inches"])] * rng.randint(0, 2)
    lines += ["# " + header if delimiter == "  " else header] if rng.random() < 0.9 else []
    for _ in range(rng.randint(0, 12)):
        cells = [rng.choice(["R%d" % rng.randint(1, 99), "%.3f" % rng.uniform(-500, 500), "90", "top", "B", "",
                             "NaN", "1e309", "x90", "12.5mil", "元件", '"a,b"']) for _ in names]
        lines.append(delimiter.join(cells))
    text = "\n".join(lines) + rng.choice(["", "\n", "\r\n"])
    encoding = rng.choice(["utf-8", "gb18030", "utf-16", "utf-8-sig"])
    return text.encode(encoding, "replace")


def job_names():
    import database
    return database._HEADER_NAMES


def _mutations(rng, seeds):
    """Mutated seed files, generated files and random bytes, in a seeded order."""
    while True:
        kind = rng.random()
        if kind < 0.15:
            yield _generated(rng)
            continue
        if kind < 0.2:
            yield bytes(rng.randrange(256) for _ in range(rng.randint(0, 300)))
            continue
        data = bytearray(rng.choice(seeds))
        for _ in range(rng.randint(1, 8)):
            at = rng.randrange(len(data) + 1)
            choice = rng.random()
            if choice < 0.15 and data:
                data[min(at, len(data) - 1)] = rng.randrange(256)
            elif choice < 0.7:
                data[at:at] = bytes(rng.choice(b'",;\t\r\n #-.eN0123456789') for _ in range(rng.randint(1, 4)))
            else:
                del data[at:at + rng.randint(1, 20)]
        yield bytes(data)


FUZZ_FILES = 3000
FUZZ_SECONDS = 60


def test_fuzz_answers_ok_or_an_error_text_and_a_refusal_changes_nothing(job, tmp_path):
    """The whole function, file and database included: every answer is "ok", a count of skipped
    rows with the rows read, or an error with the list as it was."""
    rng = random.Random(34)
    seeds = [d for d, _rows in FILES.values()] + list(BAD.values())[:6] \
        + [(h + "\nR1;1;2;0\n").encode("gb18030") for h in NO_COLUMN]
    path = tmp_path / "fuzz.csv"
    before = rows(job.copy)
    deadline = time.monotonic() + FUZZ_SECONDS
    for data in itertools.islice(_mutations(rng, seeds), FUZZ_FILES):
        path.write_bytes(data)
        answer = job.database.import_csv("board.pcb", str(path))
        after = rows(job.copy)
        if answer.startswith("error"):
            assert after == before, data
        else:
            assert answer == "ok" or answer.startswith("ok; "), (answer, data)
            expected, skipped, _notes = job.database.parse_csv(data)
            assert [r[0] for r in after] == [e[0] for e in expected] and all(r[0] and r[6] is not None for r in after)
            assert answer == ("ok; %s skipped: %s" % (job.base.counted(len(skipped), "row"), job.base.named(skipped))
                              if skipped else "ok")
            before = after
        if time.monotonic() > deadline:
            break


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
