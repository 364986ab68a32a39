#!/usr/bin/python3
"""Makes the small job "demo.pcb" in the work directory for the try-out window (scripts/run --demo-job):
an imported coordinate list, a taught board with two marks, the generated components and their
materials with the library's values, each on the stack of the simulator that holds its part, saved as
the job pages save it. Everything goes through the installed modules of DAVADI_APP_DIR, in the order
the job pages call them, so the job is what an operator would have made. An earlier demo.pcb is
replaced; no other file is touched."""
import os
import sys
import tempfile

NAME = "demo.pcb"
# Values and footprints the seeded library knows, so the materials take its values, and parts the
# simulator stocks.
COORDINATES = """Ref,Val,Package,PosX,PosY,Rot,Side
R1,10K,R0603,10.0,8.0,0,top
R2,10K,R0603,10.0,16.0,0,top
R3,1K,R0402,18.0,8.0,90,top
R4,1K,R0402,26.0,8.0,0,top
R5,10K,R0603,26.0,16.0,180,top
Q1,BC847,SOT23,36.0,12.0,0,top
U1,NE555,SOIC8,50.0,12.0,90,top
"""
# The stack of each material: the one the simulator fills with its part at its start (0603 chips on
# LeftStack01, 03 and 05, 0402 on LeftStack02 and 04; SOT23 in VibrationFeeder01, SOIC8 on Tray02).
# The library places some elsewhere, on stacks the simulator fills with other parts.
STACKS = {("10K", "R0603"): "LeftStack01", ("1K", "R0402"): "LeftStack02",
          ("BC847", "SOT23"): "VibrationFeeder01", ("NE555", "SOIC8"): "Tray02"}
ORIGIN = (60.0, 80.0)
RIGHT_BOTTOM = (130.0, 80.0)
MARKS = ((62.0, 82.0), (128.0, 102.0))
# Where the first row (R1) was taught: the one board's panel origin.
FIRST = (70.0, 88.0)


class Refused(Exception):
    pass


def expect(step, answer, wanted="ok"):
    if answer != wanted:
        raise Refused("%s: %s" % (step, answer))
    return answer


def set_board(file, database):
    with file.edit_db(NAME) as db:
        for row, value, (x, y) in (("Origin", None, ORIGIN), ("Orthogonality", None, RIGHT_BOTTOM),
                                   ("PanelOffset", "LeftBottom", FIRST)):
            db.execute("UPDATE [PCB] SET [X] = ?, [Y] = ? WHERE [Name] = ? AND [Value] IS COALESCE(?, [Value])",
                       (x, y, row, value))
    angle = database.update_pcb_theta(NAME)
    if not isinstance(angle, float):
        raise Refused("update_pcb_theta: %s" % angle)
    with file.edit_db(NAME) as db:
        db.execute("UPDATE [PCB] SET [Value] = ? WHERE [Name] = 'Orthogonality'", (round(angle, 6),))
        template = db.execute("SELECT [Value] FROM [PCB] WHERE [Name] = 'FiducialTemp'").fetchone()[0]
        db.executemany("INSERT INTO [FiducialList] ([Name], [Value], [Index], [X], [Y], [Type]) "
                       "VALUES ('PcbFiducial', '1', ?, ?, ?, ?)",
                       [(i, x, y, template) for i, (x, y) in enumerate(MARKS, start=1)])
    expect("update_panel_unit", database.update_panel_unit(NAME))
    expect("update_panel_list", database.update_panel_list(NAME))


def put_on_stacks(file):
    """Each material on its stack, as the materials page's stack chooser writes it."""
    with file.edit_db(NAME) as db:
        materials = [tuple(r) for r in db.execute("SELECT [Name], [Footprint] FROM [Materiel]")]
        if sorted(materials) != sorted(STACKS):
            raise Refused("materials %s, not those of the stacks %s" % (materials, sorted(STACKS)))
        db.executemany("UPDATE [Materiel] SET [Stack] = ? WHERE [Name] = ? AND [Footprint] = ?",
                       [(stack, name, footprint) for (name, footprint), stack in STACKS.items()])


def make(file, database):
    if os.path.lexists(file.job_file(NAME)):
        expect("remove", file.file_opt("remove", NAME))
    expect("new", file.file_opt("new", NAME))
    file.edit_backup("backup", NAME)
    with tempfile.TemporaryDirectory() as folder:
        csv = os.path.join(folder, "demo-pos.csv")
        with open(csv, "w", encoding="utf-8") as out:
            out.write(COORDINATES)
        expect("import_csv", database.import_csv(NAME, csv))
    set_board(file, database)
    expect("generate_comps",
           database.generate_comps(NAME, "OriginalList", ["GenerateMaterialsFromOriginalList.sql"]))
    with file.edit_db(NAME) as db:
        db.execute("UPDATE [PCB] SET [Value] = 1 WHERE [Name] = 'MakeupPanelHistory'")
    expect("sync_materiel", database.sync_materiel(NAME, "from"))
    put_on_stacks(file)
    expect("save", file.edit_backup("save"))


def main():
    app = os.environ.get("DAVADI_APP_DIR")
    if not app or not os.environ.get("DAVADI_WORK_DIR"):
        print("demojob: DAVADI_APP_DIR and DAVADI_WORK_DIR name the install and work directories",
              file=sys.stderr)
        return 2
    sys.dont_write_bytecode = True
    sys.path.insert(0, os.path.join(app, "python"))
    import database
    import file
    try:
        make(file, database)
    except Refused as error:
        print("demojob: %s not made: %s" % (NAME, error), file=sys.stderr)
        return 1
    print("demojob: made %s%s" % (os.environ["DAVADI_WORK_DIR"], NAME))
    return 0


if __name__ == "__main__":
    sys.exit(main())
