"""The board of a job: its corners and angle, the panel grid and the panels' origins, the panel
marks, the rows the panels were taught for, the component list generated from a coordinate list, the
coordinate correction, the points seen on the board, and the outline that bounds where the run sets
parts down. The pages and the program call these functions as "database.<name>"."""
import json
import math
import re
import sqlite3

import base
# The job files and the answers of refused calls are the file and base modules'.
from base import refused
from file import edit_db as edited, run_file

# Two points closer than this (mm) are the same point.
_EPS = 1e-9
# Two positions of one row of a list are the same within this (mm).
_POSITION_EPS = 1e-6

# Every function that edits acts on the working copy of the named job (file.edit_db), in one
# transaction, and answers an error text, writing nothing, for a job that is not being edited or
# data it cannot use; the run's checks read the job file itself. Positions and angles are written
# as the program writes them (base.number), after rounding to 1e-6 (see _kept).
#
# Conventions (millimetres and degrees, counter-clockwise positive, machine axes):
# - Board angle: the direction of the line from the board's left-bottom corner ("Origin") to its
#   right-bottom corner ("Orthogonality" X, Y).
# - Panels are numbered from 1 row by row from the left-bottom panel: panel n sits at column
#   (n - 1) mod columns and row (n - 1) div columns. A "Single" board is one panel.
# - A panel's origin is the position of its first component. The three "PanelOffset" rows hold the
#   origins of the left-bottom, right-bottom and left-top panels as if none were mirrored; the other
#   origins are interpolated along the grid's two axes (a single row or column uses the corners it
#   has). A mirrored panel ("PanelUnit" Index 1) is its neighbour turned 180 degrees about the
#   centre of its grid cell: its origin is its grid point moved by one grid pitch along each axis
#   the grid has, which is exact when the first component sits at the panel's corner; the operator
#   corrects any other case with "Set Panel Origin".
# - A panel's turn is its rotation plus 180 degrees when it is mirrored; a position on a panel turns
#   with it about the panel's origin.
# - Generated components: `Area` names the list a component was generated from ("OriginalList" or
#   "ManualList"); `Status` starts empty and the production run sets "Done". Bottom-side rows are
#   generated as imported (no mirroring of the bottom side).

_LISTS = ("OriginalList", "ManualList")

# A panel number as the job stores it (a component's `Panel`, a "PanelUnit" or "Seen" row's Value),
# read one way wherever the run or the board reads one: as SQLite's CAST to INTEGER reads it (the
# whole number the text begins with, blanks before it skipped; "02" is 2, "2.7" 2, "abc" 0), and a
# number below 1 (none, "abc", "-1") read as panel 1, the panel a job made by hand places its rows
# on. PANEL_NUMBER is the same reading in SQL, for the column or expression put in its place.
PANEL_NUMBER = "MAX(IFNULL(CAST(%s AS INTEGER), 0), 1)"
_LEADING_WHOLE = re.compile(r"[ \t\n\v\f\r]*([+-]?[0-9]+)")
_WHOLE_MOST = (1 << 63) - 1  # CAST stops at the largest whole number SQLite holds


def panel_number(value):
    if isinstance(value, bytes):
        value = value.decode("utf-8", "replace")
    if isinstance(value, str):
        found = _LEADING_WHOLE.match(value)
        number = int(found.group(1)) if found else 0
    elif isinstance(value, (int, float)) and not math.isnan(value):
        number = int(value) if math.isfinite(value) else (_WHOLE_MOST if value > 0 else 0)
    else:
        number = 0
    return max(min(number, _WHOLE_MOST), 1)


def _finite(value, what):
    number = base.stored_number(value)
    if number is None:
        raise ValueError("%s is not a number: %r" % (what, value))
    return number


def _pcb_row(db, name, value=None):
    sql = "SELECT [Value], [X], [Y], [Index] FROM [PCB] WHERE [Name] = ?"
    args = (name,)
    if value is not None:
        sql, args = sql + " AND [Value] = ?", (name, value)
    row = db.execute(sql + " ORDER BY rowid LIMIT 1", args).fetchone()
    if row is None:
        raise ValueError("the job has no PCB row %s %s" % (name, value or ""))
    return row


def _pcb_point(db, name, value=None):
    row = _pcb_row(db, name, value)
    return _finite(row["X"], "%s X" % name), _finite(row["Y"], "%s Y" % name)


def _kept(value):
    """A computed position (mm) or angle (degrees) as the job keeps it: rounded to 1e-6 so that the
    residues of the trigonometry (1.7763568394002505e-15 for 0) are not stored, then written with
    six significant digits."""
    return base.number(round(value, 6))


def _kept_angle(degrees):
    """An angle folded into (-180, 180] as the job keeps it, also when rounding reaches -180."""
    return _kept(fold_angle(round(degrees, 6)))


def fold_angle(degrees):
    """An angle folded into (-180, 180]."""
    folded = math.fmod(degrees, 360.0)
    if folded > 180.0:
        folded -= 360.0
    elif folded <= -180.0:
        folded += 360.0
    return folded


def _turn(x, y, degrees):
    a = math.radians(degrees)
    c, s = math.cos(a), math.sin(a)
    return c * x - s * y, s * x + c * y


def _geometry(function, name, work):
    """Runs work(db) on the job's working copy in one transaction; an error text on any failure."""
    try:
        with edited(name) as db:
            return work(db)
    except (LookupError, ValueError, ArithmeticError, TypeError, sqlite3.Error) as error:
        return refused(function, error)


def board_angle(left_bottom, right_bottom):
    dx, dy = right_bottom[0] - left_bottom[0], right_bottom[1] - left_bottom[1]
    if math.hypot(dx, dy) < _EPS:
        raise ValueError("the two board corners are the same point")
    return math.degrees(math.atan2(dy, dx))


def update_pcb_theta(name):
    """The board angle in degrees from the stored corners (a number), or an error text."""
    def work(db):
        return board_angle(_pcb_point(db, "Origin"), _pcb_point(db, "Orthogonality"))
    return _geometry("update_pcb_theta", name, work)


def _panel_grid(db):
    """(columns, rows) of the panel grid; 1 x 1 for a "Single" board."""
    row = _pcb_row(db, "PanelDomain")
    if row["Value"] == "Single":
        return 1, 1
    columns, rows = _finite(row["X"], "columns"), _finite(row["Y"], "rows")
    if columns < 1 or rows < 1 or columns != int(columns) or rows != int(rows):
        raise ValueError("the panel grid needs whole numbers of at least 1: %r x %r" % (row["X"], row["Y"]))
    return int(columns), int(rows)


def update_panel_unit(name):
    """Replaces the "PanelUnit" rows by one per panel of the current grid, numbered from 1, not
    mirrored, not skipped, at 0, 0. "ok" or an error text."""
    def work(db):
        columns, rows = _panel_grid(db)
        db.execute("DELETE FROM [PCB] WHERE [Name] = 'PanelUnit'")
        _drop_panel_records(db)
        db.executemany("INSERT INTO [PCB] ([Name], [Value], [X], [Y], [Index], [Type], [Skip]) "
                       "VALUES ('PanelUnit', ?, '0', '0', '0', '0', 'False')",
                       [(str(n),) for n in range(1, columns * rows + 1)])
        return "ok"
    return _geometry("update_panel_unit", name, work)


def panel_origins(columns, rows, left_bottom, right_bottom, left_top, mirrored):
    """The origin of each panel (in panel order) from the corner panels' origins; `mirrored` holds
    the numbers of the mirrored panels."""
    step_x = ((right_bottom[0] - left_bottom[0]) / (columns - 1), (right_bottom[1] - left_bottom[1]) / (columns - 1)) \
        if columns > 1 else (0.0, 0.0)
    step_y = ((left_top[0] - left_bottom[0]) / (rows - 1), (left_top[1] - left_bottom[1]) / (rows - 1)) \
        if rows > 1 else (0.0, 0.0)
    origins = []
    for n in range(1, columns * rows + 1):
        c, r = (n - 1) % columns, (n - 1) // columns
        if n in mirrored:
            c, r = c + (columns > 1), r + (rows > 1)
        origins.append((left_bottom[0] + c * step_x[0] + r * step_y[0],
                        left_bottom[1] + c * step_x[1] + r * step_y[1]))
    return origins


def update_panel_list(name):
    """Each panel's origin interpolated from the corner panels (see the conventions above), rotation
    0, taught for the rows the corners were taught for. "ok" or an error text."""
    def work(db):
        columns, rows = _panel_grid(db)
        units = db.execute("SELECT rowid, [Value], [Index] FROM [PCB] WHERE [Name] = 'PanelUnit'").fetchall()
        numbers = {base.to_int(u["Value"], -1): u for u in units}
        if sorted(numbers) != list(range(1, columns * rows + 1)):
            raise ValueError("the panel units do not match the %d x %d grid" % (columns, rows))
        mirrored = {n for n, u in numbers.items() if str(u["Index"]) == "1"}
        corners = [_pcb_point(db, "PanelOffset", v) for v in ("LeftBottom", "RightBottom", "LeftTop")]
        for n, (x, y) in enumerate(panel_origins(columns, rows, *corners, mirrored), start=1):
            db.execute("UPDATE [PCB] SET [X] = ?, [Y] = ?, [Type] = '0' WHERE rowid = ?",
                       (_kept(x), _kept(y), numbers[n]["rowid"]))
        _panels_taught_as_corners(db, columns, rows)
        return "ok"
    return _geometry("update_panel_list", name, work)


def _panels(db):
    """The panels in PanelList order: number, origin, turn (rotation plus the mirror), skip."""
    panels = []
    for row in db.execute("SELECT [Value], [X], [Y], [Rotation], [Skip], [Index] FROM [PanelList]"):
        turn = _finite(row["Rotation"] if row["Rotation"] not in (None, "") else 0, "panel rotation")
        panels.append({"value": str(row["Value"]),
                       "origin": (_finite(row["X"], "panel X"), _finite(row["Y"], "panel Y")),
                       "turn": turn + (180.0 if str(row["Index"]) == "1" else 0.0),
                       "skip": row["Skip"] or "False"})
    if not panels:
        raise ValueError("the job has no panel units")
    return panels


def _carry(point, source, target):
    """A point of panel `source` moved onto panel `target`: turned about the origins by the
    difference of their turns."""
    dx, dy = _turn(point[0] - source["origin"][0], point[1] - source["origin"][1], target["turn"] - source["turn"])
    return target["origin"][0] + dx, target["origin"][1] + dy


def update_fiducial_list(name, panel=1):
    """Copies the marks of panel `panel` to every other panel, moved with it, templates kept; the
    other panels' marks are replaced, board marks untouched. "ok" or an error text."""
    def work(db):
        panels = _panels(db)
        source = next((p for p in panels if p["value"] == str(base.to_int(panel))), None)
        if source is None:
            raise ValueError("no panel %r" % (panel,))
        marks = db.execute("SELECT [Index], [X], [Y], [Type] FROM [PCB] WHERE [Name] = 'PanelFiducial' "
                           "AND [Value] = ? ORDER BY rowid", (source["value"],)).fetchall()
        points = [(_finite(m["X"], "mark X"), _finite(m["Y"], "mark Y")) for m in marks]
        db.execute("DELETE FROM [PCB] WHERE [Name] = 'PanelFiducial' AND [Value] <> ?", (source["value"],))
        for target in panels:
            if target is source:
                continue
            for mark, point in zip(marks, points):
                x, y = _carry(point, source, target)
                db.execute("INSERT INTO [PCB] ([Name], [Value], [Index], [X], [Y], [Type]) "
                           "VALUES ('PanelFiducial', ?, ?, ?, ?, ?)",
                           (target["value"], mark["Index"], _kept(x), _kept(y), mark["Type"]))
        return "ok"
    return _geometry("update_fiducial_list", name, work)


# The rows the panels' positions were taught for. A panel's origin is where the imported list's
# first row lies on it: corners taught while another row was first would put every generated
# component that far beside its pad. Each taught position keeps the row it was taught for as a
# "Taught" row of [PCB]: Value the corner panel ("LeftBottom", "RightBottom", "LeftTop") or the
# panel number, Type the row's designator, X and Y its position in its list, Index the list (0 the
# imported list, 1 the hand-made one: the list the board page names). A panel placed from the
# corners takes the records of the corners the grid uses. A position taught while the list was
# empty, and a job taught before the records were kept, has none and is not compared.
TAUGHT_ROW = "Taught"
_CORNERS = ("LeftBottom", "RightBottom", "LeftTop")


class FirstRowChanged(Exception):
    """The imported list's first row is not the row its panels' positions were taught for."""

    def __init__(self, taught, first):
        super().__init__("the panels were taught for %s, the list's first row is %s" % (taught, first))
        self.taught, self.first = taught, first


def _first_row(db, table):
    """(designator, Mid X, Mid Y) of the list's first row; None for an empty list."""
    row = db.execute("SELECT [Designator], [Mid X] AS mx, [Mid Y] AS my FROM [%s] ORDER BY rowid LIMIT 1"
                     % table).fetchone()
    if row is None:
        return None
    return "" if row["Designator"] is None else str(row["Designator"]), \
        _finite(row["mx"], "Mid X"), _finite(row["my"], "Mid Y")


def _taught_target(db, target):
    if str(target) in _CORNERS:
        return str(target)
    number = str(base.to_int(target, -1))
    if db.execute("SELECT 1 FROM [PCB] WHERE [Name] = 'PanelUnit' AND [Value] = ?", (number,)).fetchone() is None:
        raise ValueError("no corner panel or panel %r" % (target,))
    return number


def taught(name, target):
    """Records the row that the position of `target` (a corner panel's name or a panel number) was
    just taught for: the first row of the list the board page names (the hand-made list in
    coordinate mode 1, else the imported list); none while that list is empty. "ok" or an error text."""
    def work(db):
        value = _taught_target(db, target)
        db.execute("DELETE FROM [PCB] WHERE [Name] = ? AND [Value] = ?", (TAUGHT_ROW, value))
        index = 1 if base.to_int(_pcb_row(db, "Version")["X"], 0) == 1 else 0
        first = _first_row(db, _LISTS[index])
        if first is not None:
            db.execute("INSERT INTO [PCB] ([Name], [Value], [Type], [X], [Y], [Index]) VALUES (?, ?, ?, ?, ?, ?)",
                       (TAUGHT_ROW, value) + first + (index,))
        return "ok"
    return _geometry("taught", name, work)


def _drop_panel_records(db):
    db.execute("DELETE FROM [PCB] WHERE [Name] = ? AND [Value] NOT IN (%s)" % ", ".join("?" * len(_CORNERS)),
               (TAUGHT_ROW,) + _CORNERS)


def _used_corners(columns, rows):
    """The corner panels a grid of `columns` x `rows` places its panels from."""
    return ("LeftBottom",) + (("RightBottom",) if columns > 1 else ()) + (("LeftTop",) if rows > 1 else ())


def _panels_taught_as_corners(db, columns, rows):
    """Every panel placed from the corners takes the records of the corners the grid uses."""
    used = _used_corners(columns, rows)
    _drop_panel_records(db)
    records = db.execute("SELECT [Type], [X], [Y], [Index] FROM [PCB] WHERE [Name] = ? AND [Value] IN (%s) "
                         "ORDER BY rowid" % ", ".join("?" * len(used)), (TAUGHT_ROW,) + used).fetchall()
    panels = db.execute("SELECT [Value] FROM [PCB] WHERE [Name] = 'PanelUnit' ORDER BY rowid").fetchall()
    db.executemany("INSERT INTO [PCB] ([Name], [Value], [Type], [X], [Y], [Index]) VALUES (?, ?, ?, ?, ?, ?)",
                   [(TAUGHT_ROW, p["Value"]) + tuple(r) for p in panels for r in records])


def _row_label(designator, x, y, place):
    return "%s (%s, %s)" % (designator, base.number(x), base.number(y)) if place else designator


def _check_taught(db, rows):
    """Refuses (FirstRowChanged) to place the imported list `rows` from another first row than the
    one its panels' positions were taught for. The imported list's positions are its own: the same
    designator at another position is another file's part."""
    designator = "" if rows[0][0]["Designator"] is None else str(rows[0][0]["Designator"])
    x, y = rows[0][1], rows[0][2]
    for t in db.execute("SELECT [Type], [X], [Y], [Index] FROM [PCB] WHERE [Name] = ? AND [Value] IN "
                        "(SELECT [Value] FROM [PCB] WHERE [Name] = 'PanelUnit') ORDER BY rowid", (TAUGHT_ROW,)):
        same = str(t["Type"]) == designator
        here = base.to_int(t["Index"], 0) != 0 or math.hypot(base.to_float(t["X"], math.inf) - x,
                                                              base.to_float(t["Y"], math.inf) - y) <= _POSITION_EPS
        if not (same and here):
            raise FirstRowChanged(_row_label(str(t["Type"]), base.to_float(t["X"]), base.to_float(t["Y"]), same),
                                  _row_label(designator, x, y, same))


# At most this many rows are named in a refusal of a list's rows, the count of the others after them.
_NAMED_ROWS = 10


def _named(labels):
    shown = ", ".join(labels[:_NAMED_ROWS])
    return shown if len(labels) <= _NAMED_ROWS else "%s and %d more" % (shown, len(labels) - _NAMED_ROWS)


def _list_rows(db, table):
    """(row, x, y, rotation) of each row of the list; ValueError for an empty list or one with
    positions that are not numbers, naming those rows."""
    rows = db.execute("SELECT [Designator], [Comment], [Footprint], [Mid X] AS mx, [Mid Y] AS my, [Rotation] "
                      "FROM [%s] ORDER BY rowid" % table).fetchall()
    if not rows:
        raise ValueError("%s is empty" % table)
    read = base.stored_number
    out = [(r, read(r["mx"]), read(r["my"]), read(r["Rotation"], 0.0)) for r in rows]
    bad = [_unread_row(number, r) for number, r in enumerate(rows, start=1) if None in out[number - 1][1:]]
    if bad:
        raise ValueError("%s has positions that are not numbers: %s" % (table, _named(bad)))
    return out


def _unread_row(number, row):
    """The row's designator (or number) and its cells that are not numbers."""
    cells = (("Mid X", row["mx"], None), ("Mid Y", row["my"], None), ("Rotation", row["Rotation"], 0.0))
    wrong = ["%s %r" % (c, v) for c, v, blank in cells if base.stored_number(v, blank) is None]
    designator = "" if row["Designator"] is None else str(row["Designator"]).strip()
    return "%s (%s)" % (designator or "row %d" % number, ", ".join(wrong))


def _offsets(table, rows, panels):
    """The rows' positions as offsets from the point that lands on each panel's origin: the imported
    list's first row (a CAD list), or the first panel's origin for the hand-made list, taught on it."""
    x0, y0 = (rows[0][1], rows[0][2]) if table == "OriginalList" else panels[0]["origin"]
    return [(x - x0, y - y0) for _, x, y, _ in rows]


def _turns(table, panels, angle):
    """Each panel's turn of the offsets: a CAD list turns with the board and the panel, a list taught
    on the first panel by the panel's turn from it."""
    if table == "OriginalList":
        return [angle + p["turn"] for p in panels]
    return [p["turn"] - panels[0]["turn"] for p in panels]


def _board_angle(db):
    return _finite(_pcb_row(db, "Orthogonality")["Value"], "board angle")


# Steps that "生成坐标" runs before a generation, in the generation's transaction: the material
# scripts of the install directory (their own BEGIN and COMMIT left out) and the emptying of the
# component list and the materials. A failing generation so leaves the materials as they were.
_MATERIAL_SCRIPTS = ("GenerateMaterialsFromOriginalList.sql", "GenerateMaterialsFromManualList.sql")
_CLEARING = ("DELETE FROM [Component]", "DELETE FROM [Materiel]")
_TRANSACTION_CONTROL = re.compile(r"^(?:\s|--[^\n]*\n)*(?:BEGIN|COMMIT|END)\b", re.I)


def _material_step(db, step):
    if step in _CLEARING:
        db.execute(step)
        return
    if step not in _MATERIAL_SCRIPTS:
        raise ValueError("not a generation step: %r" % (step,))
    try:
        with open(base.app_dir() + step, encoding="utf-8") as source:
            text = source.read()
    except OSError as error:
        raise LookupError("material script unreadable: %s" % error) from None
    statement = ""
    for line in text.splitlines(keepends=True):
        statement += line
        if sqlite3.complete_statement(statement):
            if not _TRANSACTION_CONTROL.match(statement):
                db.execute(statement)
            statement = ""


def _materiel_setups(db):
    """What the operator set up for each material (every column but name and footprint), by pair."""
    columns = [c["name"] for c in db.execute("PRAGMA table_info([Materiel])") if c["name"] not in ("Name", "Footprint")]
    rows = db.execute("SELECT [Name], [Footprint], %s FROM [Materiel]" % ", ".join("[%s]" % c for c in columns))
    return columns, [tuple(r) for r in rows]


def _restore_setups(db, kept):
    """A material that a generation's steps rebuilt gets back its set-up; a new one keeps the defaults."""
    columns, rows = kept
    if not rows:
        return
    db.executemany("UPDATE [Materiel] SET %s WHERE [Name] IS ? AND [Footprint] IS ?"
                   % ", ".join("[%s] = ?" % c for c in columns),
                   [r[2:] + r[:2] for r in rows])


# What a generation turned into component positions: the board's corners, the grid, the corner
# panels, the panel table and the rows they were taught for; what moves a place, not a panel's skip,
# which the run reads itself (a bad panel is skipped and taken back in every day). Kept beside the
# components, so that a job whose board or panels changed since is not run at the old positions.
# Beside it, in [Type], where the generation placed each list on each panel, so that the run knows
# where each panel's components belong:
# {"regions": [[list, panel, x, y, turn, low x, low y, high x, high y], ...]}, the box of the list's
# offsets (see _offsets) turned by `turn` and moved to (x, y). The correction moves a panel's
# regions with its components. An earlier form kept the boxes alone,
# {list: [low x, low y, high x, high y]}, placed on the panels the stamp still holds.
_BOARD_ROWS = ("Origin", "Orthogonality", "PanelDomain", "PanelOffset", "PanelUnit", TAUGHT_ROW)
GENERATED_ROW = "Generated"
# The run's word to the operator when the job cannot tell where its lists lie.
_GENERATE_AGAIN = "请重新生成坐标!"


# An earlier stamp held each row's Skip too, between Type and Index: read without it.
_EARLIER_SKIP = 5


def _stamp_rows(db):
    rows = db.execute("SELECT [Name], [Value], [X], [Y], [Type], [Index] FROM [PCB] WHERE [Name] IN (%s)"
                      " ORDER BY [Name], [Value], rowid" % ", ".join("?" * len(_BOARD_ROWS)), _BOARD_ROWS)
    return [["" if v is None else str(v) for v in r] for r in rows]


def _board_stamp(db):
    return json.dumps(_stamp_rows(db), ensure_ascii=False)


def _stamped(text):
    """The rows of a kept stamp as _stamp_rows reads them; None for a text that is no stamp."""
    try:
        rows = json.loads(text)
    except (TypeError, ValueError):
        return None
    if not isinstance(rows, list) or not all(isinstance(r, list) for r in rows):
        return None
    return [r[:_EARLIER_SKIP] + r[_EARLIER_SKIP + 1:] if len(r) == 7 else r for r in rows]


def _extent(offsets):
    xs, ys = [o[0] for o in offsets], [o[1] for o in offsets]
    return [min(xs), min(ys), max(xs), max(ys)]


def _placed(table, box, panels, angle):
    """The regions of the list `table` whose offsets fill `box`, one per panel."""
    return [[table, p["value"], p["origin"][0], p["origin"][1], turn] + list(box)
            for p, turn in zip(panels, _turns(table, panels, angle))]


def _number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool) and math.isfinite(value)


def _read_region(region):
    if not (isinstance(region, list) and len(region) == 9 and region[0] in _LISTS and isinstance(region[1], str)
            and all(_number(v) for v in region[2:])):
        raise ValueError("not a region: %r" % (region,))
    return region[:2] + [float(v) for v in region[2:]]


def _record(db):
    """The generation's record of where it placed its lists: {"regions": [...]}, the boxes of the
    earlier form {list: box}, {} for a generation that kept neither, None without a generation."""
    row = db.execute("SELECT [Type] FROM [PCB] WHERE [Name] = ?", (GENERATED_ROW,)).fetchone()
    if row is None:
        return None
    text = row["Type"]
    if text in (None, ""):
        return {}
    try:
        record = json.loads(text)
        if isinstance(record, dict) and list(record) == ["regions"] and isinstance(record["regions"], list):
            return {"regions": [_read_region(r) for r in record["regions"]]}
        if isinstance(record, dict) and all(t in _LISTS and isinstance(b, list) and len(b) == 4 and all(map(_number, b))
                                            for t, b in record.items()):
            return {t: [float(v) for v in b] for t, b in record.items()}
    except (TypeError, ValueError):
        pass
    raise ValueError("the generation's record of its lists is unreadable: %r" % (text,))


def _list_extents(db, panels, generated):
    """The boxes of the lists the job's components were generated from, as a generation computes
    them now, for a job generated before the generation kept them. A component naming no list
    bounds nothing; with none naming one, a job made by hand is bounded by its corners alone, a
    generated one (`generated`) whose components no longer say so is refused."""
    areas = {str(r[0]) for r in db.execute("SELECT DISTINCT [Area] FROM [Component] WHERE [Area] IS NOT NULL")}
    lists = [t for t in _LISTS if t in areas]
    if not lists and generated and db.execute("SELECT 1 FROM [Component] LIMIT 1").fetchone() is not None:
        raise ValueError("the job's components name no list they were generated from: " + _GENERATE_AGAIN)
    extents = {}
    for table in lists:
        try:
            extents[table] = _extent(_offsets(table, _list_rows(db, table), panels))
        except ValueError as error:
            raise ValueError("the job was generated before its lists' places were kept, and %s: %s"
                             % (error, _GENERATE_AGAIN)) from None
    return extents


def _regions(db, panels):
    """Where each generated list lies on each panel: as the generation kept it, or as the boxes of an
    earlier generation, or its lists, give it on the panels of today; [] when nothing was generated."""
    record = _record(db)
    if record and "regions" in record:
        return record["regions"]
    extents = record or _list_extents(db, panels, record is not None)
    angle = _board_angle(db) if extents else 0.0
    return [r for table, box in sorted(extents.items()) for r in _placed(table, box, panels, angle)]


def _keep_regions(db, regions):
    db.execute("UPDATE [PCB] SET [Type] = ? WHERE [Name] = ?", (json.dumps({"regions": regions}), GENERATED_ROW))


def _stamp_generation(db, regions):
    """Records the board of the generation that placed `regions`. A list placed before whose
    components are still there keeps its regions, and the points seen on the board stay with them;
    else the components were all made anew, and the points seen go with the old ones."""
    placed = {r[0] for r in regions}
    remaining = [t for t in _LISTS if t not in placed and
                 db.execute("SELECT 1 FROM [Component] WHERE [Area] = ? LIMIT 1", (t,)).fetchone() is not None]
    try:
        before = _regions(db, _panels(db)) if remaining else []
    except ValueError:
        before = []
    if not remaining:
        db.execute("DELETE FROM [PCB] WHERE [Name] = ?", (SEEN_ROW,))
    db.execute("DELETE FROM [PCB] WHERE [Name] = ?", (GENERATED_ROW,))
    db.execute("INSERT INTO [PCB] ([Name], [Value]) VALUES (?, ?)", (GENERATED_ROW, _board_stamp(db)))
    _keep_regions(db, [r for r in before if r[0] in remaining] + regions)


def _board_changed(db):
    if db.execute("SELECT 1 FROM [Component] LIMIT 1").fetchone() is None:
        return False
    row = db.execute("SELECT [Value] FROM [PCB] WHERE [Name] = ?", (GENERATED_ROW,)).fetchone()
    # A job generated before the stamp was kept cannot be compared: it runs as before.
    return row is not None and _stamped(row["Value"]) != _stamp_rows(db)


def _panels_without_components(db):
    """The panels, not skipped, that a job generated from a list has no component to place of: none
    at all, or every one skipped (a panel skipped at its generation gives its components its skip,
    which taking the panel back in on the panel table leaves as it was). Such a panel taken back in
    would get none of its parts. A job made by hand places what its rows say."""
    if db.execute("SELECT 1 FROM [Component] LIMIT 1").fetchone() is None:
        return []  # a job without components has nothing to run
    held = {r[0] for r in db.execute("SELECT DISTINCT %s FROM [Component] WHERE IFNULL([Skip], '') != 'True'"
                                     % (PANEL_NUMBER % "[Panel]"))}
    units = [panel_number(r[0]) for r in db.execute("SELECT [Value] FROM [PCB] WHERE [Name] = 'PanelUnit' AND "
                                                    "IFNULL([Skip], '') != 'True' ORDER BY rowid")]
    empty = [str(n) for n in units if n not in held]
    return empty if empty and _regions(db, _panels(db)) else []


def board_changed(name, editing=False):
    """"changed" when the job's components were generated from other board corners, panel grid,
    panel table or taught rows than the job holds now; else the panels (texts) taken back in that
    have no component to place when there are any (the run asks to generate again, naming them);
    else "ok". The job file of the run, or with `editing` the working copy of the job being edited.
    An error text when the job cannot be read."""
    def work(db):
        if _board_changed(db):
            return "changed"
        return _panels_without_components(db) or "ok"
    if editing:
        return _geometry("board_changed", name, work)
    try:
        with base.connect(run_file(name), readonly=True) as db:
            return work(db)
    except (LookupError, ValueError, sqlite3.Error) as error:
        return refused("board_changed", error)


# Points seen on the board: a row moved on the live picture of the components page lies where the
# operator saw its place through the camera, inside or outside its list's regions (a part added
# beside the design). Each is a [PCB] row "Seen", Value its panel, X and Y the point, Type the
# designator of the row seen there; the correction moves a panel's points with its components, a
# generation that makes every component anew drops them. A point within half the margin of one kept
# for the same row is held by that one's region and is not kept again, so that the arrows' small
# steps add no rows. A point goes with its row: it bounds the board only while that row (its panel
# and designator) lies within its square; typed elsewhere or deleted, the row takes it along, and a
# row typed in where a deleted one was seen is not bounded by it. A point kept before points named
# their rows (Type NULL) is held by any row within its square, as it was then.
SEEN_ROW = "Seen"


def seen(name, panel, x, y, designator):
    """Records that the row `designator` of `panel` was moved to (x, y) on the live picture. "ok" or
    an error text."""
    def work(db):
        point = (_finite(x, "X"), _finite(y, "Y"))
        number = panel_number(panel)
        row = "" if designator is None else str(designator)
        for kept in db.execute("SELECT [X], [Y] FROM [PCB] WHERE [Name] = ? AND %s = ? AND [Type] = ?"
                               % (PANEL_NUMBER % "[Value]"), (SEEN_ROW, number, row)):
            near = math.hypot(base.to_float(kept["X"], math.inf) - point[0],
                              base.to_float(kept["Y"], math.inf) - point[1])
            if near <= BOARD_MARGIN / 2.0:
                return "ok"
        db.execute("INSERT INTO [PCB] ([Name], [Value], [X], [Y], [Type]) VALUES (?, ?, ?, ?, ?)",
                   (SEEN_ROW, str(number), _kept(point[0]), _kept(point[1]), row))
        return "ok"
    return _geometry("seen", name, work)


def _seen_points(db):
    """Each point seen: (x, y, its panel, the designator of its row or None)."""
    return [(_finite(r["X"], "seen X"), _finite(r["Y"], "seen Y"), panel_number(r["Value"]), r["Type"])
            for r in db.execute("SELECT [X], [Y], [Value], [Type] FROM [PCB] WHERE [Name] = ? ORDER BY rowid",
                                (SEEN_ROW,))]


# The board as far as the job knows it, for the run's check that a part is set down on its board:
# regions, each a list of strips [x, y, dx, dy, low, high]; a point lies in a strip when
# low <= (p - (x, y)) . (dx, dy) <= high (an open side infinite), and on the board when it lies in
# every strip of one region. A region is where a generated list lies on one panel, or a small square
# about a point seen on the board, within the taught corners; margin included. The corners bound
# the board along its bottom edge, and on the side of it where the points taught on the board lie
# beyond the margin (never the list's rows, which may be wrong). A job with no generated list is
# bounded by its taught corners, or when they were never taught by the squares of the points seen
# on the board alone; with neither, no region (the run refuses to place a row bounded by nothing).
BOARD_MARGIN = 3.0
_MARKS = {"Pcb": "PcbFiducial", "Panel": "PanelFiducial"}


def _strip(origin, direction, low=-math.inf, high=math.inf):
    widen = BOARD_MARGIN * math.hypot(*direction)
    return [origin[0], origin[1], direction[0], direction[1], low - widen, high + widen]


def _along(point, origin, direction):
    return (point[0] - origin[0]) * direction[0] + (point[1] - origin[1]) * direction[1]


def _untaught(point):
    return not all(math.isfinite(v) for v in point) or point == (0.0, 0.0)


def _taught_points(db, panels):
    """Points taught on the board: the marks of the job's mark type, the first components of the
    corner panels the grid uses and the panels' origins; one left at 0, 0 was never taught."""
    kind = db.execute("SELECT [Value] FROM [PCB] WHERE [Name] = 'FiducialType' LIMIT 1").fetchone()
    marks = _MARKS.get(str(kind["Value"]) if kind else "", "")
    corners = _used_corners(*_panel_grid(db))
    rows = db.execute("SELECT [X], [Y] FROM [PCB] WHERE ([Name] = 'PanelOffset' AND [Value] IN (%s)) OR [Name] = ?"
                      % ", ".join("?" * len(corners)), corners + (marks,)).fetchall()
    points = [(base.to_float(r["X"], math.nan), base.to_float(r["Y"], math.nan)) for r in rows]
    return [p for p in points + [p["origin"] for p in panels] if not _untaught(p)]


def _board_side(points, left, normal):
    """1 when the board lies on the side of its bottom edge that `normal` points to, -1 on the
    other, 0 when no point tells. Only a point beyond the margin tells: one nearer the edge line may
    lie on either side of it (a first component on the edge, a mark or a corner taught a few tenths
    off), so it leaves the side open. Points beyond the margin on both sides leave the board
    unreadable (ValueError)."""
    distances = [_along(p, left, normal) for p in points]
    above, below = any(d > BOARD_MARGIN for d in distances), any(d < -BOARD_MARGIN for d in distances)
    if above and below:
        raise ValueError("points taught on the board lie %s mm on one side of its bottom edge and %s mm on the "
                         "other" % (base.number(max(distances)), base.number(-min(distances))))
    return 1 if above else (-1 if below else 0)


def _corner_strips(db, panels):
    """Between the two taught corners along the bottom edge, and on the board's side of it."""
    left, right = _pcb_point(db, "Origin"), _pcb_point(db, "Orthogonality")
    length = math.hypot(right[0] - left[0], right[1] - left[1])
    if length < _EPS or not any(left + right):
        return []
    edge = ((right[0] - left[0]) / length, (right[1] - left[1]) / length)
    strips = [_strip(left, edge, 0.0, length)]
    normal = (-edge[1], edge[0])
    side = _board_side(_taught_points(db, panels), left, normal)
    if side:
        strips.append(_strip(left, normal, low=0.0) if side > 0 else _strip(left, normal, high=0.0))
    return strips


def _region_strips(region):
    x, y, turn, x0, y0, x1, y1 = region[2:]
    return [_strip((x, y), _turn(1.0, 0.0, turn), x0, x1), _strip((x, y), _turn(0.0, 1.0, turn), y0, y1)]


def _seen_strips(point):
    return [_strip(point, (1.0, 0.0), 0.0, 0.0), _strip(point, (0.0, 1.0), 0.0, 0.0)]


def _held_seen_points(db):
    """The points seen on the board that their rows still hold (see SEEN_ROW), as (x, y): only the
    rows of the points' designators are read, all rows only for points kept before they named theirs."""
    points = _seen_points(db)
    if not points:
        return []
    rows = {}
    for row in db.execute("SELECT IFNULL([Designator], ''), %s, [X], [Y] FROM [Component]"
                          " WHERE IFNULL([Designator], '') IN (SELECT [Type] FROM [PCB] WHERE [Name] = ?)"
                          % (PANEL_NUMBER % "[Panel]"), (SEEN_ROW,)):
        x, y = base.stored_number(row[2]), base.stored_number(row[3])
        if x is not None and y is not None:
            rows.setdefault((str(row[0]), row[1]), []).append((x, y))
    held, near = [], None
    for x, y, panel, designator in points:
        if designator is None:
            near = near or _rows_near(db)
            found = near((x, y))
        else:
            found = _within((x, y), rows.get((str(designator), panel), ()))
        if found:
            held.append((x, y))
    return held


def _within(point, places):
    """Whether one of `places` ((x, y) numbers) lies within the square of `point`."""
    return any(abs(x - point[0]) <= BOARD_MARGIN and abs(y - point[1]) <= BOARD_MARGIN for x, y in places)


def _rows_near(db):
    """Whether any row lies within the square of a point, as a function of the point. The rows are
    sorted into squares of the margin's size, so that each point looks at the rows of the nine
    squares about it only."""
    cells = {}
    for row in db.execute("SELECT [X], [Y] FROM [Component]"):
        x, y = base.stored_number(row["X"]), base.stored_number(row["Y"])
        if x is not None and y is not None:
            cells.setdefault((math.floor(x / BOARD_MARGIN), math.floor(y / BOARD_MARGIN)), []).append((x, y))

    def held(point):
        cx, cy = math.floor(point[0] / BOARD_MARGIN), math.floor(point[1] / BOARD_MARGIN)
        return _within(point, (p for i in (-1, 0, 1) for j in (-1, 0, 1) for p in cells.get((cx + i, cy + j), ())))
    return held


def board_outline(name, corners_only=False):
    """The regions of the job `name` (the job file of the run), or an error text. With
    `corners_only`, the taught corners' strips alone as one region ([] when the corners were never
    taught): where a row beside every region still lies between the corners, on the board's side;
    its first strip runs along the bottom edge from the left-bottom corner, its second (when the
    board's side is known) bounds that side, so the run tells which side a row lies off."""
    def work(db, panels):
        corners = _corner_strips(db, panels)
        if corners_only:
            return [corners] if corners else []
        regions = _regions(db, panels)
        seen = [corners + _seen_strips(p) for p in _held_seen_points(db)]
        if not regions:
            # The corners hold every point seen between them.
            return [corners] if corners else seen
        return [corners + _region_strips(r) for r in regions] + seen
    return _on_run_file("board_outline", name, work)


def board_bounded(name):
    """Whether the board of the job `name` (the job file of the run) is bounded by more than the
    points seen on it: by its taught corners or by a generated list's regions (True), or by nothing
    else (False: a job made by hand whose corners were never taught, where a row off every seen
    point is bounded by nothing); an error text when the job cannot be read."""
    return _on_run_file("board_bounded", name,
                        lambda db, panels: bool(_corner_strips(db, panels) or _regions(db, panels)))


def _on_run_file(function, name, work):
    """work(db, panels) on the job file of the run, read only; an error text on any failure."""
    try:
        with base.connect(run_file(name), readonly=True) as db:
            return work(db, _panels(db))
    except (LookupError, ValueError, ArithmeticError, TypeError, sqlite3.Error) as error:
        return refused(function, error)


def generate_comps(name, table, before=()):
    """Appends one `Component` row per panel and row of `table` ("OriginalList" or "ManualList"),
    panels in PanelList order, rows in list order, after the steps `before` (material steps, or a
    list generated first). "ok", an error text (nothing written, nothing of the steps kept; rows
    whose positions are not numbers named), or, when the imported list's first row is not the one
    the panels were taught for, {"taught": that row, "first": the list's first row} (designators,
    with their positions when they are equal)."""
    def work(db, table=table):
        if table not in _LISTS:
            raise ValueError("not a coordinate list: %r" % (table,))
        rows = _list_rows(db, table)
        panels = _panels(db)
        if table == "OriginalList":
            _check_taught(db, rows)
        offsets = _offsets(table, rows, panels)
        angle = _board_angle(db)
        out = []
        for panel, turn in zip(panels, _turns(table, panels, angle)):
            for (row, _, _, rotation), (dx, dy) in zip(rows, offsets):
                tx, ty = _turn(dx, dy, turn)
                out.append((row["Designator"], _kept(panel["origin"][0] + tx), _kept(panel["origin"][1] + ty),
                            _kept_angle(rotation + turn), row["Comment"], row["Footprint"], panel["skip"],
                            panel["value"], table, ""))
        db.executemany("INSERT INTO [Component] ([Designator], [X], [Y], [Rotation], [Materiel], [Footprint], "
                       "[Skip], [Panel], [Area], [Status]) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)", out)
        return _placed(table, _extent(offsets), panels, angle)

    def steps(db):
        kept = _materiel_setups(db)
        placed = {}
        for step in before:
            if step in _LISTS:
                placed[step] = work(db, step)
            else:
                _material_step(db, step)
        placed[table] = work(db)
        _restore_setups(db, kept)
        _stamp_generation(db, [r for t in _LISTS for r in placed.get(t, [])])
        return "ok"
    if not isinstance(before, (list, tuple)):
        return refused("generate_comps", "the steps before a generation are a list")
    try:
        return _geometry("generate_comps", name, steps)
    except FirstRowChanged as refusal:
        base.log("generate_comps: %s" % refusal)
        return {"taught": refusal.taught, "first": refusal.first}


def rigid_transform(origins, targets):
    """(angle in degrees, dx, dy) of the rotation about the origin followed by a shift that maps the
    origin points best onto the target points (least squares); a shift alone for one pair."""
    n = len(origins)
    ox, oy = sum(p[0] for p in origins) / n, sum(p[1] for p in origins) / n
    tx, ty = sum(p[0] for p in targets) / n, sum(p[1] for p in targets) / n
    dot = cross = 0.0
    for (ax, ay), (bx, by) in zip(origins, targets):
        ax, ay, bx, by = ax - ox, ay - oy, bx - tx, by - ty
        dot += ax * bx + ay * by
        cross += ax * by - ay * bx
    angle = math.degrees(math.atan2(cross, dot)) if n > 1 and math.hypot(dot, cross) > _EPS else 0.0
    rx, ry = _turn(ox, oy, angle)
    return angle, tx - rx, ty - ry


def _map_point(value):
    if isinstance(value, dict):
        value = (value.get("x"), value.get("y"))
    return base._point(value)


def _mover(angle, dx, dy):
    def moved(x, y):
        x, y = _turn(_finite(x, "X"), _finite(y, "Y"), angle)
        return x + dx, y + dy
    return moved


def _movable_regions(db):
    """The regions a correction moves with their panels: as the generation kept them, or for a job
    generated before they were kept, as Run computes them from its lists, recorded now with the board
    they were computed on (so that they move with the components from now on); None for a job
    without a generated list, or whose regions cannot be told (the run asks to generate again)."""
    try:
        regions = _regions(db, _panels(db))
    except ValueError as error:
        base.log("correction: the board's regions stay: %s" % error)
        return None
    if db.execute("SELECT 1 FROM [PCB] WHERE [Name] = ?", (GENERATED_ROW,)).fetchone() is None:
        if not regions:
            return None
        db.execute("INSERT INTO [PCB] ([Name], [Value]) VALUES (?, ?)", (GENERATED_ROW, _board_stamp(db)))
    return regions


# The taught pairs of a panel say where its components are only when one rigid move takes every
# entry where it was taught: within this (mm), the anchoring's own limit for a mark off its fit. An
# entry farther off was taught on another part (or the part beside it clicked): the panel moved by a
# fit through it would put every part beside its pad.
CORRECTION_LIMIT = base.AFFINE_RESIDUAL_LIMIT


class Misfit(Exception):
    """Taught entries that no rigid move of their panel fits; `entries` holds (key, panel, mm off the
    move that fits the panel's entries best) of each, for the operator."""

    def __init__(self, text, entries):
        super().__init__(text)
        self.entries = entries


def _panel_moves(db, pairs):
    """Each panel's rigid move (angle, dx, dy) from its entries (key, origin, target); Misfit naming
    the entries of every panel that no rigid move fits."""
    moves, misfits, told = {}, [], []
    for panel, entries in pairs.items():
        move = rigid_transform([e[1] for e in entries], [e[2] for e in entries])
        moved = _mover(*move)
        for key, origin, target in entries:
            x, y = moved(*origin)
            off = round(math.hypot(x - target[0], y - target[1]), 3)
            if off > CORRECTION_LIMIT:
                misfits.append((key, panel, off))
                told.append("entry %s %s of panel %s taught at (%s, %s), %s mm off the panel's move"
                            % (key, _entry_label(db, panel, origin), panel, base.number(target[0]),
                               base.number(target[1]), base.number(off)))
        moves[panel] = move
    if misfits:
        raise Misfit("the entries do not fit one rigid move of their panel within %s mm, nothing is "
                     "corrected: %s" % (base.number(CORRECTION_LIMIT), "; ".join(told)), misfits)
    return moves


def _entry_label(db, panel, origin):
    """The designator of the panel's component at `origin` and the point, for the log."""
    row = db.execute("SELECT [Designator] FROM [Component] WHERE %s = ? AND abs([X] - ?) <= ? AND "
                     "abs([Y] - ?) <= ? ORDER BY rowid LIMIT 1" % (PANEL_NUMBER % "[Panel]"),
                     (panel_number(panel), origin[0], _POSITION_EPS, origin[1], _POSITION_EPS)).fetchone()
    point = "(%s, %s)" % (base.number(origin[0]), base.number(origin[1]))
    return point if row is None else "%s %s" % (row["Designator"], point)


def correction(name, origins, targets, panels):
    """Moves each named panel's components by the rigid transform that takes the origin points of
    its entries onto their new points, and the panel's regions and points seen on the board with
    them. The maps are keyed by the entries' numbers as texts ("0", "1", ...); the panel map gives
    each entry's panel. "ok" or an error text (nothing written); when a panel's entries fit no rigid
    move (see CORRECTION_LIMIT), nothing written either and the operator's answer
    {"limit": mm, "misfits": [{"entry": key, "panel": panel, "off": mm}, ...]}: which entries lie how
    far off the move that fits their panel's entries best."""
    def work(db):
        if not panels:
            raise ValueError("no entries to correct by")
        pairs = {}
        for key, panel in panels.items():
            entry = (key, _map_point(origins[key]), _map_point(targets[key]))
            pairs.setdefault(str(panel_number(panel)), []).append(entry)
        moves = _panel_moves(db, pairs)
        regions = _movable_regions(db)
        for panel, (angle, dx, dy) in moves.items():
            moved = _mover(angle, dx, dy)
            number = panel_number(panel)
            for row in db.execute("SELECT rowid, [X], [Y], [Rotation] FROM [Component] WHERE %s = ?"
                                  % (PANEL_NUMBER % "[Panel]"), (number,)).fetchall():
                x, y = moved(row["X"], row["Y"])
                rotation = _finite(row["Rotation"] if row["Rotation"] not in (None, "") else 0, "Rotation")
                db.execute("UPDATE [Component] SET [X] = ?, [Y] = ?, [Rotation] = ? WHERE rowid = ?",
                           (_kept(x), _kept(y), _kept_angle(rotation + angle), row["rowid"]))
            for row in db.execute("SELECT rowid, [X], [Y] FROM [PCB] WHERE [Name] = ? AND %s = ?"
                                  % (PANEL_NUMBER % "[Value]"), (SEEN_ROW, number)).fetchall():
                db.execute("UPDATE [PCB] SET [X] = ?, [Y] = ? WHERE rowid = ?",
                           tuple(_kept(v) for v in moved(row["X"], row["Y"])) + (row["rowid"],))
            for region in regions or []:
                if panel_number(region[1]) == number:
                    region[2:5] = list(moved(region[2], region[3])) + [fold_angle(region[4] + angle)]
        if regions is not None:
            _keep_regions(db, regions)
        return "ok"
    if not isinstance(origins, dict) or not isinstance(targets, dict) or not isinstance(panels, dict):
        return refused("correction", "the three maps are needed")
    try:
        return _geometry("correction", name, work)
    except Misfit as refusal:
        base.log("correction: %s" % refusal)
        return {"limit": CORRECTION_LIMIT,
                "misfits": [{"entry": key, "panel": panel, "off": off} for key, panel, off in refusal.entries]}
