"""Functions over the settings and library databases of the install directory.

Trays. A `Tray` row describes a grid of `Column` x `Row` cells. Each of its two corner parts (top
left and bottom right) is taught with two reference points, usually two opposite edges of the
part; the part's centre is their midpoint (a second point left at 0, 0 means the first point alone
is the centre). Cells are numbered from 1, row by row from the top-left part; the grid runs along
the gantry axes between the two corner centres. `CurrentNum` is the number of the next part to take.
Positions are millimetres from the `Platform` row "Origin", like the taught points.

Nozzles. The nozzle library gives each type a `Diameter` and an allowed `DiameterDeviation`.
The head measures the tip's width (the line sensor's shadow) at two angles 90 degrees apart and
reports them as the "radii" V and H; the nozzle's diameter is their mean. It is of the library type
whose diameter is nearest within its deviation, the limit included (of equally near types the first
in the library); no type fitting gives "Error", a tip too thin to be a nozzle gives "Empty".
"""
import bisect
import codecs
import collections
import csv
import difflib
import io
import json
import math
import os
import re
import sqlite3
import threading

import anchoring
import base
# The board's geometry lives in its own module; the pages and the program call it as "database.<name>".
from board import (board_bounded, board_changed, board_outline, correction, fold_angle, generate_comps,  # noqa: F401
                   seen, taught, update_fiducial_list, update_panel_list, update_panel_unit, update_pcb_theta,
                   PANEL_NUMBER, panel_number)
from base import refused as _refused
from file import RUN_STATE_EXTRAS, RUN_STATE_TABLES, edit_db as _job, run_file as _job_path

# Measured widths below this (mm) mean that no nozzle is mounted.
EMPTY_WIDTH = 0.05
# Tolerance of the deviation check against rounding of the measured radii (mm).
_EPS = 1e-9

# The cell each head last picked from each tray, so that a dump puts the part back where it came from.
_last_pick = {}


def _corner(row, prefix):
    x1, y1 = base.to_float(row[prefix + "X1"]), base.to_float(row[prefix + "Y1"])
    x2, y2 = base.to_float(row[prefix + "X2"]), base.to_float(row[prefix + "Y2"])
    if x2 == 0.0 and y2 == 0.0:
        return x1, y1
    if x1 == 0.0 and y1 == 0.0:
        return x2, y2
    return (x1 + x2) / 2.0, (y1 + y2) / 2.0


def _grid(row):
    columns = max(1, base.to_int(row["Column"], 1))
    rows = max(1, base.to_int(row["Row"], 1))
    return columns, rows


def tray_cell(row, number):
    """Position (x, y) of cell `number` (1-based, row by row) of a `Tray` row."""
    columns, rows = _grid(row)
    left_x, top_y = _corner(row, "LeftTop")
    right_x, bottom_y = _corner(row, "RightBottom")
    index = number - 1
    column, line = index % columns, index // columns
    pitch_x = (right_x - left_x) / (columns - 1) if columns > 1 else 0.0
    pitch_y = (bottom_y - top_y) / (rows - 1) if rows > 1 else 0.0
    return round(left_x + column * pitch_x, 6), round(top_y + line * pitch_y, 6)


def _current(row, cells):
    number = base.to_int(row["CurrentNum"], 1)
    return number if 1 <= number <= cells else 1


def tray_chip(stack, mode, chl=1):
    """[x, y] of a tray cell. "Current": the next part's cell, nothing changes. "Pick": the next
    part's cell, which the head `chl` takes, so `CurrentNum` moves on (back to 1 after the last
    cell, a full tray being put in). "Dump": the cell this head last picked from that tray."""
    with base.app_db("setting.db") as db:
        row = db.execute("SELECT * FROM [Tray] WHERE [Name] = ?", (stack,)).fetchone()
        if row is None:
            raise LookupError("no tray named %r" % (stack,))
        columns, rows = _grid(row)
        cells = columns * rows
        current = _current(row, cells)
        if mode == "Current":
            number = current
        elif mode == "Pick":
            number = current
            db.execute("UPDATE [Tray] SET [CurrentNum] = ? WHERE [Name] = ?",
                       (current % cells + 1, stack))
            _last_pick[(stack, chl)] = number
        elif mode == "Dump":
            number = _last_pick.get((stack, chl), (current - 2) % cells + 1)
            number = number if 1 <= number <= cells else 1
        else:
            raise ValueError("unknown tray mode %r" % (mode,))
        return list(tray_cell(row, number))


def classify_nozzle(radius_v, radius_h, library):
    """The type name for the two measured widths, given the library rows (name, diameter,
    deviation) in library order. Widths that disagree by more than the type's deviation are no round
    tip of that type (a bent or half-blocked one, a misread): "Error"."""
    radius_v, radius_h = float(radius_v), float(radius_h)
    if max(radius_v, radius_h) < EMPTY_WIDTH:
        return "Empty"
    diameter = (radius_v + radius_h) / 2.0
    best, best_miss, best_deviation = "Error", None, 0.0
    for name, nominal, deviation in library:
        miss = abs(diameter - base.to_float(nominal, float("nan")))
        deviation = abs(base.to_float(deviation))
        if miss <= deviation + _EPS and (best_miss is None or miss < best_miss):
            best, best_miss, best_deviation = name, miss, deviation
    if best_miss is not None and abs(radius_v - radius_h) > best_deviation + _EPS:
        return "Error"
    return best


def nozzle_type(radius_v, radius_h):
    """The nozzle library's type name for the tip measured in the V and H directions (mm)."""
    with base.app_db("library.db", readonly=True) as db:
        library = [(r["Name"], r["Diameter"], r["DiameterDeviation"])
                   for r in db.execute("SELECT [Name], [Diameter], [DiameterDeviation] FROM [NozzleLib] ORDER BY rowid")]
    return classify_nozzle(radius_v, radius_h, library)


# ---- stack banks ----

# The settings table of each bank side; nothing else may be named.
_BANK_TABLES = {"left": "LeftStackBank", "right": "RightStackBank"}


def parse_affine(text):
    """The 2 x 3 matrix of an affine text such as "[[1.0, -0.0, 0.0], [0.0, 1.0, 0.0]]", read as
    data (JSON numbers), never evaluated; ValueError for anything else."""
    try:
        matrix = json.loads(text)
    except (TypeError, ValueError) as error:
        raise ValueError("malformed affine text: %r" % (text,)) from error
    if not (isinstance(matrix, list) and len(matrix) == 2
            and all(isinstance(row, list) and len(row) == 3 for row in matrix)):
        raise ValueError("affine text is not a 2 x 3 matrix: %r" % (text,))
    values = [v for row in matrix for v in row]
    if not all(isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v) for v in values):
        raise ValueError("affine text holds a value that is not a finite number: %r" % (text,))
    return [[float(v) for v in row] for row in matrix]


def _apply(matrix, x, y):
    (a, b, c), (d, e, f) = matrix
    return a * x + b * y + c, d * x + e * y + f


def stack_fix(side, affine):
    """Moves every row of the bank `side` ("left" or "right") by the transform from the bank's
    taught marks to the measured ones: the stacks, their needle points and the marks themselves, so
    that a second calibration of the same bank finds the marks where the rows say. A needle point
    left at 0, 0 is unset and stays so, and so does a row never taught (X or Y empty): it is logged,
    not moved to where the transform takes 0, 0. "ok", or a short error text (nothing changed)."""
    table = _BANK_TABLES.get(side)
    if table is None:
        return "error: unknown bank side %r" % (side,)
    try:
        matrix = parse_affine(affine)
    except ValueError as error:
        base.log("stack_fix: %s" % error)
        return "error: %s" % error
    with base.app_db("setting.db") as db:
        rows = db.execute("SELECT [Name], [X], [Y], [NeedleX], [NeedleY] FROM [%s]" % table).fetchall()
        updates, untaught = [], []
        for row in rows:
            if not (_taught(row["X"]) and _taught(row["Y"])):
                untaught.append(row["Name"])
                continue
            x, y = _apply(matrix, base.to_float(row["X"]), base.to_float(row["Y"]))
            nx, ny = base.to_float(row["NeedleX"]), base.to_float(row["NeedleY"])
            if nx != 0.0 or ny != 0.0:
                nx, ny = _apply(matrix, nx, ny)
            updates.append(tuple(base.number(v) for v in (x, y, nx, ny)) + (row["Name"],))
        db.executemany("UPDATE [%s] SET [X] = ?, [Y] = ?, [NeedleX] = ?, [NeedleY] = ? WHERE [Name] = ?" % table,
                       updates)
    if untaught:
        base.log("stack_fix: never taught, left unchanged: %s" % ", ".join(untaught))
    return "ok"


def _taught(value):
    return math.isfinite(base.to_float(value, float("nan")))


# ---- bank sets ----
# A bank set is a named copy of one bank table in the library's `FeederBankLib`: one row per stack
# ([Stack] the row's name), "Mark1" and "Mark2" included, in the table's order. A set created from
# the settings page and not yet saved holds one row without [Stack], so it is listed all the same;
# it belongs to no bank until a bank is saved into it. Which bank a set belongs to follows from its
# stack names ("LeftStack.." or "RightStack.."), so a set is never loaded into the other bank,
# whose stacks, needle points and marks lie elsewhere on the machine.

_BANK_COLUMNS = ("X", "Y", "NeedleX", "NeedleY")
_MARKS = ("Mark1", "Mark2")


def _bank_table(table):
    if table not in _BANK_TABLES.values():
        raise ValueError("not a bank table: %r" % (table,))
    return table


def _set_name(name):
    if not isinstance(name, str) or not name.strip():
        raise ValueError("a bank set needs a name")
    return name


def _owner(stacks):
    """The bank table whose stacks a set holds, or None for a set that holds none."""
    for table in _BANK_TABLES.values():
        prefix = table[:-len("Bank")]
        if any(s.startswith(prefix) for s in stacks):
            return table
    return None


def _set_rows(lib, name):
    return lib.execute("SELECT [Stack], [X], [Y], [NeedleX], [NeedleY] FROM [FeederBankLib] "
                       "WHERE [Name] = ? AND [Stack] IS NOT NULL ORDER BY rowid", (name,)).fetchall()


def _bad_arguments(function, name, table=None):
    """The refusal of a blank set name or a table that is not a bank table, or None."""
    try:
        if table is not None:
            _bank_table(table)
        _set_name(name)
    except ValueError as error:
        return _refused(function, error)
    return None


def bank_sets():
    """The names of the stored bank sets, in the order they were first stored."""
    with base.app_db("library.db", readonly=True) as lib:
        return [r["Name"] for r in lib.execute("SELECT [Name] FROM [FeederBankLib] GROUP BY [Name] ORDER BY MIN(rowid)")]


def save_bank(table, name):
    """Stores the rows of bank table `table` as the set `name`, replacing what the set held. A set of
    the other bank is refused, as modify_bank refuses it. "ok" or an error text (nothing changed)."""
    refusal = _bad_arguments("save_bank", name, table)
    if refusal:
        return refusal
    with base.app_db("setting.db", readonly=True) as settings:
        rows = settings.execute("SELECT [Name], [X], [Y], [NeedleX], [NeedleY] FROM [%s] ORDER BY rowid" % table).fetchall()
    if not all(m in {r["Name"] for r in rows} for m in _MARKS):
        return _refused("save_bank", "%s lacks its marks" % table)
    try:
        with base.app_db("library.db") as lib:
            if _owner([r["Stack"] for r in _set_rows(lib, name)]) not in (None, table):
                return _refused("save_bank", "bank set %r holds the other bank" % (name,))
            lib.execute("DELETE FROM [FeederBankLib] WHERE [Name] = ?", (name,))
            lib.executemany("INSERT INTO [FeederBankLib] ([Name], [Stack], [X], [Y], [NeedleX], [NeedleY]) "
                            "VALUES (?, ?, ?, ?, ?, ?)",
                            [(name, r["Name"]) + tuple(r[c] for c in _BANK_COLUMNS) for r in rows])
    except sqlite3.IntegrityError as error:  # the library's rules (a name too long)
        return _refused("save_bank", error)
    return "ok"


def modify_bank(name, table):
    """Replaces every row of bank table `table` by the set `name`, marks included. A set of the other
    bank, or one without its marks, is refused; a set that holds no bank yet leaves the table as it
    is (it takes this bank on the next save). "ok" or an error text (nothing changed)."""
    refusal = _bad_arguments("modify_bank", name, table)
    if refusal:
        return refusal
    with base.app_db("library.db", readonly=True) as lib:
        known = lib.execute("SELECT 1 FROM [FeederBankLib] WHERE [Name] = ? LIMIT 1", (name,)).fetchone()
        rows = _set_rows(lib, name)
    if known is None:
        return _refused("modify_bank", "no bank set %r" % (name,))
    if not rows:
        return "ok"
    stacks = [r["Stack"] for r in rows]
    if _owner(stacks) != table:
        return _refused("modify_bank", "bank set %r does not hold %s" % (name, table))
    if not all(m in stacks for m in _MARKS):
        return _refused("modify_bank", "bank set %r lacks its marks" % (name,))
    with base.app_db("setting.db") as settings:
        settings.execute("DELETE FROM [%s]" % table)
        settings.executemany("INSERT INTO [%s] ([Name], [X], [Y], [NeedleX], [NeedleY]) VALUES (?, ?, ?, ?, ?)" % table,
                             [tuple(r) for r in rows])
    return "ok"


def create_bank(name):
    """A new, empty set `name`. "ok" or an error text (a blank name, a name already stored)."""
    refusal = _bad_arguments("create_bank", name)
    if refusal:
        return refusal
    try:
        with base.app_db("library.db") as lib:
            if lib.execute("SELECT 1 FROM [FeederBankLib] WHERE [Name] = ? LIMIT 1", (name,)).fetchone():
                return _refused("create_bank", "bank set %r exists" % (name,))
            lib.execute("INSERT INTO [FeederBankLib] ([Name]) VALUES (?)", (name,))
    except sqlite3.IntegrityError as error:  # the library's rules (a name too long)
        return _refused("create_bank", error)
    return "ok"


def delete_bank(name):
    """Removes the set `name`. "ok" or an error text (no such set)."""
    with base.app_db("library.db") as lib:
        if lib.execute("DELETE FROM [FeederBankLib] WHERE [Name] = ?", (name,)).rowcount == 0:
            return _refused("delete_bank", "no bank set %r" % (name,))
    return "ok"


# Materials. A job's material and a library material are the same when name and footprint agree
# (both tables hold each pair once); these are the parameters the two share.
_MATERIEL_COLUMNS = ("Stack", "Pitch", "PickHeight", "PlaceHeightOffset", "Comment", "MovingSpeed",
                     "Accuracy", "PickVacuumTime", "PlaceVacuumTime", "PickSpeed", "PlaceSpeed",
                     "HoldingHeight", "PickRetry")


def _materiel_to_library(db):
    names = ", ".join("[%s]" % c for c in ("Name", "Footprint") + _MATERIEL_COLUMNS)
    updates = ", ".join("[%s] = excluded.[%s]" % (c, c) for c in _MATERIEL_COLUMNS)
    db.execute("INSERT INTO library.[MaterielLib] (%s) SELECT %s FROM main.[Materiel] WHERE true "
               "ON CONFLICT ([Name], [Footprint]) DO UPDATE SET %s" % (names, names, updates))


def _within(low, high, whole=False):
    def check(value):
        try:
            number = float(value)
        except (TypeError, ValueError):
            return False
        return math.isfinite(number) and low <= number <= high and (not whole or number == int(number))
    return check


_STACK_NAME = re.compile(r"(?:(?:Left|Right)Stack(?:0[1-9]|[12]\d)|VibrationFeeder(?:0[1-9]|[12]\d|30)"
                         r"|Tray(?:0[1-9]|[1-8]\d|90)|Bulk(?:0[1-9]|[1-9]\d))?")
# What the materials page lets the operator enter in each shared column (its choosers, validators
# and ranges); the library page tests nothing, so its values are checked before a job takes them.
_MATERIEL_CHECKS = {
    "Stack": lambda v: isinstance(v, str) and _STACK_NAME.fullmatch(v) is not None,
    "Pitch": lambda v: _within(0, 24, True)(v) and float(v) in (0, 2, 4, 8, 12, 16, 20, 24),
    "PickHeight": _within(-10, 10), "PlaceHeightOffset": _within(-16, 16), "HoldingHeight": _within(-18, 10),
    "Comment": lambda v: True,
    "MovingSpeed": _within(1, 100, True), "PickSpeed": _within(1, 150, True), "PlaceSpeed": _within(1, 150, True),
    "Accuracy": lambda v: v in ("Low", "Normal", "High"),
    "PickVacuumTime": _within(0, 3), "PlaceVacuumTime": _within(0, 3), "PickRetry": _within(1, 10, True),
}


def _shown(value):
    if value is None:
        return "empty"
    return base.number(value) if isinstance(value, (int, float)) else str(value)


def _materiel_from_library(db):
    """Copies the library's values of each job material whose library values all pass the checks;
    the others keep theirs and are named in the list answered."""
    names = ", ".join("l.[%s]" % c for c in _MATERIEL_COLUMNS)
    found = db.execute("SELECT l.[Name], l.[Footprint], %s FROM library.[MaterielLib] l JOIN main.[Materiel] m "
                       "ON l.[Name] = m.[Name] AND l.[Footprint] = m.[Footprint]" % names).fetchall()
    updates, refused = [], []
    for row in found:
        bad = ["%s %s" % (c, _shown(row[c])) for c in _MATERIEL_COLUMNS if not _MATERIEL_CHECKS[c](row[c])]
        if bad:
            refused.append("%s/%s (%s)" % (row["Name"], row["Footprint"], ", ".join(bad)))
        else:
            updates.append(tuple(row[c] for c in _MATERIEL_COLUMNS) + (row["Name"], row["Footprint"]))
    sets = ", ".join("[%s] = ?" % c for c in _MATERIEL_COLUMNS)
    db.executemany("UPDATE main.[Materiel] SET %s WHERE [Name] = ? AND [Footprint] = ?" % sets, updates)
    return refused


def sync_materiel(name, direction):
    """Copies the materials of the job `name` being edited into the library ("to": new pairs are
    added, known ones updated) or the library's parameters into the job's materials ("from"), in one
    transaction on the job's working copy. "ok" or an error text (nothing changed): a job that is not
    being edited, or a material whose footprint the library lacks. "from" answers "refused: " and
    the materials whose library values the materials page would not accept, which keep their own."""
    steps = {"to": _materiel_to_library, "from": _materiel_from_library}
    if direction not in steps:
        return _refused("sync_materiel", "unknown direction %r" % (direction,))
    import file
    library = base.app_dir() + "library.db"
    try:
        if not os.path.isfile(library):
            raise LookupError("no library database")
        with file.edit_db(name) as db:
            db.execute("ATTACH DATABASE ? AS library", (base._uri(library, "rw"),))
            refused = steps[direction](db)
    except (LookupError, ValueError, sqlite3.Error) as error:
        return _refused("sync_materiel", error)
    if refused:
        base.log("sync_materiel: library values out of range: %s" % "; ".join(refused))
        return "refused: " + "; ".join(refused)
    return "ok"


# ---- Coordinate files -----------------------------------------------------------------------------
# "import_csv" reads the position files the common PCB tools and spreadsheets write, as they write
# them: the text is decoded by its BOM, else as UTF-8, else as GB18030. The header is the first of
# the first lines, before any line that reads as data, whose cells name at least two columns of the
# list (_HEADER_NAMES); the delimiter that splits it so is the file's, and a header split by blanks
# (a "#" comment in the text form of some tools) makes a blank-separated file whose "#" lines are
# comments. A header must name the designator, both coordinates and the rotation: a file whose
# header lacks one, or whose first line is a row of words none of which is recognised, is refused
# rather than read by position. A file without a header is read by position, in the list's column
# order. Everything from the header on is one csv stream, so quoted
# delimiters and line breaks survive. Positions are stored in millimetres, rotations folded into
# (-180, 180], a blank rotation read as 0; a row whose designator, coordinates or rotation cannot be
# read is skipped, and the answer counts the skipped rows and names the first few by their line and
# designator, so that the operator knows which parts the board will lack. A file that cannot be read
# leaves the list as it was.

HEADER_LINES = 1000
MAX_LIST_ROWS = 999998  # a list keeps rowid 999999 free for its moves
MAX_CSV_BYTES = 64 << 20
_DELIMITERS = (",", "\t", ";")
BLANKS = None  # the delimiter of a blank-separated file
_LIST_COLUMNS = ("Designator", "Comment", "Footprint", "Mid X", "Mid Y", "Rotation", "Layer")
_UNUSED = tuple("Unused%d" % i for i in range(1, 7))
# The header names of each list column, as keys: lower case, without blanks, quotes and a unit in
# parentheses. Within a column the earlier name wins when a header holds several (a "Mid X" over a
# plain "X", whose cell then stays in an unused column).
_HEADER_NAMES = {
    "Designator": ("designator", "refdes", "reference", "referencedesignator", "ref", "位号", "元件位号",
                   "器件位号", "元件标号", "标号", "元件编号", "器件编号", "编号"),
    "Comment": ("comment", "value", "val", "注释", "值", "数值", "元件值", "参数", "元件名称", "元件型号", "型号",
                "规格"),
    "Footprint": ("footprint", "package", "pattern", "封装", "封装名", "元件封装"),
    "Mid X": ("midx", "center-x", "centerx", "centre-x", "centrex", "posx", "locationx", "sym_x", "中心x",
              "x坐标", "坐标x", "x座标", "x"),
    "Mid Y": ("midy", "center-y", "centery", "centre-y", "centrey", "posy", "locationy", "sym_y", "中心y",
              "y坐标", "坐标y", "y座标", "y"),
    "Rotation": ("rotation", "rot", "angle", "orientation", "orient.", "sym_rotate", "角度", "旋转角度", "贴装角度",
                 "旋转", "方向"),
    "Layer": ("layer", "side", "tb", "层", "层面", "层别", "板层", "贴片层", "贴装面", "面"),
}
# The columns a header must name, with the word the refusal uses.
_REQUIRED = {"Designator": "designator", "Mid X": "X", "Mid Y": "Y", "Rotation": "rotation"}
_STRONG = ("Designator", "Mid X", "Mid Y")
_UNITS = {"mm": 1.0, "mil": 0.0254, "mils": 0.0254, "in": 25.4, "inch": 25.4, "inches": 25.4}
_HEADER_UNIT = re.compile(r"^(.*?)[(（](mm|mils?|inches|inch|in|deg|°|度)[)）]$")
_VALUE = re.compile(r"^([-+]?(?:\d+(?:\.\d*)?|\.\d+)(?:e[-+]?\d+)?)(mm|mils?|inch|in|deg|°)?$", re.I)
_PREAMBLE_UNIT = re.compile(r"units?(?:\s+used)?\s*[:=]\s*(mm|mils?|inches|inch|in)\b", re.I)
_LAYERS = {"top": "T", "toplayer": "T", "t": "T", "f.cu": "T", "front": "T",
           "bottom": "B", "bottomlayer": "B", "b": "B", "b.cu": "B", "back": "B"}
_LINE = re.compile(r"[^\r\n]*(?:\r\n|\r|\n|$)")


class CsvRefused(ValueError):
    """A coordinate file that cannot be imported; its text is the answer."""


def decode_text(data):
    """The text of a coordinate file's bytes; CsvRefused for a file that is no text. A NUL is none in
    any encoding: a UTF-16 file holding one is refused as a UTF-8 one is."""
    text = _decoded(data)
    if "\0" in text:
        raise CsvRefused("not a text file (NUL characters)")
    return text


def _decoded(data):
    try:
        if data.startswith((codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE)):
            return data.decode("utf-16")
        if data.startswith(codecs.BOM_UTF8):
            return data.decode("utf-8-sig")
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            return data.decode("gb18030")
    except UnicodeDecodeError:
        raise CsvRefused("not a text file (neither UTF-8 nor GB18030)") from None


def _key(cell):
    return re.sub(r"[\s\"']", "", cell).lower()


def _header_cell(cell):
    """(column of the list or None, its rank, unit factor or None) of one header cell."""
    key, unit = _key(cell), None
    match = _HEADER_UNIT.match(key)
    if match:
        key, unit = match.group(1), _UNITS.get(match.group(2))
    for column, names in _HEADER_NAMES.items():
        if key in names:
            return column, names.index(key), unit
    return None, 0, None


def map_header(cells, least=2):
    """{list column: (cell index, unit factor or None)} and the indices of the other cells, or None
    when fewer than `least` cells name columns of the list."""
    best = {}
    for index, cell in enumerate(cells):
        column, rank, unit = _header_cell(cell)
        if column and (column not in best or rank < best[column][1]):
            best[column] = (index, rank, unit)
    if len(best) < least:
        return None
    used = {index for index, _rank, _unit in best.values()}
    others = [i for i, cell in enumerate(cells) if i not in used and cell.strip()]
    return {c: (i, unit) for c, (i, _rank, unit) in best.items()}, others


def _lines(text):
    """(offset, line) of the first physical lines, line ends stripped."""
    found = []
    for match in _LINE.finditer(text):
        if match.start() == len(text) or len(found) == HEADER_LINES:
            break
        found.append((match.start(), match.group().rstrip("\r\n")))
    return found


def _split(line, delimiter):
    if delimiter is BLANKS:
        return line.lstrip("#").split()
    try:
        return next(csv.reader([line], delimiter=delimiter), [])
    except csv.Error:
        return []


def _reads_as_data(line):
    """Whether a line holds a row by the position rule: a designator and two numbers."""
    for delimiter in _DELIMITERS:
        cells = _split(line, delimiter)
        if len(cells) > 4 and cells[0].strip() and all(_number(cells[i], True) for i in (3, 4)):
            return True
    return False


def find_header(text):
    """(offset of the header line, delimiter, header mapping, preamble text), or for a file without
    a header (offset of its first non-blank line, delimiter, None, "")."""
    lines = _lines(text)
    for offset, line in lines:
        for delimiter in _DELIMITERS + (BLANKS,):
            mapping = map_header(_split(line, delimiter))
            # Words of a sentence split at blanks name columns easily: a blank-separated header
            # must name the designator and both coordinates.
            if mapping and (delimiter is not BLANKS or all(c in mapping[0] for c in _STRONG)):
                return offset, delimiter, mapping, text[:offset]
        if _reads_as_data(line):
            break
    for index, (offset, line) in enumerate(lines):
        if line.strip():
            delimiter = max(_DELIMITERS, key=lambda d: len(_split(line, d)))
            cells = _split(line, delimiter)
            # A first line of three or more words above rows of data is a header, whose names
            # were not all recognised: the rows are not read by position under it.
            if len(cells) >= 3 and not any(_number(c, True) for c in cells) \
                    and any(_reads_as_data(later) for _offset, later in lines[index + 1:]):
                return offset, delimiter, map_header(cells, 0), text[:offset]
            return offset, delimiter, None, ""
    raise CsvRefused("empty file")


def _number(cell, decimal_comma):
    """(value, unit suffix or None) of a cell, or None when it holds no finite number."""
    text = cell.strip().replace(" ", "")
    if decimal_comma and text.count(",") == 1 and "." not in text:
        text = text.replace(",", ".")
    match = _VALUE.match(text)
    if not match:
        return None
    value = float(match.group(1))
    suffix = (match.group(2) or "").lower()
    return (value, _UNITS.get(suffix)) if math.isfinite(value) else None


def _stored(value):
    text = "%.4f" % value
    text = text.rstrip("0").rstrip(".")
    return "0" if text in ("-0", "") else text


class _Units:
    """Millimetres of a coordinate: the header's unit, else the value's suffix, else the preamble's,
    else millimetres (logged once)."""

    def __init__(self, preamble):
        match = _PREAMBLE_UNIT.search(preamble)
        self.preamble = _UNITS[match.group(1).lower()] if match else None
        self.assumed = False

    def mm(self, value, header_unit, suffix_unit):
        factor = header_unit or suffix_unit or self.preamble
        if factor is None:
            factor, self.assumed = 1.0, True
        return value * factor


def _layer(cell):
    return _LAYERS.get(cell.strip().lower(), cell.strip())


class _Records:
    """The records of the text from its header or first line on, each with the number of the file's
    line it starts on (`first` is the number of the text's first line): csv records, or for a
    blank-separated file its non-comment lines split at blanks. `line` is where reading stands."""

    def __init__(self, text, delimiter, first):
        self.text, self.delimiter, self.line = text, delimiter, first

    def __iter__(self):
        first = self.line
        if self.delimiter is BLANKS:
            for number, line in enumerate(_LINE.findall(self.text)):
                self.line, line = first + number, line.strip()
                if number == 0 or not line.startswith("#") and line:
                    yield self.line, line.split()
            return
        reader = csv.reader(io.StringIO(self.text, newline=""), delimiter=self.delimiter)
        while True:
            start = first + reader.line_num
            self.line = start
            record = next(reader, None)  # csv.Error: self.line is the record's first line
            if record is None:
                return
            yield start, record


class _Rows:
    """Turns records into `OriginalList` rows, naming what it skips ("line 7 R3")."""

    def __init__(self, mapping, others, units, decimal_comma):
        self.mapping, self.units, self.decimal_comma = mapping, units, decimal_comma
        self.unused = others[:len(_UNUSED)]
        self.dropped = others[len(_UNUSED):]
        self.skipped = []

    def cell(self, record, column):
        index = self.mapping.get(column, (None, None))[0]
        return record[index].strip() if index is not None and index < len(record) else ""

    def coordinate(self, record, column):
        parsed = _number(self.cell(record, column), self.decimal_comma)
        if parsed is None:
            return None
        value = self.units.mm(parsed[0], self.mapping[column][1], parsed[1])
        return value if math.isfinite(value) else None

    def row(self, line, record):
        designator = self.cell(record, "Designator")
        x, y = self.coordinate(record, "Mid X"), self.coordinate(record, "Mid Y")
        # A rotation left blank is 0 degrees, as everywhere in the program.
        rotation = _number(self.cell(record, "Rotation") or "0", self.decimal_comma)
        if not designator or x is None or y is None or rotation is None:
            self.skipped.append(("line %d %s" % (line, base.shown_name(designator))).rstrip())
            return None
        unused = [record[i].strip() if i < len(record) else "" for i in self.unused]
        unused += [None] * (len(_UNUSED) - len(unused))
        return (designator, self.cell(record, "Comment"), self.cell(record, "Footprint"), "",
                _stored(x), _stored(y), _stored(fold_angle(rotation[0])), _layer(self.cell(record, "Layer")),
                *unused)


def _read_rows(records, reader, header):
    rows = []
    records = iter(records)
    if header:
        next(records, None)
    for line, record in records:
        if not any(cell.strip() for cell in record):
            continue
        row = reader.row(line, record)
        if row:
            rows.append(row)
            if len(rows) > MAX_LIST_ROWS:
                raise CsvRefused("more than %d rows" % MAX_LIST_ROWS)
    return rows


def parse_csv(data):
    """The `OriginalList` rows of a coordinate file's bytes, the rows skipped (each named by its line
    and designator) and the log lines of its reading."""
    text = decode_text(data)
    offset, delimiter, header, preamble = find_header(text)
    if header:
        mapping, others = header
        missing = [word for column, word in _REQUIRED.items() if column not in mapping]
        if missing:
            raise CsvRefused("the header has no %s column" % " and no ".join(missing))
    else:
        mapping = {c: (i, None) for i, c in enumerate(_LIST_COLUMNS)}
        others = list(range(len(_LIST_COLUMNS), len(_LIST_COLUMNS) + len(_UNUSED)))
    reader = _Rows(mapping, others, _Units(preamble), delimiter != ",")
    records = _Records(text[offset:], delimiter, 1 + sum(1 for line in _LINE.findall(text[:offset]) if line))
    try:
        rows = _read_rows(records, reader, header)
    except csv.Error as error:
        raise CsvRefused("line %d: %s" % (records.line, error)) from None
    if not rows:
        raise CsvRefused("no row to place")
    notes = []
    if reader.units.assumed:
        notes.append("unit mm (assumed)")
    if reader.skipped:
        notes.append("%s without a readable designator, coordinates or rotation skipped: %s"
                     % (base.counted(len(reader.skipped), "row"), base.named(reader.skipped)))
    if header and reader.dropped:
        notes.append("%s beyond Unused6 dropped" % base.counted(len(reader.dropped), "column"))
    return rows, reader.skipped, notes


def _read_csv(path):
    import file
    path = file.local_path(path)
    with open(path, "rb") as f:
        data = f.read(MAX_CSV_BYTES + 1)
    if len(data) > MAX_CSV_BYTES:
        raise CsvRefused("file larger than %d bytes" % MAX_CSV_BYTES)
    return data


def import_csv(name, path):
    """Replaces `OriginalList` of the job being edited by the rows of the coordinate file `path`.
    "ok", or when rows could not be read "ok; N rows skipped: " ("1 row") and the first few of them
    named ("line 7 R3, line 9 and 2 more"; line numbers of the file, from 1; each designator as
    base.shown_name shows it), or an error text with the list unchanged."""
    try:
        rows, skipped, notes = parse_csv(_read_csv(base.regular_file(path)))
        with _job(name) as db:
            db.execute("DELETE FROM [OriginalList]")
            db.executemany("INSERT INTO [OriginalList] ([Designator], [Comment], [Footprint], [FeederType], "
                           "[Mid X], [Mid Y], [Rotation], [Layer], [Unused1], [Unused2], [Unused3], "
                           "[Unused4], [Unused5], [Unused6]) VALUES (%s)" % ", ".join("?" * 14), rows)
    except (CsvRefused, csv.Error, OSError, LookupError, ValueError, sqlite3.Error) as error:
        return _refused("import_csv", error)
    for note in notes:
        base.log("import_csv: %s" % note)
    return "ok; %s skipped: %s" % (base.counted(len(skipped), "row"), base.named(skipped)) if skipped else "ok"


# ---- Footprint names of an imported list ----------------------------------------------------------

_SIZE_PAIR = re.compile(r"(\d{4})_\d{4}metric")
_DECORATIONS = re.compile(r"_handsolder|_metric|_pad[\d.x_]*mm|_[\d.]+x[\d.]+mm|_p[\d.]+mm")
_TYPE_PREFIX = re.compile(r"^(?:r|c|l|d|led|fb)(?=[_\d])")
MATCH_CUTOFF = 0.6


def footprint_key(name):
    """A footprint name without its usual decorations and separators ("R_0603_1608Metric" ->
    "r0603"), and the same without the part-type prefix ("0603")."""
    key = _DECORATIONS.sub("", _SIZE_PAIR.sub(r"\1", name.lower()))
    key = re.sub(r"[\s_\-]", "", key)
    return key, _TYPE_PREFIX.sub("", key)


def propose_footprint(imported, library):
    """The library name proposed for an imported footprint name, or None."""
    lower = imported.lower()
    for name in library:
        if name.lower() == lower:
            return name
    key, bare = footprint_key(imported)
    keys = [(name, footprint_key(name)) for name in library]
    for wanted, part in ((key, 0), (bare, 1)):
        for name, pair in keys:
            if wanted and pair[part] == wanted:
                return name
    close = difflib.get_close_matches(key, [pair[0] for _name, pair in keys], n=1, cutoff=MATCH_CUTOFF)
    return next(name for name, pair in keys if pair[0] == close[0]) if close else None


def footprint_fuzzy_match(name):
    """{"0": [imported, proposed], ...} for each distinct footprint of `OriginalList` (in list order)
    that has a proposal; an error text for a job that is not being edited."""
    try:
        with _job(name) as db:
            imported = [r[0] for r in db.execute(
                "SELECT [Footprint] FROM [OriginalList] WHERE IFNULL([Footprint], '') != '' "
                "GROUP BY [Footprint] ORDER BY MIN(rowid)")]
        with base.app_db("library.db", readonly=True) as lib:
            library = [r[0] for r in lib.execute("SELECT [Name] FROM [FootprintLib] ORDER BY rowid") if r[0]]
    except (LookupError, ValueError, sqlite3.Error) as error:
        return _refused("footprint_fuzzy_match", error)
    pairs = [[str(f), propose_footprint(str(f), library)] for f in imported]
    return {str(i): pair for i, pair in enumerate(p for p in pairs if p[1] is not None)}


def replace_origin_footprint(name, chosen):
    """Renames each chosen imported footprint in `OriginalList` to its match, all in one pass (a
    pair's new name is not renamed again by another pair). "ok" or an error text."""
    pairs = chosen.values() if isinstance(chosen, dict) else chosen
    try:
        renames = {}
        for pair in pairs:
            if not (isinstance(pair, (list, tuple)) and len(pair) == 2 and all(isinstance(p, str) for p in pair)):
                raise ValueError("not a pair of footprint names: %r" % (pair,))
            renames[pair[0]] = pair[1]
        with _job(name) as db:
            rows = db.execute("SELECT rowid, [Footprint] FROM [OriginalList]").fetchall()
            db.executemany("UPDATE [OriginalList] SET [Footprint] = ? WHERE rowid = ?",
                           [(renames[r[1]], r[0]) for r in rows if r[1] in renames])
    except (TypeError, LookupError, ValueError, sqlite3.Error) as error:
        return _refused("replace_origin_footprint", error)
    return "ok"


# ---- The production run's strategy ------------------------------------------------------------------
# The run asks "work_strategy" what to do next. Everything it decides from is kept in the job file
# itself, in RunComp (one row per component of the pass: its rowid and designator when the pass
# began, and its state) and RunJob (a few named values of the pass), so that a re-import of this
# module or a restart of the program continues the pass where it was. Component.Status is not used:
# job generation owns it and duplication copies it.
#
# A component's state in the pass: "" pending, "Placing" its part about to go down and not yet
# confirmed, "Done" placed, "Left" left out for this pass. A row still "Placing" when the run
# decides again (a crash or an abort during the motion) is for the operator to settle, row by row:
# only they can see whether the part landed. A new pass (a start from a chosen component, a restart,
# a changed component list) keeps such a row "Placing" while its component is still in the list, so
# the question is put before anything else is placed.
# Rows are those of the view UnionComponent: 0-based, in rowid order.

RUN_JOB_FILE = ".work_job"
_RUN_JOB_TEMP = re.compile(r"\.work_job\.[a-z0-9_]{8}")
STATE_DONE = "Done"
STATE_LEFT = "Left"
STATE_PLACING = "Placing"
DEFAULT_PICK_RETRY = 3
NOZZLE_BANKS = ["NozzleBank%d" % n for n in range(1, 6)]
NOT_A_NOZZLE = ("", "Error", "Empty")
RUN_STATE_SQL = """
CREATE TABLE IF NOT EXISTS RunComp (
  CompRowid INTEGER PRIMARY KEY, Designator TEXT, State TEXT NOT NULL DEFAULT '',
  Attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS RunJob (Name TEXT NOT NULL PRIMARY KEY, Value TEXT);
CREATE INDEX IF NOT EXISTS RunComp_state ON RunComp(State);
CREATE INDEX IF NOT EXISTS RunPCB_name ON PCB(Name, Value);
CREATE INDEX IF NOT EXISTS RunComponent_footprint ON Component(Footprint, Panel);
CREATE TRIGGER IF NOT EXISTS RunEdit_compInsert AFTER INSERT ON Component
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER IF NOT EXISTS RunEdit_compDelete AFTER DELETE ON Component
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER IF NOT EXISTS RunEdit_compUpdate AFTER UPDATE ON Component
WHEN OLD.rowid IS NOT NEW.rowid OR OLD.Designator IS NOT NEW.Designator OR OLD.Panel IS NOT NEW.Panel
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER IF NOT EXISTS RunEdit_runInsert AFTER INSERT ON RunComp
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER IF NOT EXISTS RunEdit_runDelete AFTER DELETE ON RunComp
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
CREATE TRIGGER IF NOT EXISTS RunEdit_runUpdate AFTER UPDATE ON RunComp
WHEN OLD.CompRowid IS NOT NEW.CompRowid OR OLD.Designator IS NOT NEW.Designator
BEGIN UPDATE RunJob SET Value = Value + 1 WHERE Name = 'Edits'; END;
"""
def _statements(script):
    """The statements of an SQL script, each whole (a trigger's body with its own)."""
    statements, pending = [], ""
    for line in script.splitlines(keepends=True):
        pending += line
        if sqlite3.complete_statement(pending):
            statements.append(pending.strip())
            pending = ""
    if pending.strip():
        raise ValueError("an incomplete statement: %r" % pending.strip())
    return statements


_RUN_STATE_STATEMENTS = _statements(RUN_STATE_SQL)
# The run state's objects besides its tables (a job file written before them gains them on the
# strategy's first call). The [PCB] rows are looked up by name for every row the run reads (is its
# panel skipped?): indexed, so that the look-up does not grow with the points seen; the component
# list by footprint for a head's mate (see _Strategy._mate). The triggers count in RunJob's "Edits"
# every edit that can change what the pass compares (rows of Component or RunComp added or removed,
# a rowid or designator changed) or the order of the rows (a panel changed): while that count and
# the schema are as they were at the last comparison, the lists still agree; while they are as when
# the rows were read, the rows are still those. Their names: file.RUN_STATE_EXTRAS, which the job
# import checks too.

# Values of RunJob: the pass in progress ("1"), the current panel, the service action awaiting its
# completion verb, whether the origin was corrected (for the pass, or the look at the board it was
# corrected for, as "survey:2"), whether the pass was ended by a change of the component list under it
# ("1": the next pass keeps what it placed, see _Run.start_pass; the job's update script sets it too),
# and the anchoring's own (anchoring.STATE). A "LastAssemble" row (see _handed_out) or a "MarksUsed"
# row (see anchoring) of an older file is left as it is and read no more.
_JOB_KEYS = dict({"Pass": "0", "Panel": "1", "Awaiting": "", "OriginFixed": "", "Changed": ""}, **anchoring.STATE)
# The count of edits (only ever grows, so a new pass does not reset it) and the stamp of the last
# comparison that found the lists agreeing ("" none).
_EDIT_KEYS = {"Edits": "0", "EditsChecked": ""}
# The job file's own name: random text written once, when the run first finds the file without
# it. A file made anew under the job's name has another (or none yet), even when it got the deleted
# file's inode number; a copy the job-file pages make or import gets none (see drop_file_id).
FILE_ID = "FileId"
_EDIT_TRIGGERS = sorted(n for n in RUN_STATE_EXTRAS if n.startswith("RunEdit_"))
# The components a run places by the operator's skips (its own, its material's, its panel's, the
# panel read as the run reads it: board.PANEL_NUMBER): a condition on Component c joined with its
# Materiel row m. The job import reads the same rows.
PLACED = ("IFNULL(c.Skip, '') != 'True' AND IFNULL(m.Skip, '') != 'True' AND NOT EXISTS"
          " (SELECT 1 FROM PCB p WHERE p.Name = 'PanelUnit' AND p.Value = %s AND p.Skip = 'True')"
          % (PANEL_NUMBER % "c.Panel"))



class _PerConnection:
    """A value kept in memory for each of the most recently used few connections, held with the
    connection itself (not its id alone), so a new connection never takes an old one's value."""

    def __init__(self, most):
        self._local, self._most = threading.local(), most

    def _values(self):
        if not hasattr(self._local, "values"):
            self._local.values = collections.OrderedDict()
        return self._local.values

    def get(self, db, default=None):
        kept = self._values().get(id(db))
        if kept is None or kept[0] is not db:
            return default
        self._values().move_to_end(id(db))
        return kept[1]

    def put(self, db, value):
        values = self._values()
        values.pop(id(db), None)
        values[id(db)] = (db, value)
        while len(values) > self._most:
            values.popitem(last=False)

    def drop(self, db):
        self._values().pop(id(db), None)


# For each kept connection, the component list as _CompList read it and the edit stamp it was read at:
# lookups between rows and rowids cost no scan while the list stays as it is.
_row_maps = _PerConnection(2)


class _HandedOut:
    """The rowids handed out by the last "assemble" of each job and not yet confirmed by
    "set-comp-done". They belong to the run in progress (every "sync" forgets them, so a restarted
    program never needs them) and stay in memory: a "next-action" that changes nothing else of the
    run writes nothing to the job file, which saves a synced commit per decision. Kept by job file,
    not by connection: a call that fails closes its connection, and the rows it found handed out
    must still count their failed attempts. The file is told by its path, the name it holds in its
    run state (FILE_ID, which no file made anew inherits) and its inode (which tells a copy apart
    while the job exists). A call takes them when it starts and leaves what it changed only once
    its transaction committed."""

    def __init__(self, most):
        self._jobs, self._most = collections.OrderedDict(), most

    def take(self, path, file_id):
        kept = self._jobs.get(path)
        if kept is None or not file_id or kept[0] != (base._identity(path), file_id):
            return ()
        return kept[1]

    def keep(self, path, file_id, rowids):
        self._jobs.pop(path, None)
        self._jobs[path] = ((base._identity(path), file_id), tuple(rowids))
        while len(self._jobs) > self._most:
            self._jobs.popitem(last=False)


_handed_out = _HandedOut(8)
# The path at which each job file name (FILE_ID) was found first, the most recent last.
_id_paths = collections.OrderedDict()
_ID_PATHS_MAX = 64
# For each kept connection, the schema and data versions at which the run state was last found
# whole: while neither moved, no other connection has touched the file and the check is skipped.
_state_checked = _PerConnection(8)
# Panels whose rows lie in more runs of consecutive rows than this are ordered by a sort instead.
_PANEL_RUNS_MAX = 256


class _CompList:
    """The component list: the rowids in row order; the runs of consecutive rows of one panel in the
    order a panel job places them (by the panel's number, board.PANEL_NUMBER, then by row), each
    (panel, first rowid, last rowid), None for a list of too many runs; and, by panel number, the
    texts its rows store for it (None for NULL)."""

    def __init__(self, db):
        self.rowids, runs, self.panel_texts = [], [], {}
        for rowid, panel, text in db.execute("SELECT rowid, %s, Panel FROM Component ORDER BY rowid"
                                             % (PANEL_NUMBER % "Panel")):
            self.rowids.append(rowid)
            self.panel_texts.setdefault(panel, set()).add(text)
            if runs and runs[-1][0] == panel:
                runs[-1][2] = rowid
            else:
                runs.append([panel, rowid, rowid])
        runs.sort(key=lambda run: (run[0], run[1]))
        self.panel_runs = runs if len(runs) <= _PANEL_RUNS_MAX else None


class _Found:
    """Rows of several queries read as one cursor."""

    def __init__(self, rows):
        self._rows = iter(rows)

    def __iter__(self):
        return self._rows

    def fetchone(self):
        return next(self._rows, None)

    def fetchall(self):
        return list(self._rows)


def _remember_job(name):
    """The job of the run, kept beside the job files: "next-action" and "set-comp-done" name none."""
    import tempfile
    import os
    folder = base.work_dir()
    try:
        if _run_job() == name:
            return  # the file names it already: written again it would cost a sync for nothing
    except (OSError, ValueError):
        pass
    base.sweep_stale(folder, _RUN_JOB_TEMP)  # left by a writer killed before its rename
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".work_job.")
    with os.fdopen(fd, "w", encoding="utf-8") as out:
        base.claim(out.fileno())
        out.write(name)
        out.flush()
        # Synced before it takes the name: a power cut may keep a rename and lose unsynced contents.
        os.fsync(out.fileno())
        os.replace(tmp, folder + RUN_JOB_FILE)
    _run_job_read[:] = [folder + RUN_JOB_FILE, _file_stamp(folder + RUN_JOB_FILE), name]


def _run_job():
    path = base.work_dir() + RUN_JOB_FILE
    stamp = _file_stamp(path)
    if _run_job_read[0] != path or _run_job_read[1] != stamp:
        with open(path, encoding="utf-8") as source:
            _run_job_read[:] = [path, stamp, base.check_name(source.read())]
    return _run_job_read[2]


# The name file as this process last wrote or read it, with its stamp: the program alone writes the
# file (above, each time a new file renamed over it), so while the stamp stands the name does.
_run_job_read = [None, None, None]


def _file_stamp(path):
    found = os.stat(path)
    return found.st_dev, found.st_ino, found.st_size, found.st_mtime_ns, found.st_ctime_ns


class _Run:
    """One strategy call on job file `path`: an open connection (one short transaction) with the run
    state tables present and the library attached."""

    def __init__(self, db, path):
        self.db, self.path = db, path
        # One transaction for the whole call: its reads share one lock and one look for a journal.
        db.execute("BEGIN IMMEDIATE")
        self._make_whole()
        self.handed_out = self.taken = _handed_out.take(path, self.file_id)
        self._mapped = None
        self._end_if_changed()

    def _versions(self):
        return tuple(self.db.execute("PRAGMA %s" % name).fetchone()[0] for name in ("schema_version", "data_version"))

    def _make_whole(self):
        """Adds what the run state lacks: its tables, indexes and triggers, and its named values.
        Checked again only after another connection wrote the file or the schema changed; the
        file's name (FILE_ID) is read with it."""
        versions = self._versions()
        checked = _state_checked.get(self.db)
        if checked is None or checked[0] != versions:
            if self._run_state_missing():
                # Within the call's transaction (executescript would commit first): a call that
                # rolls back ("rows-to-place") leaves a job that never ran without them.
                for statement in _RUN_STATE_STATEMENTS:
                    self.db.execute(statement)
            self.db.execute(anchoring.PARTS_DOWN_BEFORE)
            self.db.executemany("INSERT OR IGNORE INTO RunJob (Name, Value) VALUES (?, ?)",
                                list(_JOB_KEYS.items()) + list(_EDIT_KEYS.items()))
            self.db.execute("INSERT INTO RunJob (Name, Value) VALUES (?, ?) ON CONFLICT (Name) DO UPDATE"
                            " SET Value = excluded.Value WHERE IFNULL(RunJob.Value, '') = ''",
                            (FILE_ID, os.urandom(16).hex()))
            checked = (self._versions(), self._own_file_id())
            _state_checked.put(self.db, checked)
        # Nothing later in the call changes the schema.
        self.schema_version, self.file_id = checked[0][0], checked[1]

    def _own_file_id(self):
        """The file's name. One found first at another path belongs to a file copied from there
        outside the program: this copy is named anew, so that the two are never taken for each
        other, wherever either goes."""
        file_id = self.db.execute("SELECT Value FROM RunJob WHERE Name = ?", (FILE_ID,)).fetchone()[0]
        if _id_paths.setdefault(file_id, self.path) != self.path:
            file_id = os.urandom(16).hex()
            self.db.execute("UPDATE RunJob SET Value = ? WHERE Name = ?", (file_id, FILE_ID))
            _id_paths[file_id] = self.path
        _id_paths.move_to_end(file_id)
        while len(_id_paths) > _ID_PATHS_MAX:
            _id_paths.popitem(last=False)
        return file_id

    def _run_state_missing(self):
        """Whether a table, index or trigger of the run state is missing (reading the schema costs
        less than running the script that makes them)."""
        names = sorted(RUN_STATE_EXTRAS | RUN_STATE_TABLES)
        found = self.db.execute("SELECT count(*) FROM sqlite_master WHERE name IN (%s)" % ",".join("?" * len(names)),
                                names).fetchone()[0]
        return found != len(names)

    # -- named values of the pass --
    def get(self, key):
        row = self.db.execute("SELECT Value FROM RunJob WHERE Name = ?", (key,)).fetchone()
        return row[0] if row and row[0] is not None else _JOB_KEYS[key]

    def put(self, key, value):
        # A value written as it stands would still dirty its page: one more synced commit.
        self.db.execute("UPDATE RunJob SET Value = ? WHERE Name = ? AND Value IS NOT ?", (str(value), key, str(value)))

    def in_pass(self):
        return self.get("Pass") == "1"

    def last_assemble(self):
        return list(self.handed_out)

    def hand_out(self, rowids):
        self.handed_out = tuple(rowids)

    # -- the edits of the list --
    def _edit_stamp(self):
        """Changes with every edit the triggers count and with every schema change (one that
        removed or made again the triggers, during which edits went uncounted)."""
        edits = self.db.execute("SELECT Value FROM RunJob WHERE Name = 'Edits'").fetchone()
        return None if edits is None else "%d:%s" % (self.schema_version, edits[0])

    def _edits_counted(self):
        found = self.db.execute("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND name IN (%s)"
                                % ",".join("?" * len(_EDIT_TRIGGERS)), _EDIT_TRIGGERS).fetchone()[0]
        return found == len(_EDIT_TRIGGERS)

    def _checked(self, stamp):
        """Remembers the stamp at which the lists agreed; a file whose edits are not all counted
        keeps being compared."""
        kept = stamp if stamp is not None and self._edits_counted() else ""
        self.db.execute("UPDATE RunJob SET Value = ? WHERE Name = 'EditsChecked'", (kept,))

    def _checked_stamp(self):
        row = self.db.execute("SELECT Value FROM RunJob WHERE Name = 'EditsChecked'").fetchone()
        return row[0] if row and row[0] else None

    # -- the pass --
    def _end_if_changed(self):
        """A saved edit that changed the component list (also a move, which renumbers rowids)
        ends the pass: its rows no longer name the same components. The lists are compared only
        when an edit was counted since they last agreed."""
        if not self.in_pass():
            return False
        stamp = self._edit_stamp()
        if stamp is not None and stamp == self._checked_stamp():
            return False
        counts = self.db.execute(
            "SELECT (SELECT count(*) FROM Component), (SELECT count(*) FROM RunComp),"
            " (SELECT count(*) FROM Component c JOIN RunComp r ON r.CompRowid = c.rowid"
            "  AND r.Designator IS c.Designator)").fetchone()
        if counts[0] == counts[1] == counts[2]:
            self._checked(stamp)
            return False
        self._checked(None)
        self.end_pass()
        self.put("Changed", "1")
        return True

    def ended_changed(self):
        """Whether the pass was ended by a change of the component list (and no pass began since)."""
        return not self.in_pass() and self.get("Changed") == "1"

    def start_pass(self, done_before=None):
        """A new pass: every row to place but those before `done_before` (a start from a chosen row).
        A row being placed whose component is still in the list stays so: the operator settles it.
        After a pass ended by a change of the list, so does a row placed: its part is on the board."""
        kept = (STATE_PLACING, STATE_DONE if done_before is None and self.ended_changed() else STATE_PLACING)
        self.db.execute("DELETE FROM RunComp WHERE State NOT IN (?, ?) OR NOT EXISTS (SELECT 1 FROM Component c"
                        " WHERE c.rowid = RunComp.CompRowid AND c.Designator IS RunComp.Designator)", kept)
        self.db.execute("UPDATE RunComp SET Attempts = 0")
        self.db.execute("INSERT OR IGNORE INTO RunComp (CompRowid, Designator, State)"
                        " SELECT rowid, Designator, CASE WHEN ? IS NOT NULL AND rowid < ? THEN ? ELSE '' END"
                        " FROM Component", (done_before, done_before, STATE_DONE))
        for key, value in _JOB_KEYS.items():
            self.put(key, value)
        self.hand_out(())
        self.put("Pass", "1")
        self._checked(self._edit_stamp())

    def end_pass(self):
        self.put("Pass", "0")
        self.put("Changed", "")
        self.hand_out(())
        self.put("Awaiting", "")

    def forget_run(self):
        """A new run (each "sync"): nothing of the previous run's actions is outstanding, and the
        board is anchored again (anchoring.Anchoring.new_run)."""
        self.hand_out(())
        self.put("Awaiting", "")
        anchoring.Anchoring(self).new_run()
        if self.get("OriginFixed") not in ("", "pass"):
            self.put("OriginFixed", "")

    # -- components --
    def rows(self):
        """The component list (_CompList), read again only after an edit the triggers counted."""
        if self._mapped is not None:
            return self._mapped
        stamp = self._edit_stamp()
        kept = _row_maps.get(self.db)
        if kept is not None and stamp is not None and kept[0] == stamp:
            self._mapped = kept[1]
            return self._mapped
        self._mapped = _CompList(self.db)
        if stamp is not None and self._edits_counted():
            _row_maps.put(self.db, (stamp, self._mapped))
        else:
            _row_maps.drop(self.db)
        return self._mapped

    def rowids(self):
        """The rowids of Component in row order."""
        return self.rows().rowids

    def rowid_of(self, row):
        row, rowids = int(row), self.rowids()
        if not 0 <= row < len(rowids):
            raise ValueError("no component row %d" % row)
        return rowids[row]

    def row_of(self, rowid):
        return bisect.bisect_left(self.rowids(), rowid)

    def panel_of(self, rowid):
        """The panel of the component `rowid`, as the run reads it (board.PANEL_NUMBER)."""
        row = self.db.execute("SELECT %s FROM Component WHERE rowid = ?" % (PANEL_NUMBER % "Panel"), (rowid,)).fetchone()
        return None if row is None else row[0]

    def run_rowid(self, row):
        """The rowid of the row the run names `row`. The run numbers the rows as the list was when its
        pass began, which are the pass's rows (RunComp, in rowid order): the list's own while no edit
        changed it since the two last agreed. After a row was added, removed or renamed, the list's
        numbers name other rows: `row` is then read among the pass's rows."""
        stamp = self._edit_stamp()
        if stamp is not None and stamp == self._checked_stamp():
            return self.rowid_of(row)
        row = int(row)
        found = None if row < 0 else self.db.execute(
            "SELECT CompRowid FROM RunComp ORDER BY CompRowid LIMIT 1 OFFSET ?", (row,)).fetchone()
        if found is None:
            raise ValueError("no row %d in the pass" % row)
        return found[0]

    def in_list(self, rowid):
        """Whether the pass's row `rowid` still names its component: the same rowid and designator."""
        return self.db.execute("SELECT 1 FROM RunComp r JOIN Component c ON c.rowid = r.CompRowid"
                               " AND c.Designator IS r.Designator WHERE r.CompRowid = ?", (rowid,)).fetchone() is not None

    def set_state(self, rowids, state):
        self.db.executemany("UPDATE RunComp SET State = ?, Attempts = 0 WHERE CompRowid = ?",
                            [(state, r) for r in rowids])

    def fiducial_type(self):
        row = self.db.execute("SELECT Value FROM PCB WHERE Name = 'FiducialType'").fetchone()
        return str(row[0]) if row and row[0] in ("Pcb", "Panel", "NoMark") else "Pcb"

    _PENDING = """
        SELECT c.rowid AS rowid, c.Designator, %s AS Panel, m.Stack AS Stack,
               IFNULL(f.NozzleTypes, '') AS NozzleTypes, m.PickRetry AS PickRetry, r.Attempts AS Attempts,
               r.State AS State
        FROM RunComp r
        JOIN Component c ON c.rowid = r.CompRowid
        LEFT JOIN Materiel m ON m.Name = c.Materiel AND m.Footprint = c.Footprint
        LEFT JOIN library.FootprintLib f ON f.Name = c.Footprint
        WHERE r.State IN (%%s) AND %s
    """ % (PANEL_NUMBER % "c.Panel", PLACED)

    def pending(self, where="", values=(), limit=None, states=("",)):
        """The rows to place in the order they are placed: by row, on a panel job panel by panel;
        "Panel" the panel's number. (r.CompRowid is c.rowid; named by RunComp's column, the order is
        that of its state index.)"""
        sql = self._PENDING % ",".join("?" * len(states)) + where
        values = tuple(states) + tuple(values)
        limited = "" if limit is None else " LIMIT %d" % int(limit)
        runs = self.rows().panel_runs if self.fiducial_type() == "Panel" else [(None, None, None)]
        if runs is None:
            return self.db.execute(sql + " ORDER BY Panel, r.CompRowid" + limited, values)
        if len(runs) == 1:
            return self.db.execute(sql + " ORDER BY r.CompRowid" + limited, values)
        return _Found(self._pending_by_runs(sql, values, limit, runs))

    def _pending_by_runs(self, sql, values, limit, runs):
        """A panel job's rows to place, run by run of rows of one panel, each run's rows found
        through the state index: no sort of the job's pending rows."""
        left = limit
        for _, first, last in runs:
            if left is not None and left <= 0:
                return
            limited = "" if left is None else " LIMIT %d" % int(left)
            for row in self.db.execute(sql + " AND r.CompRowid BETWEEN ? AND ? ORDER BY r.CompRowid" + limited,
                                       values + (first, last)):
                if left is not None:
                    left -= 1
                yield row

    def first_pending(self):
        return self.pending(limit=1).fetchone()

    def panels_to_place(self):
        """The panels with a row to place, by their numbers (board.PANEL_NUMBER): one look at the
        rows of each run of a panel's rows, through the state index."""
        runs = self.rows().panel_runs
        if runs is None:
            return {panel for (panel,) in self.db.execute(
                "SELECT DISTINCT " + PANEL_NUMBER % "c.Panel" + " FROM RunComp r JOIN Component c"
                " ON c.rowid = r.CompRowid LEFT JOIN Materiel m ON m.Name = c.Materiel AND m.Footprint = c.Footprint"
                " WHERE r.State = '' AND " + PLACED)}
        found, sql = set(), self._PENDING % "?" + " AND r.CompRowid BETWEEN ? AND ? LIMIT 1"
        for panel, first, last in runs:
            if panel not in found and self.db.execute(sql, ("", first, last)).fetchone() is not None:
                found.add(panel)
        return found

    def placing(self):
        return self.db.execute("SELECT r.CompRowid AS rowid, r.Designator, c.Panel FROM RunComp r"
                               " LEFT JOIN Component c ON c.rowid = r.CompRowid"
                               " WHERE r.State = ? ORDER BY r.CompRowid", (STATE_PLACING,)).fetchall()

    def placing_items(self):
        """The rows being placed, each with what names it to the operator: its designator, its panel
        and how many panels the job has (the program names the panel only where there are several)."""
        placing = self.placing()
        if not placing:
            return []
        panels = self.db.execute("SELECT count(*) FROM PCB WHERE Name = 'PanelUnit'").fetchone()[0]
        return [{"id": p["rowid"], "row": self.row_of(p["rowid"]), "designator": str(p["Designator"]),
                 "panel": panel_number(p["Panel"]), "panels": panels} for p in placing]

    def unfinished(self):
        """Whether the pass has begun placing the job (a row placed or being placed) and has more to
        place: only then is there something to resume. A pass that placed nothing (its run refused at
        the start) leaves nothing to resume; the next run goes on with it all the same. So does a pass
        ended by a change of the list, with the rows it left."""
        if not self.in_pass():
            return self.ended_changed() and self.begun() and bool(self.left(limit=1))
        return self.begun() and (self.first_pending() is not None or bool(self.placing()))

    def left(self, limit=None):
        """After a pass ended by a change of the list: the rows of the list as it is now that are not
        placed (none placed under the same rowid and designator) and that a run places by the skips,
        in the order a pass places them; each with its rowid, designator and panel number."""
        order = "Panel, c.rowid" if self.fiducial_type() == "Panel" else "c.rowid"
        return self.db.execute(
            "SELECT c.rowid AS rowid, c.Designator, %s AS Panel FROM Component c LEFT JOIN Materiel m"
            " ON m.Name = c.Materiel AND m.Footprint = c.Footprint WHERE %s AND NOT EXISTS (SELECT 1 FROM RunComp r"
            " WHERE r.CompRowid = c.rowid AND r.Designator IS c.Designator AND r.State = ?) ORDER BY %s%s"
            % (PANEL_NUMBER % "c.Panel", PLACED, order, "" if limit is None else " LIMIT %d" % int(limit)),
            (STATE_DONE,)).fetchall()

    def left_items(self):
        """The rows left by a pass ended by a change, each as it is named to the operator (see
        placing_items)."""
        panels = self.db.execute("SELECT count(*) FROM PCB WHERE Name = 'PanelUnit'").fetchone()[0]
        return [{"designator": str(r["Designator"]), "panel": r["Panel"], "panels": panels} for r in self.left()]

    def begun(self):
        """Whether a row of the pass is placed or being placed."""
        return self.db.execute("SELECT 1 FROM RunComp WHERE State IN (?, ?) LIMIT 1",
                               (STATE_DONE, STATE_PLACING)).fetchone() is not None


def _head_settings():
    """The heads' nozzles and enables, and the nozzle bank's types, from setting.db."""
    heads, bank = {}, set()
    head_names = {"Head1Nozzle": 1, "Head2Nozzle": 2}
    names = list(head_names) + list(NOZZLE_BANKS)
    try:
        with base.kept_app_db("setting.db", readonly=True) as db:
            # One statement: one read of the file's lock and journal.
            for row in db.execute("SELECT Name, Value, Unused1 FROM SystemOptions WHERE Name IN (%s)"
                                  % ",".join("?" * len(names)), names):
                value = str(row["Value"] or "")
                if value in NOT_A_NOZZLE:
                    continue
                if row["Name"] in head_names:
                    if base.to_int(row["Unused1"]):
                        heads[head_names[row["Name"]]] = value
                else:
                    bank.add(value)
    except Exception as error:  # noqa: BLE001 - no settings: no nozzle, which the run reports
        base.log("work_strategy: nozzle settings unreadable: %s" % error)
    return heads, bank


def _origin_mode():
    """"pitch2back" of system.db: 0 never, 1 at the start of each pass, 2 before each anchoring."""
    try:
        with base.kept_app_db("system.db", readonly=True) as db:
            row = db.execute("SELECT Value FROM Options WHERE Name = 'pitch2back'").fetchone()
        return base.to_int(row[0]) if row else 0
    except Exception:  # noqa: BLE001
        return 0


def _types(text):
    return [t for t in str(text or "").split(";") if t]


def _fits(comp, nozzle):
    return nozzle is not None and nozzle in _types(comp["NozzleTypes"])


class _Strategy:
    def __init__(self, run):
        self.run = run
        self.anchoring = anchoring.Anchoring(run)
        self._nozzles = None

    # Read by the verbs that match nozzles only: recording a placement leaves setting.db alone.
    @property
    def heads(self):
        return self._nozzle_settings()[0]

    @property
    def bank(self):
        return self._nozzle_settings()[1]

    def _nozzle_settings(self):
        if self._nozzles is None:
            self._nozzles = _head_settings()
        return self._nozzles

    # -- "sync" --
    def sync(self):
        run = self.run
        if not run.in_pass():
            run.start_pass()
        run.forget_run()
        if not self.heads:  # nothing is known to fit: the run stops on "nozzle-not-find" instead
            return "ok"
        # Rows left out by an earlier "sync" are named again: every run shows what it will not place.
        # Only the rows that no nozzle fits are read (of a large job, none mostly): a nozzle fits a
        # row whose footprint's list (_types) names it, which no name holding ";" is.
        nozzles = sorted(n for n in set(self.heads.values()) | set(self.bank) if ";" not in n)
        fits = " OR ".join(["instr(';' || IFNULL(f.NozzleTypes, '') || ';', ';' || ? || ';') > 0"] * len(nozzles))
        where = " AND NOT (%s)" % fits if nozzles else ""
        unmatched = run.pending(where, nozzles, states=("", STATE_LEFT)).fetchall()
        run.set_state([c["rowid"] for c in unmatched if c["State"] == ""], STATE_LEFT)
        # A list, not joined text: a designator may hold a line break of its own.
        return [str(c["Designator"]) for c in unmatched] if unmatched else "ok"

    def as_synced(self, look):
        """What `look` finds in the job as "sync" would leave it: what Run checks before anything is
        recorded. Found by doing what "sync" does and rolling it back, so the answer writes nothing:
        a Run refused on it leaves the job as it was."""
        return self.unwritten(lambda: (self.sync(), look())[1])

    def unwritten(self, look):
        """What `look` finds, the call's transaction rolled back after it (also what the call's start
        added to the run state): the answer writes nothing."""
        run, handed = self.run, self.run.handed_out
        try:
            return look()
        finally:
            run.db.rollback()
            run.hand_out(handed)
            # What this connection found of the run state was in part rolled back with it.
            _state_checked.drop(run.db)

    def rows_to_place(self):
        """The rows the run will place, in the order it places them."""
        return self.as_synced(lambda: [self.run.row_of(c["rowid"]) for c in self.run.pending()])

    # -- "next-action" --
    def next_action(self):
        run = self.run
        if not run.in_pass():
            # A pass ended by a change of the list under the run: the run stops, naming what is left.
            # With nothing left the job is done, and its next pass places every row again.
            left = run.left_items() if run.ended_changed() else []
            if left:
                return {"action": "abort", "changed": left}
            run.end_pass()
            return {"action": "abort"}
        failed = self._infer_failures()
        if failed is not None:
            return failed
        placing = run.placing_items()
        if placing:
            return {"action": "pause", "tip": "placing", "rows": [p["row"] for p in placing], "items": placing}
        comp = run.first_pending()
        if comp is None:
            run.end_pass()
            return {"action": "abort"}
        if not self.heads:
            return {"action": "pause", "tip": "nozzle-not-find"}
        panel = comp["Panel"]
        run.put("Panel", panel)
        service = self._origin_or_anchor(panel, comp)
        if service is not None:
            return service
        return self._assemble(comp, panel)

    def _infer_failures(self):
        """Rows handed out by the last "assemble" that no "set-comp-done" confirmed count as a
        failed attempt; after the material's PickRetry failures the run pauses on that row."""
        run = self.run
        last = run.last_assemble()
        run.hand_out(())
        if not last:
            return None
        # A row still "Placing" here had its place motion refused within this run: its part was
        # dumped, not placed.
        run.db.executemany("UPDATE RunComp SET State = '', Attempts = Attempts + 1"
                           " WHERE CompRowid = ? AND State IN ('', ?)", [(r, STATE_PLACING) for r in last])
        marks = ",".join("?" * len(last))
        for comp in run.pending(" AND c.rowid IN (%s)" % marks, last).fetchall():
            retry = base.to_int(comp["PickRetry"], DEFAULT_PICK_RETRY) or DEFAULT_PICK_RETRY
            if comp["Attempts"] >= retry:
                run.db.execute("UPDATE RunComp SET Attempts = 0 WHERE CompRowid = ?", (comp["rowid"],))
                return {"action": "pause", "tip": "pick-fail", "row": run.row_of(comp["rowid"])}
        return None

    def _origin_or_anchor(self, panel, comp):
        """The origin correction or the search the panel needs before its parts (anchoring), if any."""
        run = self.run
        look = self.anchoring.next_look(panel, comp)
        mode = _origin_mode()
        fixed = run.get("OriginFixed")
        # Mode 2 corrects before each look at the board: the survey's of a panel and the one before
        # its parts are two.
        text = None if look is None else look.text()
        if (mode == 1 and fixed != "pass") or (mode == 2 and text is not None and fixed != text):
            run.put("Awaiting", "origin-fix:" + ("pass" if mode == 1 else text))
            return {"action": "origin-fix"}
        return None if look is None else self.anchoring.request(look)

    def unread_marks(self):
        """The marks the run will seek that were never taught, each {"panel": its panel (0 for the
        board's marks), "mark": its place in the panel's list, from 1, "panels": how many panels the
        job has, "untaught": true for one left at (0, 0) where "新增" writes it, false for one whose X
        or Y is no number}: what Run refuses before anything moves, as "sync" would leave the job.
        Which panels the run will place is looked at only when a mark of the job's kind was never
        taught: a "sync" replayed over every row for nothing costs seconds on a large job."""
        kind = self.run.fiducial_type()
        marks = self.run.db.execute("SELECT X, Y FROM PCB WHERE Name = ?",
                                    ("PcbFiducial" if kind == "Pcb" else "PanelFiducial",))
        if kind == "NoMark" or all(base.taught_point(x, y) is not None for x, y in marks):
            return self.unwritten(list)
        return self.as_synced(self._unread_marks)

    def _unread_marks(self):
        run = self.run
        kind = run.fiducial_type()
        if kind == "NoMark" or run.first_pending() is None:
            return []
        panels = [1] if kind == "Pcb" else sorted(run.panels_to_place())
        count = run.db.execute("SELECT count(*) FROM PCB WHERE Name = 'PanelUnit'").fetchone()[0]
        return [{"panel": 0 if kind == "Pcb" else panel, "mark": number, "panels": count,
                 "untaught": None not in (base.stored_number(m["X"]), base.stored_number(m["Y"]))}
                for panel in panels for number, m in enumerate(self.anchoring.marks(kind, str(panel)), 1)
                if base.taught_point(m["X"], m["Y"]) is None]

    def _assemble(self, comp, panel):
        run = self.run
        fitting = [h for h in (1, 2) if _fits(comp, self.heads.get(h))]
        if not fitting:
            for wanted in _types(comp["NozzleTypes"]):
                if wanted in self.bank:
                    chl = self._free_head(panel)
                    run.put("Awaiting", "nozzle")
                    return {"action": "replace-nozzle", "chl": chl, "type": wanted}
            # Its nozzle went away since "sync": the run stops, the row stays pending.
            return {"action": "pause", "tip": "nozzle-not-find"}
        answer, given = {"action": "assemble"}, [comp["rowid"]]
        answer[str(fitting[0])] = run.row_of(comp["rowid"])
        other = 3 - fitting[0]
        mate = self._mate(comp, self.heads[other]) if other in self.heads else None
        if mate is not None:
            answer[str(other)] = run.row_of(mate["rowid"])
            given.append(mate["rowid"])
        run.hand_out(given)
        return answer

    # The mate of a row is the first row of its panel still to place, after it in the order of
    # placing, that the other head's nozzle fits. Mostly it is among the next few; looked for there
    # first, then by leaps between two indexed lists: the rows of the footprints the nozzle fits
    # (the library names them, the index on the component list's footprints finds their rows) and
    # the rows to place (the state index). Each leap goes to the first row of the one list at or
    # after the row the other list reached, so rows placed, and rows to place that the nozzle does
    # not fit, are stepped over a run at a time: the look does not grow with the rows placed, and a
    # nozzle that fits none of the job's rows costs no walk over the rows to place.
    _MATE_NEAR = 32
    _FITTING_FROM = """
        SELECT min((SELECT c.rowid FROM Component c INDEXED BY RunComponent_footprint
                    WHERE c.Footprint = f.Name AND c.Panel IS ? AND c.rowid >= ? ORDER BY c.rowid LIMIT 1))
        FROM library.FootprintLib f WHERE instr(';' || f.NozzleTypes || ';', ';' || ? || ';') > 0
    """
    _PENDING_FROM = ("SELECT CompRowid FROM RunComp INDEXED BY RunComp_state WHERE State = '' AND CompRowid >= ?"
                     " ORDER BY CompRowid LIMIT 1")

    def _mate(self, comp, nozzle):
        run, panel = self.run, comp["Panel"]
        where, values = " AND c.rowid != ? AND %s = ?" % (PANEL_NUMBER % "c.Panel"), (comp["rowid"], panel)
        for near in run.pending(where, values, limit=self._MATE_NEAR):
            if _fits(near, nozzle):
                return near
        if ";" in nozzle:  # no footprint's list names it: it fits nothing
            return None
        # The panel's rows by each text they store for it, through the index on footprint and panel.
        found = [m for m in (self._fitting_pending(p, nozzle, comp["rowid"])
                             for p in run.rows().panel_texts.get(panel, ())) if m is not None]
        return min(found, key=lambda m: m["rowid"]) if found else None

    def _fitting_pending(self, panel, nozzle, but):
        """The first row of `panel` to place, but `but`, whose footprint the nozzle fits."""
        run, at = self.run, 0
        while True:
            fitting = run.db.execute(self._FITTING_FROM, (panel, at, nozzle)).fetchone()[0]
            pending = None if fitting is None else run.db.execute(self._PENDING_FROM, (fitting,)).fetchone()
            if pending is None:
                return None
            if pending[0] != fitting:
                at = pending[0]
                continue
            mate = None if fitting == but else run.pending(" AND c.rowid = ?", (fitting,)).fetchone()
            if mate is not None and _fits(mate, nozzle):
                return mate
            at = fitting + 1  # skipped by the operator, or the row itself

    def _free_head(self, panel):
        """The enabled head whose nozzle the panel's pending components need least."""
        enabled = sorted(self.heads)
        comps = self.run.pending(" AND %s = ?" % (PANEL_NUMBER % "c.Panel"), (panel,)).fetchall()
        for head in enabled:
            if not any(_fits(c, self.heads[head]) for c in comps):
                return head
        return enabled[-1] if len(enabled) > 1 else enabled[0]

    # -- completions and operator verbs --
    def completed(self, what, found=None, scores=None):
        run = self.run
        awaiting = run.get("Awaiting")
        run.put("Awaiting", "")
        if what == "origin" and awaiting.startswith("origin-fix:"):
            run.put("OriginFixed", awaiting.split(":", 1)[1])
        elif what == "affine" and anchoring.Look.parse(awaiting) is not None:
            look = anchoring.Look.parse(awaiting)
            verdict = self.anchoring.completed(look, found, scores)
            if "refused" in verdict:
                base.log("work_strategy: panel %s not anchored: %s" % (look.key, verdict["refused"]))
            return verdict
        return None

    # A row set being placed or placed, or said by the operator to have landed, is a part gone down.
    # The run's records name its rows as the run numbers them (_Run.run_rowid).
    def comp_done(self, row):
        rowid = self.run.run_rowid(row)
        self.run.set_state([rowid], STATE_DONE)
        self.run.hand_out(r for r in self.run.last_assemble() if r != rowid)
        self.anchoring.part_down(self.run.panel_of(rowid))

    def comp_placing(self, row):
        """A part about to go down. One whose component left the list (removed or renamed by another
        connection since it was handed out) is not recorded: refused, the part is dumped."""
        run = self.run
        rowid = run.run_rowid(row)
        if run.ended_changed() and not run.in_list(rowid):
            raise ValueError("row %d is no longer in the component list" % int(row))
        run.set_state([rowid], STATE_PLACING)
        self.anchoring.part_down(run.panel_of(rowid))

    def hand_back(self, row):
        """A row whose part was held back before it went down (the run stood since the marks its place
        was carried by were found): no failed attempt, it stays to place."""
        rowid = self.run.rowid_of(row)
        self.run.hand_out(r for r in self.run.last_assemble() if r != rowid)

    def comp_retained(self, row):
        """A part found on the nozzle after its placement: the row is pending again, and a pass
        that ended meanwhile (not for a change of the list) is open again for it."""
        run = self.run
        rowid = run.run_rowid(row)
        if run.db.execute("SELECT 1 FROM RunComp WHERE CompRowid = ?", (rowid,)).fetchone() is None:
            return
        run.set_state([rowid], "")
        if not run.in_pass() and not run.ended_changed():
            run.put("Pass", "1")

    def settle_placing(self, answers):
        """The operator's answers on the interrupted placements, one a row: a map from the "id" of a
        "placing" item to "done" (its part is on the board) or "again" (place it again). A row not
        answered stays to be asked; one no longer being placed is left as it is."""
        if not isinstance(answers, dict) or any(a not in ("done", "again") for a in answers.values()):
            raise ValueError("settle-placing takes a map of ids to \"done\" or \"again\", not %r" % (answers,))
        placing = {p["rowid"] for p in self.run.placing()}
        for key, answer in answers.items():
            rowid = int(key)
            if rowid in placing:
                self.run.set_state([rowid], STATE_DONE if answer == "done" else "")
                if answer == "done":
                    self.anchoring.part_down(self.run.panel_of(rowid))

    def skip_stack(self, row):
        rowid = self.run.run_rowid(row)
        stack = self.run.db.execute(
            "SELECT m.Stack FROM Component c JOIN Materiel m ON m.Name = c.Materiel AND m.Footprint = c.Footprint"
            " WHERE c.rowid = ?", (rowid,)).fetchone()
        rows = [rowid]
        if stack is not None and stack[0]:
            rows += [c["rowid"] for c in self.run.pending(" AND m.Stack = ?", (stack[0],)).fetchall()]
        self.run.set_state(rows, STATE_LEFT)

    def status(self):
        """What the work page shows of the job: the component a run in progress goes on with and its
        panel, or -1 and 0 when none is (never run, refused at its start, done); how many components
        the job has."""
        run = self.run
        first = None
        if run.unfinished():
            first = run.first_pending() if run.in_pass() else run.left(limit=1)[0]
        return {"currentPanel": first["Panel"] if first else 0,
                "currentComp": run.row_of(first["rowid"]) if first else -1,
                "compCount": len(run.rowids())}


# Each call commits before it answers, through the job file's rollback journal, so a program killed
# or a power cut after it finds what every answered call recorded ("Placing" before the nozzle goes
# down, "Done" before the next decision). The journal is kept between calls with its header zeroed
# (PERSIST): the zeroing, synced, is the commit. A journal deleted instead commits by an unlink that
# no sync follows, so a power cut right after the call could bring it back and roll the record back;
# and making and removing the file each call costs the file system more than the syncs do. FULL
# syncs the journal's records before its header counts them: synced together (NORMAL), a power cut
# can leave the count on the disk and a record's page not, and beneath it lies the previous commit's
# image of the same page, which passes the record's checksum (a sample of its bytes) and would be
# played back over the file. The journal's directory entry is synced once, when it is made (see
# base.kept_journal_vfs), not at every call.
_JOB_PRAGMAS = (("journal_mode", "PERSIST"), ("synchronous", "FULL"))


def _strategy_call(name, action):
    path = _job_path(name)
    with base.kept(path, attach=[("library", base.app_dir() + "library.db")], pragmas=_JOB_PRAGMAS,
                   journal_kept=True) as db:
        run = _Run(db, path)
        answer = action(_Strategy(run))
    if run.handed_out != run.taken:
        _handed_out.keep(path, run.file_id, run.handed_out)
    return answer


def drop_file_id(path):
    """Removes the name the run gave database `path` (a copy just written): the copy is a job file
    of its own, and the run names it anew when it first uses it."""
    db = sqlite3.connect(path)
    try:
        with db:
            if db.execute("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'RunJob'").fetchone():
                db.execute("DELETE FROM RunJob WHERE Name = ?", (FILE_ID,))
    finally:
        db.close()


# Each verb: how many arguments it takes and what it does with the strategy and those arguments.
_VERBS = {
    "sync": (1, lambda s: s.sync()),
    "work-status": (1, lambda s: s.status()),
    "is-over": (1, lambda s: "false" if s.run.unfinished() else "true"),
    "next-action": (0, lambda s: s.next_action()),
    "set-comp-done": (2, None),
    "set-comp-placing": (2, None),
    "set-comp-retained": (2, None),
    "settle-placing": (2, None),
    "placing-rows": (1, lambda s: s.run.placing_items()),
    # The rows the run will still place, in the order it places them: what Run checks before it moves.
    "rows-to-place": (1, lambda s: s.rows_to_place()),
    # The marks the run will seek that are taught at no number: what Run refuses before it moves.
    "unread-marks": (1, lambda s: s.unread_marks()),
    "origin-fix-done": (0, lambda s: s.completed("origin")),
    # With the marks as the anchoring found them (a list of points, in the order of "pts"), or none,
    # and how well each matched (a list of scores, where the search gives them).
    "affine-panel-ok": ((0, 1, 2), lambda s: s.completed("affine")),
    "replace-nozzle-done": (0, lambda s: s.completed("nozzle")),
    # The run stood since its last decision without its own making (Pause, the cover opened, a pause of
    # its own, a Step after a Pause): the board may have been touched meanwhile (anchoring).
    "run-resumed": (0, lambda s: s.anchoring.new_run()),
    "start-from-comp": (2, None),
    "skip-comp": (2, None),
    # A row handed out by the last "assemble" whose part the run held back before it went down.
    "hand-back": (2, None),
    "skip-stack": (2, None),
    "set-over": (1, lambda s: s.run.end_pass()),
}


def work_strategy(verb, *args):
    """The run strategy: one verb of the production run and its arguments (see _VERBS)."""
    if verb not in _VERBS:
        raise ValueError("unknown strategy verb %r" % (verb,))
    count, action = _VERBS[verb]
    if len(args) not in (count if isinstance(count, tuple) else (count,)):
        raise ValueError("%s takes %s arguments, got %d" % (verb, count, len(args)))
    if verb == "sync":
        _remember_job(base.check_name(args[0]))
    unnamed = verb in ("set-comp-done", "set-comp-placing")
    name = args[0] if count in (1, 2) and not unnamed else _run_job()
    row = args[1] if count == 2 else None
    if verb == "set-comp-done":
        action = lambda s: s.comp_done(row)  # noqa: E731
    elif verb == "set-comp-placing":
        action = lambda s: s.comp_placing(row)  # noqa: E731
    elif verb == "set-comp-retained":
        if base.check_name(name) != _run_job():
            # A late check of a job the operator has since left: its row index means nothing here.
            base.log("work_strategy: a part kept on a nozzle after placing in %s, not the run's job: no row"
                     " reopened" % name)
            return "other-job"
        action = lambda s: s.comp_retained(row)  # noqa: E731
    elif verb == "settle-placing":
        action = lambda s: s.settle_placing(row)  # noqa: E731
    elif verb == "start-from-comp":
        action = lambda s: s.run.start_pass(s.run.rowid_of(row))  # noqa: E731
    elif verb == "hand-back":
        action = lambda s: s.hand_back(row)  # noqa: E731
    elif verb == "skip-comp":
        action = lambda s: s.run.set_state([s.run.run_rowid(row)], STATE_LEFT)  # noqa: E731
    elif verb == "skip-stack":
        action = lambda s: s.skip_stack(row)  # noqa: E731
    elif verb == "affine-panel-ok" and args:
        action = lambda s: s.completed("affine", *args)  # noqa: E731
    answer = _strategy_call(name, action)
    return "" if answer is None else answer


# ---- The run log ---------------------------------------------------------------------------------

LOG_DB = "log.db"
# The run log is no run state: a line committed to the write-ahead log outlives a killed program
# without a sync of its own, so most of a placement's log lines cost the SD card nothing. A power cut
# takes what was not synced. The board's end is synced by the run's protection step, which flushes
# the file systems after every run; within a run, the commit of the first line LOG_SYNC_SECONDS or
# more after the last synced one (or after the first line of this program run) is made at FULL,
# which syncs the write-ahead log with every line before it: a long board loses at most its last
# half minute of lines, not all since the last checkpoint (some hundreds of placements). The mode
# stays with the file; the log page reads it as before.
# The writer only appends, at the right edge of the table and of its time index: a few pages stay in
# use. A page cache of SQLite's default size would keep every page the day's lines filled, up to
# 2 MB on the connection kept open for the whole day, and that memory would grow through the day.
LOG_PRAGMAS = (("cache_size", "-64"), ("journal_mode", "WAL"), ("synchronous", "NORMAL"))
LOG_SYNC_SECONDS = 30.0
_clock = None  # the clock of the log's syncs (time.monotonic); a test may set its own
_log_synced = []  # when the log was last synced (or first written), by _clock


def _log_write(statement, values):
    import time
    now = (_clock or time.monotonic)()
    if not _log_synced:
        _log_synced.append(now)
    sync = now - _log_synced[0] >= LOG_SYNC_SECONDS
    with base.kept_app_db(LOG_DB, pragmas=LOG_PRAGMAS) as db:
        # Set outside the transaction (SQLite refuses it within one): it rules this commit only.
        db.execute("PRAGMA synchronous=%s" % ("FULL" if sync else "NORMAL"))
        db.execute(statement, values)
    if sync:
        _log_synced[:] = [now]


def loginput_opt(log_write, name, kind, value, extend, extra=""):
    """One entry of the run log in log.db, unless the run-log switch is off. [Extend] is the fifth
    argument, or the sixth when the fifth is empty (the head of a "Dump" entry)."""
    if not log_write:
        return "off"
    import time
    _log_write("INSERT INTO log (Time, Name, Type, Value, Extend, Image) VALUES (?, ?, ?, ?, ?, '')",
               (time.strftime("%Y-%m-%d %H:%M:%S"), str(name), str(kind), str(value),
                str(extend) if str(extend) else str(extra)))
    return "ok"


def loginput_attch(log_write, date):
    """Records the day of a completed job ("yyyy-M-d") in attch under the key "Completed"; the
    rows 'Date' and 'File' belong to the log page and are left alone."""
    if not log_write:
        return "off"
    import datetime
    year, month, day = (int(part) for part in str(date).split("-"))
    day_text = datetime.date(year, month, day).isoformat()
    _log_write("INSERT INTO attch (Name, Value, Extend) VALUES ('Completed', ?, '')"
               " ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value", (day_text,))
    return "ok"
