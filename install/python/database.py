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
