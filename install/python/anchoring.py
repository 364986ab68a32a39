"""Where a board lies when its parts go down: the anchoring of the production run.

THE RULE. A panel's parts go down only on marks found in this run, after the last part that went
down before them. "This run" is everything since the latest Run, resume or start from a chosen
component (each begins with the strategy's "sync"), or since the machine last stood (the run tells
"run-resumed" whenever it was paused, its cover opened or it was stepped after a pause: the board
may have been touched meanwhile); a part went down when its row was set being placed or placed, or
when the operator said an interrupted one landed. Marks found earlier, in an earlier run or before a
part went down, no longer say where the board lies: it may have been taken out, laid in again or
knocked since. They say only where to look for the marks (the aims) and how the board lay when it
was surveyed (the reference a look again is set against); they never anchor a panel by themselves.
`_anchor` holds the rule: it alone writes "Anchored", and the transformation a panel's parts are
placed by is the one it makes from the marks found now.

WHAT A LOOK MEASURES. The survey (or a search anew) finds the marks and anchors each panel by them:
that is the panel's survey anchoring (`_survey_anchoring`: a panel of two marks or more by its own,
one of fewer by every mark found). A look again at marks found before measures one thing only: how
the board moved since, as the one rigid move that takes each mark's survey find to its find now
(`_move`). A mark printed off its place is off in both finds and cancels; a board that did not move
is placed exactly as the survey placed it, whatever its marks' print. The panel's parts go down by
its survey anchoring moved by that move. Whether the marks' moves agree is judged against the
spread the two searches can have for those marks (`_spread`, read from how well each matched: a
mark printed smaller or blurred is found less sharply); a disagreement is looked at once more before
it stops the run (a mark taken wrong: a look-alike beside it). When the marks looked at show a move,
a mark of another panel found in the survey is looked at too, so that one wrong find cannot pass
for a turn of the board.

The ways a panel comes to be anchored, each ending in `_anchor`:
1. The survey. On a board of two panels or more with parts to place, every such panel has its
   marks found (`_unsurveyed`, in the order the panels are placed) before a part goes down, each
   sought where the marks found so far put it and set against them: the board is one rigid body,
   so a mark taken wrong shows as a panel off the others' fit. When the last one is found, the
   panel placed first is anchored (no move since: its survey anchoring), if those marks were found
   in this run after the last part (else it is looked at again, 2.).
2. A look again. Before the parts of any other panel (and of the first, when its survey find is
   old), its marks are sought where the survey found them and judged (`_judge`). A panel of one
   mark cannot show a turn on its own: its look takes along one mark of another panel
   (`_witnesses`), as does any look once its marks show a move.
3. A search anew: a panel whose marks have no survey find taught as they are now (taught again, or
   joining the pass), and the single board of board marks, are searched and anchored by what the
   search finds. Once a part of the pass went down, the board may have moved since the survey: the
   search takes along marks of other panels found in the survey, which measure that move, and the
   new finds are kept as the survey would have found them (the move taken back out).
4. A panel without marks is anchored by every mark found now: after the survey, or after a look at
   the panel with marks nearest its first part.
Refused marks anchor nothing and stop the run (the program names the panel and why).

What the run keeps of it in the job file's RunJob:
- "Marks": the reference: by panel ("pcb" for the board's marks), [taught x, taught y, found x,
  found y, score] for each mark, as the survey (or a search anew) found it (score: how well it
  matched, null where the search gave none). Kept for the pass while a part of it has gone down
  ("PartsDown"): a resumed run looks again against it. A run that starts before any part of its pass
  went down starts without it (the board may have been laid in anew), and so does a start from a
  chosen component, which starts a new pass.
- "FoundNow": the marks found in this run since the last part went down, by the panel whose search
  found them, in the same form (a look also takes along marks of other panels).
- "PartsDown": "1" once a part of the pass went down; "LastDown": the panel of the last part that
  went down (a companion is taken from it first among marks as near).
- "Looking": what the look under way still needs before it anchors: to be made once more (a
  disagreement), or with more marks of other panels (a move shown).
- "Anchored": the panel anchored for its parts in this run ("" none).
A job file from before "FoundNow" and "PartsDown" counts nothing as found now and, with a part of
its pass placed, its parts as gone down: at most one look more. Its marks without a score are read
as matched least well.
"""
import collections
import json
import math

import base

# How far a mark looked at again may have moved since the survey found it, mm: as far as a mark may
# lie off the board's fit. A board moved farther since the survey is no longer the board it judged.
MOVED_LIMIT = base.AFFINE_RESIDUAL_LIMIT
# How far a find may lie from the mark's centre, mm, by how well the search matched it (its score,
# the best first). The simulator's marks as bench/bench_marks.cpp finds them (200 searches a kind,
# each from an aim up to 0.3 mm off): printed as their 1.2 mm template they score 0.994-0.999 and lie
# within 0.011 mm of their centre, two finds of one within 0.008 mm of each other; printed 1.1 mm,
# 0.899-0.900, within 0.037 mm, two finds within 0.060 mm; printed 1.0 mm, as a faint print reads,
# 0.794-0.795, within 0.089 mm (a ring about the centre: the peak is flat), two finds within 0.159
# mm. Each spread is the largest seen with a margin; two finds of a mark can differ by both spreads.
FIND_SPREAD = ((0.98, 0.012), (0.88, 0.04), (0.75, 0.1), (0.0, 0.15))
# How much the score of one mark can differ between two finds: each kind above scored within 0.005 of
# itself. A mark that matches much better or worse than the survey's find of it is another thing
# (a pad that looks like it): its move says nothing of the board's.
SCORE_DRIFT = 0.03
# A move the marks show is taken once this many marks found sharply (spread within SHARP) show it: two
# say nothing of a third that moved alone (one wrong find could pass for a turn of the board).
SHARP, SHARP_MARKS = 0.04, 3
# A find whose score is not known (a procedure that gives none, a job file from before scores): as
# a sharp one's. Taken blurred, a move within its spread would pass unseen and parts go down off their
# pads; taken sharp, a blurred mark's finds may disagree and stop the run, which says why.
UNKNOWN_SPREAD = FIND_SPREAD[0][1]
# How far a board can lie from where it was taught, at any of its points: its first marks are sought
# where they were taught, so it lies no farther off there than the first look sees (the top camera's
# picture is 21 mm square: 15 mm to its corners), and it is turned no more than a board whose first
# marks are still found (about 10 degrees). An aim the marks found put farther off is not used.
BOARD_SHIFT_LIMIT = 15.0
BOARD_TURN_LIMIT = 10.0
# How far the search takes a mark from its aim when the marks found say how the board is turned:
# their fit carried to a neighbouring panel misses by a tenth or two. (The search's own default.)
AIM_REACH = 0.5
# Marks of other panels this near in distance (mm) count as equally near: the nearest is chosen
# among them by a rule, not by rounding noise (the panel placed last, then the lower number).
NEAR_ALIKE = 0.05

# The run values this module keeps, with their values at the start of a pass.
STATE = {"Anchored": "", "Marks": "", "FoundNow": "", "PartsDown": "", "LastDown": "", "Looking": ""}
# A file whose pass began before "PartsDown" was kept: its parts count as gone down once a row of the
# pass is placed or being placed.
PARTS_DOWN_BEFORE = ("INSERT OR IGNORE INTO RunJob (Name, Value) SELECT 'PartsDown', CASE WHEN EXISTS"
                     " (SELECT 1 FROM RunJob WHERE Name = 'Pass' AND Value = '1') AND EXISTS"
                     " (SELECT 1 FROM RunComp WHERE State IN ('Done', 'Placing')) THEN '1' ELSE '' END")

# The panel a panel mark belongs to: the number its text starts with, as SQLite's CAST reads it
# ("02" is panel 2); a mark whose text is no number of 1 or more belongs to none and is never sought
# (the board page lists it under no panel).
MARK_PANEL = "CAST(Value AS INTEGER)"
_MARK_NAMES = {"Pcb": "PcbFiducial", "Panel": "PanelFiducial"}


class Look(collections.namedtuple("Look", "why key anchors")):
    """A search of the marks of panel `key` ("pcb" for the board's): "survey", "check" (a look again,
    judged against the survey) or "affine" (a search anew); `anchors` the panel it anchors ("" none:
    a survey's, until the survey ends)."""

    def text(self):
        return ":".join(self if self.anchors not in ("", self.key) else self[:2])

    @classmethod
    def parse(cls, text):
        parts = text.split(":")
        if len(parts) not in (2, 3) or parts[0] not in ("survey", "check", "affine"):
            return None
        anchors = parts[2] if len(parts) == 3 else ("" if parts[0] == "survey" else parts[1])
        return cls(parts[0], parts[1], anchors)


def _refusal(text, reason, panel, **what):
    """Marks found that anchor nothing: what the log says (`text`), and for the operator the panel,
    the `reason` ("unpaired", "misfit", "moved", "apart" or "astray") and what it names."""
    return dict(what, refused=text, reason=reason, panel=_number(panel))


def _number(key):
    return 1 if key == "pcb" else int(key)


def _in_order(keys):
    """Panel keys ("1", "2", "10", "pcb") in the order of their numbers."""
    return sorted(keys, key=lambda k: (not k.isdigit(), int(k) if k.isdigit() else 0, k))


def _finite(v):
    return isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v)


def _is_pair(value):
    """A taught point and its mark as found: four finite numbers, and how well it matched (a number
    or null) where known."""
    return (isinstance(value, list) and len(value) in (4, 5) and all(_finite(v) for v in value[:4])
            and (len(value) == 4 or value[4] is None or _finite(value[4])))


def _apart(p, q):
    return math.hypot(p[0] - q[0], p[1] - q[1])


def _points(found):
    """The points a search reported ([] for none), or None when they are no points."""
    try:
        return [] if found is None else [list(base._point(p)) for p in found]
    except (TypeError, ValueError):
        return None


def _scores(scores, count):
    """How well each of `count` finds matched: the search's scores, None each where it gave none."""
    if isinstance(scores, (list, tuple)) and len(scores) == count and all(_finite(s) for s in scores):
        return [float(s) for s in scores]
    return [None] * count


def _spread(score):
    """How far a find that matched with `score` may lie from the mark's centre, mm."""
    if score is None:
        return UNKNOWN_SPREAD
    return next(spread for least, spread in FIND_SPREAD if score >= least)


def _score(pair):
    return pair[4] if len(pair) == 5 else None


def _similar(pairs):
    """The similarity (a, d, c, f: x' = a x - d y + c, y' = d x + a y + f) of the pairs' taught
    points onto their finds; over one taught point their shift."""
    src, dst = [p[:2] for p in pairs], [p[2:4] for p in pairs]
    if len({tuple(p) for p in src}) >= 2:
        return base._similarity(src, dst)
    n = float(len(pairs))
    return 1.0, 0.0, sum(u - x for (x, _), (u, _) in zip(src, dst)) / n, sum(v - y for (_, y), (_, v) in zip(src, dst)) / n


def _fit(pairs):
    """Where the pairs' fit puts a point, as a function, and whether it knows the board's turn."""
    a, d, c, f = _similar(pairs)
    turned = len({tuple(p[:2]) for p in pairs}) >= 2
    return (lambda x, y: [a * x - d * y + c + 0.0, d * x + a * y + f + 0.0]), turned


def _text(a, d, c, f):
    return str([[a + 0.0, -d + 0.0, c + 0.0], [d + 0.0, a + 0.0, f + 0.0]])


def _transformation(matrix):
    text = _text(*matrix)
    return {"affine": text, "affineAngle": base.affine_angle(text)}


class Move(collections.namedtuple("Move", "turn dx dy about")):
    """A rigid move of the board: turned by `turn` radians about the point `about`, then shifted."""

    def __call__(self, p):
        c, s = math.cos(self.turn), math.sin(self.turn)
        x, y = p[0] - self.about[0], p[1] - self.about[1]
        return [self.about[0] + c * x - s * y + self.dx, self.about[1] + s * x + c * y + self.dy]

    def back(self, p):
        c, s = math.cos(self.turn), math.sin(self.turn)
        x, y = p[0] - self.about[0] - self.dx, p[1] - self.about[1] - self.dy
        return [self.about[0] + c * x + s * y, self.about[1] - s * x + c * y]

    def after(self, matrix):
        """The similarity `matrix` (a, d, c, f) followed by this move."""
        a, d, c, f = matrix
        cos, sin = math.cos(self.turn), math.sin(self.turn)
        ox, oy = self((c, f))
        return cos * a - sin * d, sin * a + cos * d, ox, oy


STILL = Move(0.0, 0.0, 0.0, (0.0, 0.0))


def _rigid(moves):
    """The rigid move that best takes each survey find to its find now, each weighed by how sharply
    the two finds place it: `moves` (survey find, find now, spread)."""
    weights = [1.0 / max(e, 1e-6) ** 2 for _, _, e in moves]
    total = sum(weights)
    sx = sum(w * s[0] for w, (s, _, _) in zip(weights, moves)) / total
    sy = sum(w * s[1] for w, (s, _, _) in zip(weights, moves)) / total
    fx = sum(w * f[0] for w, (_, f, _) in zip(weights, moves)) / total
    fy = sum(w * f[1] for w, (_, f, _) in zip(weights, moves)) / total
    cos = sin = 0.0
    for w, (s, f, _) in zip(weights, moves):
        x, y, u, v = s[0] - sx, s[1] - sy, f[0] - fx, f[1] - fy
        cos += w * (x * u + y * v)
        sin += w * (x * v - y * u)
    turn = math.atan2(sin, cos) if len({(s[0], s[1]) for s, _, _ in moves}) >= 2 and (cos or sin) else 0.0
    return Move(turn, fx - sx, fy - sy, (sx, sy))


def _outlier(moves):
    """Of three marks or more whose moves disagree, the one the others' move misses most for how
    sharply they place it (each left out in turn)."""
    def missed(i):
        others = moves[:i] + moves[i + 1:]
        span = max(_apart(a[0], b[0]) for a in others for b in others) or 1.0
        cx, cy = sum(m[0][0] for m in others) / len(others), sum(m[0][1] for m in others) / len(others)
        lever = 1.0 + 2.0 * _apart(moves[i][0], (cx, cy)) / span
        return _apart(_rigid(others)(moves[i][0]), moves[i][1]) / (moves[i][2] + lever * max(m[2] for m in others))
    return max(range(len(moves)), key=missed)


def _distinct(pairs):
    """The pairs, one for each taught point (the first)."""
    seen = {}
    for p in pairs:
        seen.setdefault(tuple(p[:2]), p)
    return list(seen.values())


class Anchoring:
    """The anchoring of one strategy call on the run state `run` (database._Run)."""

    def __init__(self, run):
        self.run = run

    # -- the rule --
    def _anchor(self, key, searched=False):
        """Anchors the panel `key` for its parts by the marks found now (see the module's rule): its
        survey anchoring moved as the marks found now show the board moved since their survey finds;
        marks found now without a survey find (a search anew of a board never surveyed) anchor it by
        their own fit: with one mark of the panel, with the other marks found now (one mark says
        nothing of the board's turn), without marks by every mark found now. `searched`: by the
        search just made, whose marks were not reported (the completion verb without its points),
        with the transformation that search answered. The transformation, "" for the search's own,
        or None when the marks found now do not anchor the panel."""
        if searched:
            self._anchored(key)
            return ""
        found_now = _distinct([p for pairs in self._found_now().values() for p in pairs])
        reference = self._reference()
        kept = {tuple(p[:2]): p for pairs in reference.values() for p in pairs}
        if found_now and all(tuple(p[:2]) in kept for p in found_now):
            survey = self._survey_anchoring(key, reference)
            if survey is None:
                return None
            move = self._move([(kept[tuple(p[:2])], p) for p in found_now])
            self._anchored(key)
            return _transformation(survey if move is STILL else move.after(survey))
        pairs = self._unsurveyed_pairs(key, found_now)
        if not pairs:
            return None
        self._anchored(key)
        return _transformation(_similar(pairs))

    def _anchored(self, key):
        self.run.put("Anchored", key)
        self.run.put("Looking", "")

    def _survey_anchoring(self, key, reference):
        """The panel's survey anchoring (a, d, c, f): by its own marks' survey finds, two or more;
        with fewer, by every mark the survey found (one mark says nothing of the board's turn).
        None when the panel has marks taught now that the survey did not find."""
        own = _distinct(reference.get(key, []))
        taught = self._taught_now(key)
        if taught and len(own) < len({tuple(p) for p in taught}):
            return None
        if len(own) >= 2:
            return _similar(own)
        every = _distinct([p for pairs in reference.values() for p in pairs])
        return _similar(every) if every else None

    def _unsurveyed_pairs(self, key, found_now):
        """The marks found now that anchor `key` by their own fit, where they have no survey find."""
        own = [p for p in self._found_now().get(key, []) if p[:2] in self._taught_now(key)]
        others = [p for p in found_now if p not in own]
        if not self._taught_now(key):
            return found_now
        if len(_distinct(own)) >= 2:
            return _distinct(own)
        pairs = _distinct(own + others)
        if len(pairs) < 2 and self._other_marks(key):
            return []
        return pairs

    def _move(self, finds):
        """How the board moved since the survey, from marks found now: `finds` (survey pair, pair now).
        STILL where no mark moved by more than its two finds' spread: a board that did not move is
        placed as the survey placed it."""
        moves = [(s[2:4], f[2:4], _spread(_score(s)) + _spread(_score(f))) for s, f in finds]
        move = _rigid(moves)
        if all(_apart(move(s), s) <= e for s, _, e in moves):
            return STILL
        return move

    def new_run(self):
        """A run begins ("sync", "run-resumed"): nothing is found in it yet, no panel anchored. Before
        any part of the pass went down the board may have been laid in anew: its reference goes too."""
        self.run.put("Anchored", "")
        self.run.put("FoundNow", "")
        self.run.put("Looking", "")
        if not self.run.get("PartsDown"):
            self.run.put("Marks", "")

    def part_down(self, panel=None):
        """A part (of `panel`, where told) goes down: every mark found before it is old from now on."""
        self.run.put("PartsDown", "1")
        self.run.put("FoundNow", "")
        self.run.put("Looking", "")
        if panel is not None:
            self.run.put("LastDown", str(panel))

    def _found_now(self):
        return {k: [p for p in v if _is_pair(p)] for k, v in self._json("FoundNow", dict).items() if isinstance(v, list)}

    def _found(self, key, pairs):
        found_now = self._found_now()
        found_now[key] = pairs
        self.run.put("FoundNow", json.dumps(found_now, sort_keys=True))

    # -- what a panel needs before its parts --
    def next_look(self, panel, comp):
        """The search the panel `panel` needs before its parts (the row `comp` to place first), or None
        when it is anchored or nothing on the board can anchor it."""
        kind = self.run.fiducial_type()
        if kind == "NoMark":
            return None
        key = "pcb" if kind == "Pcb" else str(panel)
        if self.run.get("Anchored") == key:
            return None
        if kind == "Panel":
            survey = self._unsurveyed()
            if survey is not None:
                return Look("survey", survey, "")
        if self._taught_now(key):
            return Look(self._how(kind, key), key, key)
        near = self._nearest_marked(comp)
        return None if near is None else Look(self._how(kind, near), near, key)

    def _how(self, kind, key):
        """A look again where the panel's marks have a survey find taught as they are now, else a
        search anew (always for the board's marks, which no survey sets against others)."""
        return "check" if kind == "Panel" and self._surveyed(key) and self._reference().get(key) else "affine"

    def _unsurveyed(self):
        """The first panel of the survey whose marks were not found as they are taught now; None when
        every one was, or the board has fewer than two panels to survey."""
        panels = self._survey_panels()
        if len(panels) < 2:
            return None
        # Every panel's marks read first: one taught at no number stops the run before any is sought.
        surveyed = [self._surveyed(str(p)) for p in panels]
        return next((str(p) for p, done in zip(panels, surveyed) if not done), None)

    def _survey_panels(self):
        """The panels with marks and a row to place, in the order they are placed."""
        marked = sorted({int(panel) for panel, _, _, _ in self._panel_marks()})
        placing = self.run.panels_to_place() if len(marked) >= 2 else ()
        return [p for p in marked if p in placing]

    def _surveyed(self, key):
        """Whether the reference holds the panel's marks as they are taught now, every one, or the panel
        as searched with its marks not reported ([])."""
        kept = self._json("Marks", dict).get(key)
        taught = self._taught_now(key)
        if kept == []:
            return True
        kept = self._reference().get(key)
        return bool(taught) and kept is not None and sorted(p[:2] for p in kept) == sorted(taught)

    def _taught_now(self, key):
        kind = self.run.fiducial_type()
        return self.taught(self.marks(kind, key), key) if kind in _MARK_NAMES else []

    def _other_marks(self, key):
        """Whether another panel has marks taught: never on a board of board marks, which reads no panel's."""
        return self.run.fiducial_type() == "Panel" and any(panel != key and x is not None
                                                           for panel, _, x, _ in self._panel_marks())

    def _nearest_marked(self, comp):
        """For a panel without marks: the panel with marks nearest the row `comp` it places first."""
        row = self.run.db.execute("SELECT X, Y FROM Component WHERE rowid = ?", (comp["rowid"],)).fetchone()
        at = (base.stored_number(row[0]), base.stored_number(row[1])) if row else (None, None)
        panels = collections.OrderedDict()
        for panel, _, x, y in self._panel_marks():
            if None not in (x, y):
                panels.setdefault(panel, []).append((x, y))
        if not panels or None in at:
            return next(iter(panels), None)

        def distance(key):
            points = panels[key]
            return _apart(at, (sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points)))
        return min(panels, key=lambda k: (distance(k), int(k)))

    # -- the marks --
    def marks(self, kind, key):
        """The marks of the panel `key` ("pcb" or 1 for the board's), in the order of their index."""
        if _MARK_NAMES.get(kind) == "PcbFiducial":
            return self.run.db.execute("SELECT X, Y, Type FROM PCB WHERE Name = 'PcbFiducial'"
                                       " ORDER BY CAST([Index] AS INTEGER), rowid").fetchall()
        return self.run.db.execute("SELECT X, Y, Type FROM PCB WHERE Name = 'PanelFiducial' AND %s = ?"
                                   " ORDER BY CAST([Index] AS INTEGER), rowid" % MARK_PANEL,
                                   (_number(key),)).fetchall()

    @staticmethod
    def taught(marks, panel):
        """Where the marks were taught. A mark at no number is never sought (Run refuses it): one found
        here has been taught so since, and stops the run."""
        points = [[base.stored_number(m["X"]), base.stored_number(m["Y"])] for m in marks]
        for number, point in enumerate(points, 1):
            if None in point:
                raise ValueError("mark %d of panel %s is taught at no number" % (number, panel))
        return points

    def _panel_marks(self):
        """Every mark of a panel: (panel, its number in the panel's list, x, y), panel by panel; x and
        y None for a mark never taught (base.taught_point), which no look takes along."""
        numbers = collections.Counter()
        for panel, x, y in self.run.db.execute(
                "SELECT %s, X, Y FROM PCB WHERE Name = 'PanelFiducial' AND %s >= 1 ORDER BY 1,"
                " CAST([Index] AS INTEGER), rowid" % (MARK_PANEL, MARK_PANEL)):
            numbers[panel] += 1
            yield (str(panel), numbers[panel]) + (base.taught_point(x, y) or (None, None))

    def _templates(self, marks):
        default = self.run.db.execute("SELECT Value FROM PCB WHERE Name = 'FiducialTemp'").fetchone()
        default = str(default[0]) if default and default[0] is not None else ""
        return [str(m["Type"]) if m["Type"] else default for m in marks]

    def _reference(self):
        """The reference's marks still taught where they were, by panel: [taught x, taught y, found x,
        found y, score] each."""
        kind = self.run.fiducial_type()
        points = ((base.stored_number(x), base.stored_number(y)) for x, y in self.run.db.execute(
            "SELECT X, Y FROM PCB WHERE Name = ?", (_MARK_NAMES.get(kind, "PanelFiducial"),)))
        current = {p for p in points if None not in p}
        kept = {key: [p for p in panel if _is_pair(p) and (p[0], p[1]) in current]
                for key, panel in self._json("Marks", dict).items() if isinstance(panel, list)}
        return {key: panel for key, panel in kept.items() if panel}

    def _json(self, name, kind):
        text = self.run.get(name)
        try:
            value = json.loads(text) if text else kind()
        except ValueError:
            value = kind()
        return value if isinstance(value, kind) else kind()

    def _looking(self, look):
        """What the look `look` still needs ("again": it is made once more; "more": marks of other
        panels it takes along beyond its own need), as a map."""
        looking = self._json("Looking", dict)
        return looking if looking.get("look") == look.text() else {"look": look.text()}

    def _witnesses(self, look, own):
        """The marks of other panels a look takes along, each (panel, its number in the panel's list,
        where it was taught, its reference pair or None): as many as the look needs (`_needed`), the
        nearest to the panel's own marks first (among marks about as near, those of the panel placed
        last, then the lower number); only marks with a survey find, but where none has one, for a
        search anew of a panel of one mark, the nearest of all."""
        needed = self._needed(look, own)
        if not needed:
            return []
        reference = {tuple(p[:2]): p for pairs in self._reference().values() for p in pairs}
        last = self.run.get("LastDown")
        points = [p for _, _, p, _ in own] or [[0.0, 0.0]]
        centre = [sum(p[0] for p in points) / len(points), sum(p[1] for p in points) / len(points)]
        candidates = [(_apart(centre, (x, y)), panel != last, int(panel), number, [x, y], reference.get((x, y)))
                      for panel, number, x, y in self._panel_marks() if panel != look.key and None not in (x, y)]
        sharp = [c for c in candidates if c[5] is not None and _spread(_score(c[5])) <= SHARP]
        blurred = [c for c in candidates if c[5] is not None and c not in sharp]
        chosen = []
        for group in (sharp, blurred, [c for c in candidates if c[5] is None]):
            while group and len(chosen) < needed:
                nearest = min(c[0] for c in group)
                best = min((c for c in group if c[0] <= nearest + NEAR_ALIKE), key=lambda c: c[1:4])
                group.remove(best)
                chosen.append((str(best[2]), best[3], best[4], best[5]))
            if chosen and group is not sharp:  # marks without a survey find only where none has one
                break
        return chosen

    def _needed(self, look, own):
        """How many marks of other panels the look takes along. A survey or a search anew once parts
        of the pass went down: two (the board may have moved since the other panels were surveyed:
        their marks measure that move, and the marks found anew are kept as the survey would have
        found them); else one with a panel of one mark (its turn) in a search anew. A look again: one
        with a panel of one mark, and as many as bring the marks found sharply to two (a move within
        the spread of blurred marks shows on sharp ones). And as many more as its marks asked
        ("more": a move shown)."""
        if self.run.fiducial_type() != "Panel":
            return 0
        more = int(self._looking(look).get("more", 0))
        if look.why != "check":
            if self.run.get("PartsDown") and any(key != look.key for key in self._reference()):
                return 2 + more
            return (1 if look.why == "affine" and len(own) == 1 else 0) + more
        sharp = sum(1 for _, _, _, pair in own if pair is not None and _spread(_score(pair)) <= SHARP)
        return max(1 if len(own) == 1 else 0, 2 - sharp) + more

    def _asked(self, look):
        """The marks a search asks for, each (panel, its number in the panel's list, where it was
        taught, its reference pair or None): the panel's own, then those of other panels."""
        reference = self._reference().get(look.key, [])
        own = [(look.key, n, p, next((r for r in reference if r[:2] == p), None))
               for n, p in enumerate(self._taught_now(look.key), 1)]
        return own + self._witnesses(look, own)

    # -- the request --
    def request(self, look):
        """The "affine-panel" action of the search `look`, which the strategy then awaits."""
        kind = self.run.fiducial_type()
        asked = self._asked(look)
        templates = []
        for panel, number, _, _ in asked:
            templates.append(self._templates(self.marks(kind, panel))[number - 1])
        points = [point for _, _, point, _ in asked]
        # "marks": each point's panel and number in its list, so that a mark not found is named.
        answer = {"action": "affine-panel", "id": _number(look.key), "pts": points, "tmp": templates,
                  "marks": [[_number(panel), number] for panel, number, _, _ in asked]}
        if look.why == "check" and all(pair is not None for _, _, _, pair in asked):
            # Each mark where the survey found it; the strategy judges what the look finds.
            answer.update(aims=[pair[2:4] for _, _, _, pair in asked],
                          aimsFrom=[_number(p) for p in _in_order({panel for panel, _, _, _ in asked})], judged=True)
        else:
            answer.update(self._aims(look.key, points))
            if look.why != "survey" and any(pair is not None for _, _, _, pair in asked):
                answer["judged"] = True
        self.run.put("Awaiting", look.text())
        return answer

    def _aims(self, key, taught):
        """Where the taught points lie by the fit of every mark of the reference: the request's "aims",
        with the panels whose marks those are ("aimsFrom") and, while those marks say nothing of the
        board's turn, how far from its aim each mark may lie ("reach", mm: as far as the board's turn
        can carry it). Nothing when the reference is empty, or when the fit puts a point farther from
        where it was taught than the board can lie."""
        by_panel = self._reference()
        pairs = [p for panel in by_panel.values() for p in panel]
        if not pairs:
            return {}
        fit, turned = _fit(pairs)
        aims = [fit(x, y) for x, y in taught]
        cx, cy = sum(p[0] for p in pairs) / len(pairs), sum(p[1] for p in pairs) / len(pairs)
        turn = 2 * math.sin(math.radians(BOARD_TURN_LIMIT) / 2)
        reach = AIM_REACH
        for (x, y), (u, v) in zip(taught, aims):
            lie = BOARD_SHIFT_LIMIT + turn * math.hypot(x - cx, y - cy)
            if math.hypot(u - x, v - y) > lie:
                base.log("work_strategy: panel %s sought where its marks were taught: the marks found put"
                         " (%g, %g) %.3g mm from there, farther than the board can lie (%.3g mm)"
                         % (key, x, y, math.hypot(u - x, v - y), lie))
                return {}
            if not turned:
                reach = max(reach, turn * math.hypot(x - cx, y - cy))
        answer = {"aims": aims, "aimsFrom": [int(k) for k in _in_order(by_panel) if k.isdigit()]}
        if reach > AIM_REACH:
            answer["reach"] = round(reach, 3)
        return answer

    # -- the search's answer --
    def completed(self, look, found, scores=None):
        """The marks `found` by the search `look` (its points, in the order asked; None: not reported)
        and how well each matched (`scores`, where the search tells): the strategy's verdict: the
        transformation that anchors a panel, "" when the search's own does or when the marks anchor
        none yet (a survey under way, a look to be made once more or with more marks), or why they
        are refused (_refusal)."""
        asked = self._asked(look)
        if found is None and look.why != "check":
            # Marks found and not reported: the panel as searched, nothing to set against the others.
            self._keep(look.key, [])
            return self._after_survey() if look.why == "survey" else self._anchor(look.anchors, searched=True)
        points = _points(found)
        if not points or len(points) != len(asked):
            return self._unpaired(look.key, len(asked), found)
        now = [point + p + [s] for (_, _, point, _), p, s in zip(asked, points, _scores(scores, len(points)))]
        # The marks that measure the board's move since the survey: those with a survey find, but the
        # panel's own in a search anew (which finds them anew).
        now = self._averaged(look, now)
        measured = [(a, n) for a, n in zip(asked, now) if a[3] is not None and (look.why == "check" or a[0] != look.key)]
        move = STILL
        if measured:
            judged = self._judge(look, measured)
            if judged is not None:
                return judged
            move = self._move([(a[3], n) for a, n in measured])
        refused = self._record(look, asked, now, move)
        if refused:
            return refused
        self._found(look.key, now)
        if look.why == "survey":
            return self._after_survey()
        return self._anchor(look.anchors) or ""

    def _after_survey(self):
        """Once every panel of the survey is found, the panel placed first is anchored by the marks
        found now, where they can anchor it (else it is looked at before its parts)."""
        comp = self.run.first_pending()
        if self._unsurveyed() is not None or comp is None:
            return ""
        return self._anchor(str(comp["Panel"])) or ""

    def _record(self, look, asked, now, move):
        """Records the marks the search found that have no survey find as the survey would have found
        them (the board's `move` since taken back out) in the reference; or, when they do not fit one
        transformation with the marks of the rest of the board, records nothing and answers why."""
        new = {}
        for (panel, _, _, pair), p in zip(asked, now):
            if pair is None or (look.why != "check" and panel == look.key):  # a search anew finds its own anew
                new.setdefault(panel, []).append(p[:2] + move.back(p[2:4]) + p[4:])
        own = new.get(look.key, [])
        others = {k: v for k, v in self._reference().items() if k not in new}
        if others and own:
            every = [p for panel in others.values() for p in panel] + [p for pairs in new.values() for p in pairs]
            fault = base.affine_fault([p[:2] for p in every], [p[2:4] for p in every])
            if fault:
                return _refusal("panel %s does not fit panels %s: %s" % (look.key, ", ".join(_in_order(others)), fault),
                                "misfit", look.key, panels=[int(k) for k in _in_order(others) if k.isdigit()])
        for panel, pairs in new.items():
            self._keep(panel, pairs if panel == look.key else self._merged(panel, pairs))
        return ""

    def _merged(self, panel, pairs):
        """A panel's reference with `pairs` added (a mark of it taken along by another's search)."""
        kept = [p for p in self._json("Marks", dict).get(panel, []) if _is_pair(p)]
        return _distinct(pairs + kept)

    def _keep(self, key, pairs):
        kept = self._json("Marks", dict)
        kept[key] = pairs
        self.run.put("Marks", json.dumps(kept, sort_keys=True))

    @staticmethod
    def _unpaired(key, count, found):
        return _refusal("the marks found on panel %s do not pair up with its %d marks: %r" % (key, count, found),
                        "unpaired", key)

    def _judge(self, look, measured):
        """What the marks looked at again say before they anchor (None: they may): each mark's move
        since its survey find, and the one rigid move they give (`_move`). Marks whose moves disagree
        beyond their finds' spread are looked at once more, then refused (`_disagreement`: one taken wrong);
        a move beyond MOVED_LIMIT at a mark is refused ("moved"); a move shown by marks of one panel
        alone is looked at again with a mark of another panel (one wrong find could pass for a turn)."""
        marks = [(a, a[3], n) for a, n in measured]
        moves = [(pair[2:4], n[2:4], _spread(_score(pair)) + _spread(_score(n))) for _, pair, n in marks]
        looking = self._looking(look)
        refused = self._disagreement(look, marks, moves)
        if refused:
            if not looking.get("again"):
                return self._look_again(look, looking, "again")
            return refused
        move = self._move([(pair, n) for _, pair, n in marks])
        for ((panel, number, _, _), pair, _) in marks:
            moved = _apart(move(pair[2:4]), pair[2:4])
            if moved > MOVED_LIMIT:
                return _refusal("panel %s: %s moved %.3f mm since the survey found it, beyond %.3f mm (the board"
                                " moved since)" % (look.key, self._mark_name(look.key, panel, number), moved, MOVED_LIMIT),
                                "moved", look.key, mark=number, markPanel=_number(panel), distance=round(moved, 3),
                                limit=MOVED_LIMIT)
        sharp = sum(1 for _, pair, n in marks if max(_spread(_score(pair)), _spread(_score(n))) <= SHARP)
        if move is not STILL and (sharp < SHARP_MARKS or not looking.get("more")) and self._more(look):
            return self._look_again(look, looking, "more")
        return None

    def _disagreement(self, look, marks, moves):
        """Why the marks' moves are not one rigid move of the board, beyond what their finds' spread
        allows ("" when they are). Two marks: their distance changed ("apart", both named). Three or
        more: a mark off the one move that fits them all (the one the others' move misses most,
        "astray"). A mark that matches much better or worse than its survey find is another thing."""
        if len(moves) == 2:
            (first, m, _, _), (second, n, _, _) = marks[0][0], marks[1][0]
            now, then = _apart(moves[0][1], moves[1][1]), _apart(moves[0][0], moves[1][0])
            limit = moves[0][2] + moves[1][2]
            if abs(now - then) > limit:
                return _refusal("panel %s: %s and %s lie %.3f mm %s apart than the survey found them, beyond %.3f mm"
                                " (a mark taken wrong)" % (look.key, self._mark_name(look.key, first, m),
                                                           self._mark_name(look.key, second, n), abs(now - then),
                                                           "farther" if now > then else "nearer", limit),
                                "apart", look.key, marks=[[_number(first), m], [_number(second), n]],
                                distance=round(abs(now - then), 3), limit=round(limit, 3))
        fitted = _rigid(moves)
        alike = [i for i, (_, pair, n) in enumerate(marks) if None not in (_score(pair), _score(n))
                 and abs(_score(pair) - _score(n)) > SCORE_DRIFT]
        off = [i for i in range(len(moves)) if _apart(fitted(moves[i][0]), moves[i][1]) > moves[i][2]]
        if not alike and (len(moves) < 3 or not off):
            return ""
        i = alike[0] if alike else _outlier(moves)
        others = moves[:i] + moves[i + 1:]
        missed = _apart(_rigid(others)(moves[i][0]), moves[i][1]) if others else 0.0
        (panel, number, _, _), spread = marks[i][0], moves[i][2]
        return _refusal("panel %s: %s lies %.3f mm off the move the other marks show, beyond the %.3f mm its two"
                        " finds can differ by (a mark taken wrong)" % (look.key, self._mark_name(look.key, panel, number),
                                                                        missed, spread),
                        "astray", look.key, mark=number, markPanel=_number(panel), distance=round(missed, 3),
                        limit=round(spread, 3))

    def _more(self, look):
        """Whether another panel has a mark with a survey find the look does not take yet."""
        asked = {tuple(p) for _, _, p, _ in self._asked(look)}
        return any(tuple(p[:2]) not in asked for key, pairs in self._reference().items() if key != look.key
                   for p in pairs)

    def _averaged(self, look, now):
        """The finds `now`, each the mean of every find of its mark in the looks at the panel since it
        was last anchored (a look made once more, or with more marks): noise averages out, a look-alike
        found in place of a mark stays where it is. What the next look averages with is kept aside."""
        finds = {tuple(f[0]): f[1] for f in self._looking(look).get("finds", []) if len(f) == 2}
        averaged = []
        for n in now:
            seen = [list(p) for p in finds.get(tuple(n[:2]), []) if isinstance(p, list) and len(p) == 3] + [n[2:5]]
            finds[tuple(n[:2])] = seen
            scores = [p[2] for p in seen if _finite(p[2])]
            averaged.append(n[:2] + [sum(p[0] for p in seen) / len(seen), sum(p[1] for p in seen) / len(seen),
                                     sum(scores) / len(scores) if len(scores) == len(seen) else None])
        self._finds = [[list(k), v] for k, v in finds.items()]
        return averaged

    def _look_again(self, look, looking, what):
        """The look is made once more ("again") or with one more mark of another panel ("more"): it
        anchors nothing yet, and the panel's next look is this one, its finds averaged with these."""
        looking = dict(looking, **{what: looking.get(what, 0) + 1, "finds": getattr(self, "_finds", [])})
        self.run.put("Looking", json.dumps(looking, sort_keys=True))
        base.log("work_strategy: panel %s looked at %s" % (look.key, "once more: its marks' moves disagree"
                                                            if what == "again" else "with a mark of another panel: its"
                                                            " marks show the board moved"))
        return ""

    @staticmethod
    def _mark_name(key, panel, number):
        return "its mark %d" % number if panel == key else "panel %s's mark %d" % (panel, number)
