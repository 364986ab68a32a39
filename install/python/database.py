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
import json
import math

import base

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
    deviation) in library order."""
    radius_v, radius_h = float(radius_v), float(radius_h)
    if max(radius_v, radius_h) < EMPTY_WIDTH:
        return "Empty"
    diameter = (radius_v + radius_h) / 2.0
    best, best_miss = "Error", None
    for name, nominal, deviation in library:
        miss = abs(diameter - base.to_float(nominal, float("nan")))
        if miss <= abs(base.to_float(deviation)) + _EPS and (best_miss is None or miss < best_miss):
            best, best_miss = name, miss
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
    left at 0, 0 is unset and stays so. "ok", or a short error text (nothing changed)."""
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
        updates = []
        for row in rows:
            x, y = _apply(matrix, base.to_float(row["X"]), base.to_float(row["Y"]))
            nx, ny = base.to_float(row["NeedleX"]), base.to_float(row["NeedleY"])
            if nx != 0.0 or ny != 0.0:
                nx, ny = _apply(matrix, nx, ny)
            updates.append(tuple(base.number(v) for v in (x, y, nx, ny)) + (row["Name"],))
        db.executemany("UPDATE [%s] SET [X] = ?, [Y] = ?, [NeedleX] = ?, [NeedleY] = ? WHERE [Name] = ?" % table,
                       updates)
    return "ok"


# ---- The production run's strategy ------------------------------------------------------------------
# The run asks "work_strategy" what to do next. Everything it decides from is kept in the job file
# itself, in RunComp (one row per component of the pass: its rowid and designator when the pass
# began, and its state) and RunJob (a few named values of the pass), so that a re-import of this
# module or a restart of the program continues the pass where it was. Component.Status is not used:
# job generation owns it and duplication copies it.
#
# A component's state in the pass: "" pending, "Done" placed, "Left" left out for this pass.
# Rows are those of the view UnionComponent: 0-based, in rowid order.

RUN_JOB_FILE = ".work_job"
STATE_DONE = "Done"
STATE_LEFT = "Left"
DEFAULT_PICK_RETRY = 3
NOZZLE_BANKS = ["NozzleBank%d" % n for n in range(1, 6)]
NOT_A_NOZZLE = ("", "Error", "Empty")

RUN_STATE_SQL = """
CREATE TABLE IF NOT EXISTS RunComp (
  CompRowid INTEGER PRIMARY KEY, Designator TEXT, State TEXT NOT NULL DEFAULT '',
  Attempts INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS RunJob (Name TEXT NOT NULL PRIMARY KEY, Value TEXT);
"""

# Values of RunJob: the pass in progress ("1"), the current panel, the anchored panel ("" none),
# the rowids handed out by the last "assemble" and not yet confirmed (JSON), the service action
# awaiting its completion verb, and whether the origin was corrected (for the pass, or the key of
# the panel it was corrected for).
_JOB_KEYS = {"Pass": "0", "Panel": "1", "Anchored": "", "LastAssemble": "[]", "Awaiting": "",
             "OriginFixed": ""}


def _job_path(name):
    return base.under(base.work_dir(), name)


def _remember_job(name):
    """The job of the run, kept beside the job files: "next-action" and "set-comp-done" name none."""
    import tempfile
    import os
    folder = base.work_dir()
    fd, tmp = tempfile.mkstemp(dir=folder, prefix=".work_job.")
    with os.fdopen(fd, "w", encoding="utf-8") as out:
        out.write(name)
    os.replace(tmp, folder + RUN_JOB_FILE)


def _run_job():
    with open(base.work_dir() + RUN_JOB_FILE, encoding="utf-8") as source:
        return base.check_name(source.read().strip())


class _Run:
    """One strategy call on one job file: an open connection (one short transaction) with the run
    state tables present and the library attached."""

    def __init__(self, db):
        self.db = db
        library = base.app_dir() + "library.db"
        if not any(row[1] == "library" for row in db.execute("PRAGMA database_list")):
            db.execute("ATTACH DATABASE ? AS library", (base._uri(library, "ro"),))
        db.executescript(RUN_STATE_SQL)
        db.executemany("INSERT OR IGNORE INTO RunJob (Name, Value) VALUES (?, ?)", _JOB_KEYS.items())
        self.settings = _head_settings()
        self.ended_changed = self._end_if_changed()

    # -- named values of the pass --
    def get(self, key):
        row = self.db.execute("SELECT Value FROM RunJob WHERE Name = ?", (key,)).fetchone()
        return row[0] if row and row[0] is not None else _JOB_KEYS[key]

    def put(self, key, value):
        self.db.execute("UPDATE RunJob SET Value = ? WHERE Name = ?", (str(value), key))

    def in_pass(self):
        return self.get("Pass") == "1"

    def last_assemble(self):
        try:
            return [int(v) for v in json.loads(self.get("LastAssemble"))]
        except (ValueError, TypeError):
            return []

    # -- the pass --
    def _end_if_changed(self):
        """A saved edit that changed the component list (also a move, which renumbers rowids)
        ends the pass: its rows no longer name the same components."""
        if not self.in_pass():
            return False
        counts = self.db.execute(
            "SELECT (SELECT count(*) FROM Component), (SELECT count(*) FROM RunComp),"
            " (SELECT count(*) FROM Component c JOIN RunComp r ON r.CompRowid = c.rowid"
            "  AND r.Designator IS c.Designator)").fetchone()
        if counts[0] == counts[1] == counts[2]:
            return False
        self.end_pass()
        return True

    def start_pass(self, done_before=None):
        self.db.execute("DELETE FROM RunComp")
        self.db.execute("INSERT INTO RunComp (CompRowid, Designator, State)"
                        " SELECT rowid, Designator, CASE WHEN ? IS NOT NULL AND rowid < ? THEN ? ELSE '' END"
                        " FROM Component", (done_before, done_before, STATE_DONE))
        for key, value in _JOB_KEYS.items():
            self.put(key, value)
        self.put("Pass", "1")

    def end_pass(self):
        self.put("Pass", "0")
        self.put("LastAssemble", "[]")
        self.put("Awaiting", "")

    def forget_run(self):
        """A new run (each "sync"): nothing of the previous run's actions is outstanding, and the
        board is anchored again."""
        self.put("LastAssemble", "[]")
        self.put("Awaiting", "")
        self.put("Anchored", "")
        if self.get("OriginFixed") not in ("", "pass"):
            self.put("OriginFixed", "")

    # -- components --
    def rowid_of(self, row):
        row = int(row)
        if row < 0:
            raise ValueError("no component row %d" % row)
        found = self.db.execute("SELECT rowid FROM Component ORDER BY rowid LIMIT 1 OFFSET ?", (row,)).fetchone()
        if found is None:
            raise ValueError("no component row %d" % row)
        return found[0]

    def row_of(self, rowid):
        return self.db.execute("SELECT count(*) FROM Component WHERE rowid < ?", (rowid,)).fetchone()[0]

    def set_state(self, rowids, state):
        self.db.executemany("UPDATE RunComp SET State = ?, Attempts = 0 WHERE CompRowid = ?",
                            [(state, r) for r in rowids])

    def fiducial_type(self):
        row = self.db.execute("SELECT Value FROM PCB WHERE Name = 'FiducialType'").fetchone()
        return str(row[0]) if row and row[0] in ("Pcb", "Panel", "NoMark") else "Pcb"

    _PENDING = """
        SELECT c.rowid AS rowid, c.Designator, IFNULL(c.Panel, '') AS Panel, m.Stack AS Stack,
               IFNULL(f.NozzleTypes, '') AS NozzleTypes, m.PickRetry AS PickRetry, r.Attempts AS Attempts
        FROM RunComp r
        JOIN Component c ON c.rowid = r.CompRowid
        LEFT JOIN Materiel m ON m.Name = c.Materiel AND m.Footprint = c.Footprint
        LEFT JOIN library.FootprintLib f ON f.Name = c.Footprint
        WHERE r.State = '' AND IFNULL(c.Skip, '') != 'True' AND IFNULL(m.Skip, '') != 'True'
          AND NOT EXISTS (SELECT 1 FROM PCB p WHERE p.Name = 'PanelUnit' AND p.Value = c.Panel
                          AND p.Skip = 'True')
    """

    def pending(self, where="", values=(), limit=None):
        order = " ORDER BY CAST(c.Panel AS INTEGER), c.rowid" if self.fiducial_type() == "Panel" \
            else " ORDER BY c.rowid"
        sql = self._PENDING + where + order + ("" if limit is None else " LIMIT %d" % int(limit))
        return self.db.execute(sql, values)

    def first_pending(self):
        return self.pending(limit=1).fetchone()


def _head_settings():
    """The heads' nozzles and enables, and the nozzle bank's types, from setting.db."""
    heads, bank = {}, set()
    try:
        with base.app_db("setting.db", readonly=True) as db:
            for row in db.execute("SELECT Name, Value, Unused1 FROM SystemOptions"
                                  " WHERE Name IN ('Head1Nozzle', 'Head2Nozzle')"):
                if base.to_int(row["Unused1"]) and str(row["Value"] or "") not in NOT_A_NOZZLE:
                    heads[1 if row["Name"] == "Head1Nozzle" else 2] = str(row["Value"])
            for row in db.execute("SELECT Value FROM SystemOptions WHERE Name IN (%s)"
                                  % ",".join("?" * len(NOZZLE_BANKS)), NOZZLE_BANKS):
                if str(row["Value"] or "") not in NOT_A_NOZZLE:
                    bank.add(str(row["Value"]))
    except Exception as error:  # noqa: BLE001 - no settings: no nozzle, which the run reports
        base.log("work_strategy: nozzle settings unreadable: %s" % error)
    return heads, bank


def _origin_mode():
    """"pitch2back" of system.db: 0 never, 1 at the start of each pass, 2 before each anchoring."""
    try:
        with base.app_db("system.db", readonly=True) as db:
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
        self.heads, self.bank = run.settings

    # -- "sync" --
    def sync(self):
        run = self.run
        if not run.in_pass():
            run.start_pass()
        run.forget_run()
        unmatched = []
        for comp in run.pending().fetchall():
            types = _types(comp["NozzleTypes"])
            if not any(t in self.heads.values() or t in self.bank for t in types):
                unmatched.append(comp)
        run.set_state([c["rowid"] for c in unmatched], STATE_LEFT)
        return "\n".join(str(c["Designator"]) for c in unmatched) if unmatched else "ok"

    # -- "next-action" --
    def next_action(self):
        run = self.run
        if not run.in_pass():
            return {"action": "abort"}
        failed = self._infer_failures()
        if failed is not None:
            return failed
        comp = run.first_pending()
        if comp is None:
            run.end_pass()
            return {"action": "abort"}
        if not self.heads:
            return {"action": "pause", "tip": "nozzle-not-find"}
        panel = base.to_int(comp["Panel"], 1) or 1
        run.put("Panel", panel)
        service = self._origin_or_anchor(panel)
        if service is not None:
            return service
        return self._assemble(comp, panel)

    def _infer_failures(self):
        """Rows handed out by the last "assemble" that no "set-comp-done" confirmed count as a
        failed attempt; after the material's PickRetry failures the run pauses on that row."""
        run = self.run
        last = run.last_assemble()
        run.put("LastAssemble", "[]")
        if not last:
            return None
        run.db.executemany("UPDATE RunComp SET Attempts = Attempts + 1 WHERE CompRowid = ? AND State = ''",
                           [(r,) for r in last])
        marks = ",".join("?" * len(last))
        for comp in run.pending(" AND c.rowid IN (%s)" % marks, last).fetchall():
            retry = base.to_int(comp["PickRetry"], DEFAULT_PICK_RETRY) or DEFAULT_PICK_RETRY
            if comp["Attempts"] >= retry:
                run.db.execute("UPDATE RunComp SET Attempts = 0 WHERE CompRowid = ?", (comp["rowid"],))
                return {"action": "pause", "tip": "pick-fail", "row": run.row_of(comp["rowid"])}
        return None

    def _origin_or_anchor(self, panel):
        run = self.run
        kind = run.fiducial_type()
        key = "" if kind == "NoMark" else ("pcb" if kind == "Pcb" else str(panel))
        mode = _origin_mode()
        fixed = run.get("OriginFixed")
        if (mode == 1 and fixed != "pass") or (mode == 2 and key and run.get("Anchored") != key and fixed != key):
            run.put("Awaiting", "origin-fix:" + ("pass" if mode == 1 else key))
            return {"action": "origin-fix"}
        if not key or run.get("Anchored") == key:
            return None
        name = "PcbFiducial" if kind == "Pcb" else "PanelFiducial"
        marks = run.db.execute("SELECT X, Y, Type FROM PCB WHERE Name = ? AND (? = 'PcbFiducial' OR Value = ?)"
                               " ORDER BY CAST([Index] AS INTEGER), rowid", (name, name, str(panel))).fetchall()
        if not marks:
            return None
        default = run.db.execute("SELECT Value FROM PCB WHERE Name = 'FiducialTemp'").fetchone()
        default = str(default[0]) if default and default[0] is not None else ""
        run.put("Awaiting", "affine:" + key)
        return {"action": "affine-panel", "id": panel,
                "pts": [[base.to_float(m["X"]), base.to_float(m["Y"])] for m in marks],
                "tmp": [str(m["Type"]) if m["Type"] else default for m in marks]}

    def _assemble(self, comp, panel):
        run = self.run
        fitting = [h for h in (1, 2) if _fits(comp, self.heads.get(h))]
        if not fitting:
            for wanted in _types(comp["NozzleTypes"]):
                if wanted in self.bank:
                    chl = self._free_head(panel)
                    run.put("Awaiting", "nozzle")
                    return {"action": "replace-nozzle", "chl": chl, "type": wanted}
            run.set_state([comp["rowid"]], STATE_LEFT)  # its nozzle went away since "sync"
            return self.next_action()
        answer, given = {"action": "assemble"}, [comp["rowid"]]
        answer[str(fitting[0])] = run.row_of(comp["rowid"])
        other = 3 - fitting[0]
        if other in self.heads:
            for mate in run.pending(" AND c.rowid != ? AND IFNULL(c.Panel, '') = ?", (comp["rowid"], comp["Panel"] or "")):
                if _fits(mate, self.heads[other]):
                    answer[str(other)] = run.row_of(mate["rowid"])
                    given.append(mate["rowid"])
                    break
        run.put("LastAssemble", json.dumps(given))
        return answer

    def _free_head(self, panel):
        """The enabled head whose nozzle the panel's pending components need least."""
        enabled = sorted(self.heads)
        comps = self.run.pending(" AND IFNULL(c.Panel, '') = ?", (str(panel),)).fetchall()
        for head in enabled:
            if not any(_fits(c, self.heads[head]) for c in comps):
                return head
        return enabled[-1] if len(enabled) > 1 else enabled[0]

    # -- completions and operator verbs --
    def completed(self, what):
        run = self.run
        awaiting = run.get("Awaiting")
        run.put("Awaiting", "")
        if what == "origin" and awaiting.startswith("origin-fix:"):
            run.put("OriginFixed", awaiting.split(":", 1)[1])
        elif what == "affine" and awaiting.startswith("affine:"):
            run.put("Anchored", awaiting.split(":", 1)[1])

    def comp_done(self, row):
        rowid = self.run.rowid_of(row)
        self.run.set_state([rowid], STATE_DONE)
        self.run.put("LastAssemble", json.dumps([r for r in self.run.last_assemble() if r != rowid]))

    def skip_stack(self, row):
        rowid = self.run.rowid_of(row)
        stack = self.run.db.execute(
            "SELECT m.Stack FROM Component c JOIN Materiel m ON m.Name = c.Materiel AND m.Footprint = c.Footprint"
            " WHERE c.rowid = ?", (rowid,)).fetchone()
        rows = [rowid]
        if stack is not None and stack[0]:
            rows += [c["rowid"] for c in self.run.pending(" AND m.Stack = ?", (stack[0],)).fetchall()]
        self.run.set_state(rows, STATE_LEFT)

    def status(self):
        run = self.run
        first = run.first_pending()
        count = run.db.execute("SELECT count(*) FROM Component").fetchone()[0]
        return {"currentPanel": base.to_int(run.get("Panel"), 1),
                "currentComp": run.row_of(first["rowid"]) if first else 0,
                "compCount": count}


def _strategy_call(name, action):
    with base.connect(_job_path(name)) as db:
        return action(_Strategy(_Run(db)))


# Each verb: how many arguments it takes and what it does with the strategy and those arguments.
_VERBS = {
    "sync": (1, lambda s: s.sync()),
    "work-status": (1, lambda s: s.status()),
    "is-over": (1, lambda s: "false" if s.run.in_pass() and s.run.first_pending() else "true"),
    "next-action": (0, lambda s: s.next_action()),
    "set-comp-done": (2, None),
    "origin-fix-done": (0, lambda s: s.completed("origin")),
    "affine-panel-ok": (0, lambda s: s.completed("affine")),
    "replace-nozzle-done": (0, lambda s: s.completed("nozzle")),
    "start-from-comp": (2, None),
    "skip-comp": (2, None),
    "skip-stack": (2, None),
    "set-over": (1, lambda s: s.run.end_pass()),
}


def work_strategy(verb, *args):
    """The run strategy: one verb of the production run and its arguments (see _VERBS)."""
    if verb not in _VERBS:
        raise ValueError("unknown strategy verb %r" % (verb,))
    count, action = _VERBS[verb]
    if len(args) != count:
        raise ValueError("%s takes %d arguments, got %d" % (verb, count, len(args)))
    if verb == "sync":
        _remember_job(base.check_name(args[0]))
    name = args[0] if count in (1, 2) and verb != "set-comp-done" else _run_job()
    row = args[1] if count == 2 else None
    if verb == "set-comp-done":
        action = lambda s: s.comp_done(row)  # noqa: E731
    elif verb == "start-from-comp":
        action = lambda s: s.run.start_pass(s.run.rowid_of(row))  # noqa: E731
    elif verb == "skip-comp":
        action = lambda s: s.run.set_state([s.run.rowid_of(row)], STATE_LEFT)  # noqa: E731
    elif verb == "skip-stack":
        action = lambda s: s.skip_stack(row)  # noqa: E731
    answer = _strategy_call(name, action)
    return "" if answer is None else answer


# ---- The run log ---------------------------------------------------------------------------------

LOG_DB = "log.db"


def loginput_opt(log_write, name, kind, value, extend, extra=""):
    """One entry of the run log in log.db, unless the run-log switch is off. [Extend] is the fifth
    argument, or the sixth when the fifth is empty (the head of a "Dump" entry)."""
    if not log_write:
        return "off"
    import time
    with base.app_db(LOG_DB) as db:
        db.execute("INSERT INTO log (Time, Name, Type, Value, Extend, Image) VALUES (?, ?, ?, ?, ?, '')",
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
    with base.app_db(LOG_DB) as db:
        db.execute("INSERT INTO attch (Name, Value, Extend) VALUES ('Completed', ?, '')"
                   " ON CONFLICT (Name) DO UPDATE SET Value = excluded.Value", (day_text,))
    return "ok"
