#!/usr/bin/env python3
"""The cost of generating the component list ("生成坐标", database.generate_comps) against the size
of the imported list.

Generates an imported list of N rows (positions and angles as texts, as the coordinate import
writes them) onto a board of one panel and onto one of 4 panels, in the working copy of a job being
edited, and prints the wall and the process CPU time of the generation alone (CPU leaves out the
wait for the disk's sync). Each measurement runs in a fresh interpreter on a fresh job.

Run by hand, not in CI:
    python3 bench/bench_board.py                          # this tree, 5,000 / 50,000 rows
    python3 bench/bench_board.py --tree ../an-older-checkout --tree . --rounds 5
Several --tree arguments (source trees whose install/python and install/sql/seed/workfile.sql are
used) are measured one after the other in each round, so that figures taken on a busy machine
compare.
"""
import argparse
import itertools
import json
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time


def make_job(tree, path, size, panels):
    with open(os.path.join(tree, "install", "sql", "seed", "workfile.sql"), encoding="utf-8") as seed:
        script = seed.read()
    db = sqlite3.connect(path)
    try:
        db.executescript(script)
        db.execute("UPDATE PCB SET Value = ?, X = ?, Y = 1 WHERE Name = 'PanelDomain'",
                   ("Single" if panels == 1 else "Multiple", panels))
        db.execute("UPDATE PCB SET X = 10, Y = 20 WHERE Name = 'PanelOffset' AND Value = 'LeftBottom'")
        db.execute("UPDATE PCB SET X = ?, Y = 20 WHERE Name = 'PanelOffset' AND Value = 'RightBottom'",
                   (10 + 60 * (panels - 1),))
        db.executemany("INSERT INTO OriginalList (Designator, Comment, Footprint, [Mid X], [Mid Y], Rotation, Layer)"
                       " VALUES (?, '10k', 'R0402', ?, ?, ?, 'T')",
                       [("R%d" % n, "%.3f" % (100 + n % 250 * 0.2), "%.3f" % (100 + n // 250 * 0.2),
                         str(n % 4 * 90)) for n in range(size)])
        db.commit()
    finally:
        db.close()


def measure(tree, size, panels):
    """In this interpreter: the seconds (wall, CPU) one generation of `size` rows onto `panels` panels
    takes."""
    with tempfile.TemporaryDirectory(prefix="bench_board.") as root:
        app, work = root + "/app/", root + "/work/"
        os.makedirs(app + "python")
        os.makedirs(work)
        for name in os.listdir(os.path.join(tree, "install", "python")):
            if name.endswith(".py"):
                shutil.copy(os.path.join(tree, "install", "python", name), app + "python/")
        make_job(tree, work + "bench.pcb", size, panels)
        os.environ["DAVADI_APP_DIR"], os.environ["DAVADI_WORK_DIR"] = app, work
        sys.path.insert(0, app + "python")
        import database
        import file
        file.edit_backup("backup", "bench.pcb")
        for step in (database.update_panel_unit, database.update_panel_list):
            assert step("bench.pcb") == "ok"
        start_wall, start_cpu = time.perf_counter(), time.process_time()
        answer = database.generate_comps("bench.pcb", "OriginalList")
        elapsed = time.perf_counter() - start_wall, time.process_time() - start_cpu
        if answer != "ok":
            raise RuntimeError("generation answered %r" % (answer,))
        return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", action="append", help="source tree (default: this one)")
    parser.add_argument("--sizes", default="5000,50000")
    parser.add_argument("--panels", default="1,4")
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--one", nargs=3, help=argparse.SUPPRESS)  # tree size panels: one measurement
    args = parser.parse_args()
    if args.one:
        print(json.dumps(measure(args.one[0], int(args.one[1]), int(args.one[2]))))
        return
    trees = [os.path.abspath(t) for t in (args.tree or [os.path.join(os.path.dirname(__file__), "..")])]
    # the trees one after the other within each round, so that a busy machine weighs on them alike
    cases = list(itertools.product([int(n) for n in args.sizes.split(",")], [int(n) for n in args.panels.split(",")],
                                   trees))
    figures = {case: [] for case in cases}
    for _ in range(args.rounds):
        for size, panels, tree in cases:
            figures[(size, panels, tree)].append(json.loads(subprocess.check_output(
                [sys.executable, __file__, "--one", tree, str(size), str(panels)], text=True)))
    print("%-8s %-7s %-28s %24s %24s" % ("rows", "panels", "tree", "wall ms a generation", "CPU ms a generation"))
    for (size, panels, tree), runs in sorted(figures.items()):
        cells = []
        for column in (0, 1):
            ms = [1000 * r[column] for r in runs]
            cells.append("%8.1f (%.1f-%.1f)" % (statistics.median(ms), min(ms), max(ms)))
        print("%-8d %-7d %-28s %24s %24s" % (size, panels, tree[-28:], cells[0], cells[1]))


if __name__ == "__main__":
    main()
