#!/usr/bin/env python3
"""The run strategy's own cost per placement against the job's size.

Drives database.work_strategy as the production run does for each placement: one "next-action"
for each pair of heads ("assemble" hands out two rows), then "set-comp-placing" and
"set-comp-done" for each row, on a job of N components (one board without marks, and a job of 20
panels placed panel by panel) whose first half is already placed (at most 100 placements, fewer
on a small job). Prints the wall time and the
process CPU time per placement (CPU leaves out the waits for the disk's syncs). Each size runs in
four cases: both heads fit every row ("both fit"), head 2's nozzle fits none of them ("head 2
fits none": each decision looks for head 2's mate in vain), head 2's nozzle fits only rows of the
placed half ("head 2 fits placed": each decision looks past them in vain), and 1,000 points seen on
the board in the job's [PCB] table ("1000 seen").

Run by hand, not in CI:
    python3 bench/bench_strategy.py                       # this tree, 100 / 5,000 / 50,000
    python3 bench/bench_strategy.py --tree ../an-older-checkout --tree . --rounds 3
    python3 bench/bench_strategy.py --cases "head 2 fits none" --sizes 50000
Several --tree arguments (source trees whose install/python and install/sql/seed/workfile.sql
are used) are measured one after the other in each round, so that figures taken on a busy
machine compare; each measurement runs in a fresh interpreter.
"""
import argparse
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

SETTINGS = """
CREATE TABLE SystemOptions (Name TEXT, Value TEXT, Unused1 TEXT, Unused2 TEXT, Unused3 TEXT, Unused4 TEXT);
INSERT INTO SystemOptions VALUES ('Head1Nozzle', 'CN040', '1', '', '', ''), ('Head2Nozzle', '%s', '1', '', '', ''),
  ('NozzleBank1', 'Empty', '', '', '', ''), ('NozzleBank2', 'Empty', '', '', '', ''),
  ('NozzleBank3', 'Empty', '', '', '', ''), ('NozzleBank4', 'Empty', '', '', '', ''),
  ('NozzleBank5', 'Empty', '', '', '', '');
"""
FOOTPRINTS = 200  # a library of some size (its names indexed, as the installed one)
PANELS = 20
# Head 2's nozzle (the job's rows all take CN040, the library's other footprints CN065), the points
# seen on the board, and whether the placed half's rows take CN065 instead, by case.
CASES = {"both fit": ("CN040", 0, False), "head 2 fits none": ("CN065", 0, False),
         "head 2 fits placed": ("CN065", 0, True), "1000 seen": ("CN040", 1000, False)}


def make_db(path, script, rows=()):
    db = sqlite3.connect(path)
    try:
        db.executescript(script)
        for statement, values in rows:
            db.executemany(statement, values)
        db.commit()
    finally:
        db.close()


def make_install(tree, app, work, size, panels, case):
    os.makedirs(app + "python")
    for name in os.listdir(os.path.join(tree, "install", "python")):
        if name.endswith(".py"):
            shutil.copy(os.path.join(tree, "install", "python", name), app + "python/")
    nozzle, seen, placed_odd = CASES[case]
    make_db(app + "setting.db", SETTINGS % nozzle)
    make_db(app + "system.db", "CREATE TABLE Options (Name TEXT PRIMARY KEY, Value TEXT);"
                               "INSERT INTO Options VALUES ('pitch2back', '0');")
    make_db(app + "library.db", "CREATE TABLE FootprintLib (Name TEXT UNIQUE, NozzleTypes TEXT);",
            [("INSERT INTO FootprintLib VALUES (?, ?)",
              [("FP%d" % n, "CN040;" if n % 2 == 0 else "CN065;") for n in range(FOOTPRINTS)])])
    with open(os.path.join(tree, "install", "sql", "seed", "workfile.sql"), encoding="utf-8") as seed:
        script = seed.read()
    script += "UPDATE PCB SET Value = '%s' WHERE Name = 'FiducialType';" % ("Panel" if panels > 1 else "NoMark")
    per_panel = -(-size // panels)
    make_db(work + "bench.pcb", script, [
        ("INSERT INTO Materiel (Name, Footprint, Stack, PickRetry, Skip) VALUES (?, ?, ?, 3, 'False')",
         [("M%d" % n, "FP%d" % (2 * n), "LeftStack%d" % (n + 1)) for n in range(20)]),
        ("INSERT INTO Component (Designator, X, Y, Rotation, Materiel, Footprint, Skip, Panel)"
         " VALUES (?, ?, ?, 0, ?, ?, 'False', ?)",
         [("R%d" % n, n % 100, n // 100, "M%d" % (n % 20),
           "FP%d" % (2 * (n % 20) + (placed_odd and n < size // 2)), str(n // per_panel + 1)) for n in range(size)]),
        ("INSERT INTO PCB (Name, Value, [Index], X, Y, Type, Skip) VALUES ('PanelUnit', ?, 0, 0, 0, '0', 'False')",
         [(p + 1,) for p in range(panels)] if panels > 1 else []),
        ("INSERT INTO PCB (Name, Value, [Index], X, Y, Type, Skip) VALUES ('PanelFiducial', ?, ?, ?, 2, '', '')",
         [(p + 1, i, 10.0 * i) for p in range(panels) for i in (1, 2)] if panels > 1 else []),
        ("INSERT INTO PCB (Name, Value, X, Y) VALUES ('Seen', ?, ?, ?)",
         [(n % panels + 1, n % 100, 200 + n // 100) for n in range(seen)]),
    ])


def measure(tree, size, panels, case, placements):
    """In this interpreter: the seconds (wall, CPU) per placement over `placements` placements."""
    root = tempfile.mkdtemp(prefix="bench_strategy.")
    try:
        app, work = root + "/app/", root + "/work/"
        os.makedirs(work)
        make_install(tree, app, work, size, panels, case)
        os.environ["DAVADI_APP_DIR"], os.environ["DAVADI_WORK_DIR"] = app, work
        sys.path.insert(0, app + "python")
        import database
        strategy = database.work_strategy
        assert strategy("sync", "bench.pcb") == "ok"
        strategy("start-from-comp", "bench.pcb", size // 2)  # the first half placed
        placements = min(placements, (size - size // 2) * 4 // 5)  # within the unplaced half
        done, wall, cpu = 0, 0.0, 0.0
        while done < placements:
            start_wall, start_cpu = time.perf_counter(), time.process_time()
            answer = strategy("next-action")
            if answer["action"] == "affine-panel":
                strategy("affine-panel-ok")
            elif answer["action"] == "assemble":
                for head in ("1", "2"):
                    if head in answer:
                        strategy("set-comp-placing", "", answer[head])
                        strategy("set-comp-done", "", answer[head])
                        done += 1
            else:
                raise RuntimeError("unexpected answer %r" % (answer,))
            wall += time.perf_counter() - start_wall
            cpu += time.process_time() - start_cpu
        return wall / done, cpu / done
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", action="append", help="source tree (default: this one)")
    parser.add_argument("--sizes", default="100,5000,50000")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--placements", type=int, default=100)
    parser.add_argument("--cases", default=",".join(CASES), help="comma-separated, of: " + ", ".join(CASES))
    parser.add_argument("--one", nargs=4, help=argparse.SUPPRESS)  # tree size panels case: one measurement
    args = parser.parse_args()
    if args.one:
        print(json.dumps(measure(args.one[0], int(args.one[1]), int(args.one[2]), args.one[3], args.placements)))
        return
    trees = [os.path.abspath(t) for t in (args.tree or [os.path.join(os.path.dirname(__file__), "..")])]
    sizes = [int(s) for s in args.sizes.split(",")]
    cases = args.cases.split(",")
    unknown = [c for c in cases if c not in CASES]
    if unknown:
        parser.error("unknown cases: %s" % ", ".join(unknown))
    figures = {}
    for _ in range(args.rounds):
        for case in cases:
            for size in sizes:
                for panels in (1, PANELS):
                    for tree in trees:
                        out = subprocess.run([sys.executable, __file__, "--placements", str(args.placements),
                                              "--one", tree, str(size), str(panels), case],
                                             check=True, stdout=subprocess.PIPE, text=True).stdout
                        figures.setdefault((case, size, panels, tree), []).append(json.loads(out))
    print("%-17s %-8s %-7s %-28s %22s %22s" % ("case", "comps", "panels", "tree", "wall ms/placement",
                                                "CPU ms/placement"))
    for (case, size, panels, tree), runs in sorted(figures.items(),
                                                    key=lambda item: (cases.index(item[0][0]),) + item[0][1:3]):
        cells = []
        for column in (0, 1):
            values = [1000 * r[column] for r in runs]
            cells.append("%7.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values)))
        print("%-17s %-8d %-7d %-28s %22s %22s" % (case, size, panels, tree[-28:], cells[0], cells[1]))


if __name__ == "__main__":
    main()
