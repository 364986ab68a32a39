#!/usr/bin/env python3
"""The production run's anchoring over boards drawn at random: where parts go down against where the
survey put the board and against their pads.

Each board is a job of panels with marks, run through the run strategy's verbs (install/python,
database.work_strategy) by a double of the program: each search finds the marks asked where the
board has them (each mark printed off its taught place by up to PRINT mm in X and Y, each find off
by the search's noise as bench_marks measures it on the simulator's marks: a mark printed as its
template is found within a few hundredths, one printed smaller, as a faint print reads, within about
a tenth), each placement goes where the transformation in force puts its row. Once the first
panel's parts are down the board may move (turned 0.05-0.5 degrees about a point on it and shifted
0.1-0.3 mm), or a look-alike may appear beside a later panel's mark (0.05-0.2 mm along or across the
line of the panel's marks, found in place of the mark), or nothing happens.

Counted for each shape and print:
  off survey   parts more than 0.05 mm from where the survey's anchoring of their panel, moved with
               the board, puts them (a look can add no error to what the survey saw of a misprint)
  off pad      parts more than 0.05 mm from their pads
  good stopped boards nothing moved beyond the limit on (no mark of a panel with parts to place moved
               more than LIMIT - 0.05 mm) and no look-alike, stopped by a look after the survey
  moved placed boards with a panel whose marks moved more than LIMIT + 0.05 mm that got a part after
               the move
  alike off    boards with a look-alike that placed a part more than 0.05 mm off the survey measure

Run by hand, not in CI (a few minutes with 4 jobs):
    python3 bench/bench_anchoring.py                                 # this tree, 1,000 boards a shape
    python3 bench/bench_anchoring.py --tree ../before --tree . --boards 300 --jobs 6
"""
import argparse
import concurrent.futures
import json
import math
import os
import random
import shutil
import sqlite3
import subprocess
import sys
import tempfile

LIMIT = 0.2       # how far a mark may have moved since the survey for its panel to be followed, mm
MEASURE = 0.05    # a part placed farther than this from where it belongs counts, mm
SIGHT = 10.0      # how far from where the camera first looks it sees a mark, mm

# The find noise of the simulator's marks, as bench_marks measures it (see FIND_SPREAD in
# install/python/anchoring.py): for each kind of print, its share of the marks, the score it matches
# with, and how far from the mark's centre a find lies, in a direction of its own each time (mm,
# between the two figures).
FINDS = {"as its template": {"share": 0.8, "score": (0.994, 0.999), "off": (0.0, 0.0106)},
         "1.1 mm": {"share": 0.1, "score": (0.899, 0.900), "off": (0.010, 0.037)},
         "1.0 mm, faint": {"share": 0.1, "score": (0.794, 0.795), "off": (0.055, 0.089)}}
CRISP = "as its template"

SHAPES = {
    "2x1 two marks": (2, 1, [(2, 2), (48, 38)]),
    "3x2 two marks": (3, 2, [(2, 2), (48, 38)]),
    "1x6 300 mm two marks": (6, 1, [(2, 2), (46, 38)]),
    "2x2 three marks": (2, 2, [(2, 2), (48, 2), (2, 38)]),
    "3x1 one mark": (3, 1, [(2, 2)]),
    "2x2 one mark": (2, 2, [(2, 2)]),
    "1x6 one mark": (6, 1, [(2, 2)]),
}
PITCH = {6: (50.0, 0.0)}  # panels along a 300 mm board; others 63 mm apart each way
PARTS = [(8, 34), (40, 6)]  # at two corners of a panel, where a turn carries farthest

SETTINGS = """
CREATE TABLE SystemOptions (Name TEXT, Value TEXT, Unused1 TEXT, Unused2 TEXT, Unused3 TEXT, Unused4 TEXT);
INSERT INTO SystemOptions VALUES ('Head1Nozzle', 'CN040', '1', '', '', ''), ('Head2Nozzle', 'CN065', '1', '', '', ''),
  ('NozzleBank1', 'Empty', '', '', '', ''), ('NozzleBank2', 'Empty', '', '', '', ''),
  ('NozzleBank3', 'Empty', '', '', '', ''), ('NozzleBank4', 'Empty', '', '', '', ''),
  ('NozzleBank5', 'Empty', '', '', '', '');
"""
LIBRARY = "CREATE TABLE FootprintLib (Name TEXT, NozzleTypes TEXT); INSERT INTO FootprintLib VALUES ('R0402', 'CN040;');"
SYSTEM = "CREATE TABLE Options (Name TEXT PRIMARY KEY, Value TEXT); INSERT INTO Options VALUES ('pitch2back', '0');"


def make_db(path, script):
    db = sqlite3.connect(path)
    try:
        db.executescript(script)
        db.commit()
    finally:
        db.close()


def panels_of(shape):
    cols, rows, marks = SHAPES[shape]
    px, py = PITCH.get(cols, (63.0, 63.0))
    return [(1 + r * cols + c, 10 + c * px, 10 + r * py) for r in range(rows) for c in range(cols)], marks


def make_job(tree, path, shape):
    with open(os.path.join(tree, "install", "sql", "seed", "workfile.sql"), encoding="utf-8") as seed:
        script = seed.read()
    panels, marks = panels_of(shape)
    db = sqlite3.connect(path)
    try:
        db.executescript(script)
        db.execute("UPDATE PCB SET Value = 'Panel' WHERE Name = 'FiducialType'")
        db.execute("INSERT INTO Materiel (Name, Footprint, Stack, PickRetry, Skip) VALUES"
                   " ('10K', 'R0402', 'LeftStack1', 3, 'False')")
        for n, x, y in panels:
            db.execute("INSERT INTO PCB (Name, Value, [Index], X, Y, Type, Skip) VALUES ('PanelUnit', ?, 0, ?, ?,"
                       " '0', 'False')", (n, x, y))
            for i, (u, v) in enumerate(marks, 1):
                db.execute("INSERT INTO PCB (Name, Value, [Index], X, Y, Type, Skip) VALUES ('PanelFiducial', ?, ?,"
                           " ?, ?, 'T', '')", (n, i, x + u, y + v))
            for i, (u, v) in enumerate(PARTS, 1):
                db.execute("INSERT INTO Component (Designator, Materiel, Footprint, Skip, Panel, X, Y, Rotation)"
                           " VALUES (?, '10K', 'R0402', 'False', ?, ?, ?, 0)", ("R%d_%d" % (n, i), str(n), x + u, y + v))
        db.commit()
    finally:
        db.close()


def pose(turn, shift, about=(0.0, 0.0)):
    r = math.radians(turn)
    c, s = math.cos(r), math.sin(r)

    def at(p):
        x, y = p[0] - about[0], p[1] - about[1]
        return [about[0] + c * x - s * y + shift[0], about[1] + s * x + c * y + shift[1]]
    return at


def similarity(src, dst):
    """The least-squares similarity of the pairs, as a function (a shift over one point)."""
    n = float(len(src))
    sx, sy = sum(p[0] for p in src) / n, sum(p[1] for p in src) / n
    dx, dy = sum(p[0] for p in dst) / n, sum(p[1] for p in dst) / n
    spread = cos = sin = 0.0
    for (x, y), (u, v) in zip(src, dst):
        x, y, u, v = x - sx, y - sy, u - dx, v - dy
        spread, cos, sin = spread + x * x + y * y, cos + x * u + y * v, sin + x * v - y * u
    a, d = (cos / spread, sin / spread) if spread > 1e-12 else (1.0, 0.0)
    return lambda p: [a * (p[0] - sx) - d * (p[1] - sy) + dx, d * (p[0] - sx) + a * (p[1] - sy) + dy]


def apply(text, p):
    (a, b, c), (d, e, f) = json.loads(text.replace("(", "[").replace(")", "]"))
    return [a * p[0] + b * p[1] + c, d * p[0] + e * p[1] + f]


class Board:
    """One board of `shape` on the double of the program, drawn by `chance`."""

    def __init__(self, strategy, shape, printed, chance):
        self.strategy, self.chance = strategy, chance
        panels, marks = panels_of(shape)
        self.marks = {}  # taught point -> (panel, misprint, kind)
        for n, x, y in panels:
            for u, v in marks:
                kind = chance.choices(list(FINDS), [f["share"] for f in FINDS.values()])[0]
                self.marks[(x + u, y + v)] = (n, (chance.uniform(-printed, printed), chance.uniform(-printed, printed)),
                                              kind)
        self.rows = [(n, [x + u, y + v]) for n, x, y in panels for u, v in PARTS]
        self.pose = pose(chance.uniform(-0.5, 0.5), (chance.uniform(-0.5, 0.5), chance.uniform(-0.5, 0.5)))
        self.before = self.pose
        self.alike = {}  # taught point -> where a look-alike is found in its place
        self.surveyed = {}  # taught point -> found, by the survey (the looks before the first part)
        self.placed, self.down, self.affine, self.scores = [], 0, None, True

    def call(self, *args):
        return self.strategy.work_strategy(*args)

    def find(self, point):
        """Where a search finds the mark taught at `point`, and the score it matches with."""
        panel, (dx, dy), kind = self.marks[tuple(point)]
        if tuple(point) in self.alike:  # a full-size pad: as crisp as a mark printed as its template
            (x, y), kind = self.alike[tuple(point)], CRISP
        else:
            x, y = self.pose([point[0] + dx, point[1] + dy])
        spec = FINDS[kind]
        off, angle = self.chance.uniform(*spec["off"]), self.chance.uniform(0, 2 * math.pi)
        return [x + off * math.cos(angle), y + off * math.sin(angle)], self.chance.uniform(*spec["score"])

    def search(self, answer):
        pts, aims, found, scores = answer["pts"], answer.get("aims"), [], []
        for i, point in enumerate(pts):
            start = aims[i] if aims else (similarity(pts[:len(found)], found)(point) if found else point)
            mark, score = self.find(point)
            away = math.hypot(mark[0] - start[0], mark[1] - start[1])
            if away > SIGHT or (aims and away > answer.get("reach", 0.5)):
                return None, None
            found.append(mark)
            scores.append(score)
        return found, scores

    def anchor(self, answer):
        found, scores = self.search(answer)
        if found is None:
            return "not found"
        if self.down == 0:
            for p, f in zip(answer["pts"], found):
                self.surveyed.setdefault(tuple(p), f)
        try:
            verdict = self.call("affine-panel-ok", found, scores) if self.scores else None
        except ValueError:  # a strategy that takes no scores
            self.scores = False
        if not self.scores:
            verdict = self.call("affine-panel-ok", found)
        if isinstance(verdict, dict) and "refused" in verdict:
            return verdict.get("reason", "refused")
        if isinstance(verdict, dict):
            self.affine = verdict["affine"]
        elif verdict == "":
            # the search's own transformation: none over one mark (a survey under way anchors nothing yet)
            self.affine = _matrix(answer["pts"], found) if len(found) >= 2 else None
        else:
            return "strategy: %r" % (verdict,)
        return None

    def run(self, event):
        self.call("sync", "bench.pcb")
        for _ in range(400):
            answer = self.call("next-action")
            kind = answer["action"]
            if kind == "abort":
                return "done"
            if kind == "affine-panel":
                stopped = self.anchor(answer)
                if stopped:
                    return stopped
            elif kind == "assemble":
                for key in ("1", "2"):
                    if key not in answer:
                        continue
                    row = answer[key]
                    panel, at = self.rows[row]
                    if self.affine is None:
                        return "placed with no transformation"
                    self.call("set-comp-placing", "", row)
                    self.placed.append((panel, at, apply(self.affine, at), self.pose(at), self.before is not self.pose))
                    self.call("set-comp-done", "", row)
                    self.down += 1
                    if self.down == len(PARTS) and event is not None:  # the first panel's parts are down
                        event(self)
                        event = None
            else:
                raise AssertionError("unexpected %r" % (answer,))
        raise AssertionError("no end")


def _matrix(src, dst):
    f = similarity(src, dst)
    o, ex, ey = f([0, 0]), f([1, 0]), f([0, 1])
    return str([[ex[0] - o[0], ey[0] - o[0], o[0]], [ex[1] - o[1], ey[1] - o[1], o[1]]])


def survey_anchoring(board, panel):
    """Where the survey's anchoring of `panel` puts a board point: its own marks' fit over two or
    more, the fit of every mark found over fewer."""
    own = [(p, f) for p, f in board.surveyed.items() if board.marks[p][0] == panel]
    pairs = own if len({p for p, _ in own}) >= 2 else list(board.surveyed.items())
    return similarity([p for p, _ in pairs], [f for _, f in pairs])


def moved_marks(board, move):
    """For each panel, how far its marks moved: the largest."""
    moved = {}
    for p, (panel, (dx, dy), _) in board.marks.items():
        before = board.before([p[0] + dx, p[1] + dy])
        after = move([p[0] + dx, p[1] + dy])
        moved[panel] = max(moved.get(panel, 0.0), math.hypot(after[0] - before[0], after[1] - before[1]))
    return moved


def one_board(strategy, shape, printed, chance):
    board = Board(strategy, shape, printed, chance)
    draw = chance.random()
    what = "still" if draw < 0.5 else "moved" if draw < 0.85 else "alike"
    if what == "moved":
        turn = chance.uniform(0.05, 0.5) * chance.choice((-1, 1))
        about = board.rows[chance.randrange(len(board.rows))][1]
        angle = chance.uniform(0, 2 * math.pi)
        shift = chance.uniform(0.1, 0.3)
        step = pose(turn, (shift * math.cos(angle), shift * math.sin(angle)), about)
        before = board.pose

        def event(b):
            b.pose = lambda p: step(before(p))
    elif what == "alike":
        later = [p for p, (panel, _, _) in board.marks.items() if panel != 1]
        point = chance.choice(later)
        own = [p for p, (panel, _, _) in board.marks.items() if panel == board.marks[point][0]]
        other = next((p for p in own if p != point), None)
        if other is None:
            along = (1.0, 0.0)
        else:
            length = math.hypot(point[0] - other[0], point[1] - other[1])
            along = ((point[0] - other[0]) / length, (point[1] - other[1]) / length)
        direction = along if chance.random() < 0.5 else (-along[1], along[0])
        mm = chance.uniform(0.05, 0.2) * chance.choice((-1, 1))

        def event(b):
            panel, (dx, dy), _ = b.marks[point]
            x, y = b.pose([point[0] + dx, point[1] + dy])
            b.alike[point] = (x + mm * direction[0], y + mm * direction[1])
    else:
        event = None
    ended = board.run(event)
    moved = moved_marks(board, board.pose)
    offs, off_pad = [], 0
    for panel, at, placed, pad, after in board.placed:
        ideal = survey_anchoring(board, panel)(at)
        if after:
            ideal = board.pose(_inverse(board.before)(ideal))
        offs.append(math.hypot(placed[0] - ideal[0], placed[1] - ideal[1]))
        off_pad += math.hypot(placed[0] - pad[0], placed[1] - pad[1]) > MEASURE
    off_survey = sum(1 for o in offs if o > MEASURE)
    if os.environ.get("BENCH_ANCHORING_TELL") and (off_survey or (ended != "done" and board.down > 0 and what == "still")):
        prints = sorted(set((board.marks[p][0], board.marks[p][2]) for p in board.marks if board.marks[p][2] != CRISP))
        sys.stderr.write("%s %s: %s, ended %s, %d parts off, worst %.3f, prints %s\n" % (
            shape, printed, what, ended, off_survey, max(offs + [0]), prints))
    after_panels = {panel for panel, _, _, _, after in board.placed if after}
    good = what == "still" or (what == "moved" and max(moved.values()) < LIMIT - MEASURE)
    stopped_by_look = ended != "done" and board.down > 0
    return {"boards": 1, "off survey": off_survey, "off pad": off_pad, "parts": len(board.placed),
            "good stopped": int(good and stopped_by_look), "good boards": int(good),
            "moved placed": int(any(moved.get(p, 0) > LIMIT + MEASURE for p in after_panels)),
            "moved beyond": int(what == "moved" and max(moved.values()) > LIMIT + MEASURE),
            "alike off": int(what == "alike" and off_survey > 0), "alikes": int(what == "alike"),
            "survey stopped": int(ended != "done" and board.down == 0)}


def _inverse(at):
    """The inverse of a rigid pose function (from where it puts three points)."""
    o, ex, ey = at([0, 0]), at([1, 0]), at([0, 1])
    a, b, c, d = ex[0] - o[0], ey[0] - o[0], ex[1] - o[1], ey[1] - o[1]
    det = a * d - b * c
    return lambda p: [(d * (p[0] - o[0]) - b * (p[1] - o[1])) / det, (-c * (p[0] - o[0]) + a * (p[1] - o[1])) / det]


def worker(tree, shape, printed, boards, seed):
    """In this interpreter: the counts over `boards` boards of `shape` printed `printed` mm off."""
    root = tempfile.mkdtemp(prefix="bench_anchoring.", dir="/dev/shm" if os.path.isdir("/dev/shm") else None)
    try:
        app, work = root + "/app/", root + "/work/"
        os.makedirs(app + "python")
        os.makedirs(work)
        for name in os.listdir(os.path.join(tree, "install", "python")):
            if name.endswith(".py"):
                shutil.copy(os.path.join(tree, "install", "python", name), app + "python/")
        make_db(app + "setting.db", SETTINGS)
        make_db(app + "library.db", LIBRARY)
        make_db(app + "system.db", SYSTEM)
        with open(os.path.join(tree, "install", "sql", "seed", "log.sql"), encoding="utf-8") as log:
            make_db(app + "log.db", log.read())
        os.environ["DAVADI_APP_DIR"], os.environ["DAVADI_WORK_DIR"] = app, work
        sys.path.insert(0, app + "python")
        import database
        # The figures are where parts go, not how long the run takes: the job file need not be synced.
        database._JOB_PRAGMAS = (("journal_mode", "PERSIST"), ("synchronous", "OFF"))
        chance = random.Random(seed)
        totals = {}
        for _ in range(boards):
            make_job(tree, work + "bench.pcb", shape)
            counts = one_board(database, shape, printed, chance)
            for key, value in counts.items():
                totals[key] = totals.get(key, 0) + value
            os.remove(work + "bench.pcb")
        return totals
    finally:
        shutil.rmtree(root, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tree", action="append", help="source tree (default: this one)")
    parser.add_argument("--boards", type=int, default=1000, help="boards a shape and print")
    parser.add_argument("--prints", default="0.05,0.1")
    parser.add_argument("--shapes", default=",".join(SHAPES))
    parser.add_argument("--jobs", type=int, default=4)
    parser.add_argument("--seed", type=int, default=11)
    parser.add_argument("--one", nargs=5, help=argparse.SUPPRESS)  # tree shape print boards seed
    args = parser.parse_args()
    if args.one:
        tree, shape, printed, boards, seed = args.one
        print(json.dumps(worker(tree, shape, float(printed), int(boards), int(seed))))
        return
    trees = [os.path.abspath(t) for t in (args.tree or [os.path.join(os.path.dirname(__file__), "..")])]
    shapes = args.shapes.split(",")
    cases = [(t, s, p) for t in trees for s in shapes for p in args.prints.split(",")]

    def measure(case):
        tree, shape, printed = case
        # the same boards for every tree: the seed follows the shape and print alone
        seed = args.seed + 1000 * shapes.index(shape) + int(float(printed) * 1000)
        out = subprocess.run([sys.executable, __file__, "--one", tree, shape, printed, str(args.boards), str(seed)],
                             capture_output=True, text=True)
        if out.returncode != 0:
            raise RuntimeError("%s %s %s: %s" % (tree, shape, printed, out.stderr[-2000:]))
        return json.loads(out.stdout.splitlines()[-1])

    with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
        results = dict(zip(cases, pool.map(measure, cases)))
    columns = ["off survey", "off pad", "good stopped", "moved placed", "alike off", "survey stopped"]
    print("%-26s %-6s %-22s %s" % ("shape", "print", "tree", "  ".join("%12s" % c for c in columns)))
    for (tree, shape, printed), r in results.items():
        cells = ["%5d/%-6d" % (r["off survey"], r["parts"]), "%5d/%-6d" % (r["off pad"], r["parts"]),
                 "%5d/%-6d" % (r["good stopped"], r["good boards"]), "%5d/%-6d" % (r["moved placed"], r["moved beyond"]),
                 "%5d/%-6d" % (r["alike off"], r["alikes"]), "%5d/%-6d" % (r["survey stopped"], r["boards"])]
        print("%-26s %-6s %-22s %s" % (shape, printed, tree[-22:], "  ".join("%12s" % c for c in cells)))


if __name__ == "__main__":
    main()
