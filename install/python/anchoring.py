"""Where a board lies when its parts go down: the anchoring of the production run.

THE RULE. A panel's parts go down only on marks found in this run, after the last part that went
down before them. "This run" is everything since the latest Run, resume or start from a chosen
component (each begins with the strategy's "sync"; Run pressed on a paused run with "run-resumed":
the board may have been touched while the run stood); a part went down when its row was set being
placed or placed, or when the operator said an interrupted one landed. Marks found earlier, in an
earlier run or before a part went down, no longer say where the board lies: it may have been taken
out, laid in again or knocked since. They say only where to look for the marks (the aims) and how
the board lay when it was surveyed (the reference a look again is set against); they never anchor
a panel. `_anchor` holds the rule: it alone writes "Anchored", and the transformation a panel's parts
are placed by is the one it makes from the marks found now.

The ways a panel comes to be anchored, each ending in `_anchor`:
1. The survey. On a board of two panels or more with parts to place, every such panel has its
   marks found (`_unsurveyed`, in the order the panels are placed) before a part goes down, each
   sought where the marks found so far put it and set against them: the board is one rigid body,
   so a mark taken wrong shows as a panel off the others' fit. When the last one is found, the
   panel placed first is anchored by its marks, if they were found in this run after the last part
   (else it is looked at again, 2.).
2. A look again. Before the parts of any other panel (and of the first, when its survey find is
   old), its marks are sought where the survey found them and judged as a rigid move can have
   changed them (`_judge`): each within MOVED_LIMIT of its own survey find, and the distances
   between them as the survey found them, within APART_LIMIT. Taken, they anchor the panel; a turn
   or shift of the board since the survey is followed. A panel of one mark cannot show a turn on
   its own: its look takes along one mark of the nearest other panel (`_companion`), and the two
   anchor it.
3. A search anew: a panel whose marks have no survey find taught as they are now (taught again, or
   the only panel left with marks to find), and the single board of board marks, are searched and
   anchored by what the search finds, also with a companion mark for a panel of one mark.
4. A panel without marks is anchored by every mark found now: after the survey, or after a look at
   the panel with marks nearest its first part.
Refused marks anchor nothing and stop the run (the program names the panel and why).

What the run keeps of it in the job file's RunJob:
- "Marks": the reference: by panel ("pcb" for the board's marks), [taught x, taught y, found x,
  found y] for each mark, as the survey (or a search anew) found it. Kept for the pass while a
  part of it has gone down ("PartsDown"): a resumed run looks again against it. A run that starts
  before any part of its pass went down starts without it (the board may have been laid in anew),
  and so does a start from a chosen component, which starts a new pass.
- "FoundNow": the marks found in this run since the last part went down, by the panel whose search
  found them, in the same pairs (a look also takes along a mark of another panel, see 2.).
- "PartsDown": "1" once a part of the pass went down.
- "Anchored": the panel anchored for its parts in this run ("" none).
A job file from before "FoundNow" and "PartsDown" counts nothing as found now and, with a part of
its pass placed, its parts as gone down: at most one look more.
"""
import collections
import json
import math

import base

# How far a mark looked at again may lie from where the survey found it, mm: as far as a mark may lie
# off the board's fit. A board moved farther since the survey is no longer the board it judged.
MOVED_LIMIT = base.AFFINE_RESIDUAL_LIMIT
# How much the distance between two marks looked at again may differ from the survey's, mm. A rigid
# move keeps it; each find is off by a few hundredths (the match is taken within a few pixels of
# 0.015 mm and corrects the point by its offset), so two looks at two marks differ by less.
APART_LIMIT = 0.1
# How far a board can lie from where it was taught, at any of its points: its first marks are sought
# where they were taught, so it lies no farther off there than the first look sees (the top camera's
# picture is 21 mm square: 15 mm to its corners), and it is turned no more than a board whose first
# marks are still found (about 10 degrees). An aim the marks found put farther off is not used.
BOARD_SHIFT_LIMIT = 15.0
BOARD_TURN_LIMIT = 10.0
# How far the search takes a mark from its aim when the marks found say how the board is turned:
# their fit carried to a neighbouring panel misses by a tenth or two. (The search's own default.)
AIM_REACH = 0.5

# The run values this module keeps, with their values at the start of a pass.
STATE = {"Anchored": "", "Marks": "", "FoundNow": "", "PartsDown": ""}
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
    the `reason` ("unpaired", "misfit", "moved" or "apart") and what it names."""
    return dict(what, refused=text, reason=reason, panel=_number(panel))


def _number(key):
    return 1 if key == "pcb" else int(key)


def _in_order(keys):
    """Panel keys ("1", "2", "10", "pcb") in the order of their numbers."""
    return sorted(keys, key=lambda k: (not k.isdigit(), int(k) if k.isdigit() else 0, k))


def _is_pair(value):
    """A taught point and its mark as found: four finite numbers."""
    return (isinstance(value, list) and len(value) == 4
            and all(isinstance(v, (int, float)) and not isinstance(v, bool) and math.isfinite(v) for v in value))


def _apart(p, q):
    return math.hypot(p[0] - q[0], p[1] - q[1])


def _points(found):
    """The points a search reported ([] for none), or None when they are no points."""
    try:
        return [] if found is None else [list(base._point(p)) for p in found]
    except (TypeError, ValueError):
        return None


def _fit(pairs):
    """Where the pairs' fit (a similarity over two taught points or more, a shift over one) puts a
    point, as a function, and whether it knows the board's turn."""
    src, dst = [p[:2] for p in pairs], [p[2:] for p in pairs]
    try:
        a, d, c, f = base._similarity(src, dst)
        turned = len({tuple(p) for p in src}) >= 2
    except ValueError:  # one mark: the board's shift alone
        a, d, turned = 1.0, 0.0, False
    if not turned:
        n = float(len(pairs))
        a, d = 1.0, 0.0
        c = sum(u - x for (x, _), (u, _) in zip(src, dst)) / n
        f = sum(v - y for (_, y), (_, v) in zip(src, dst)) / n
    return (lambda x, y: [a * x - d * y + c + 0.0, d * x + a * y + f + 0.0]), turned


def _transformation(pairs):
    """The transformation the pairs give, as the search answers it: their similarity, or over one
    taught point its shift."""
    if len({tuple(p[:2]) for p in pairs}) >= 2:
        text = base.affine_matrix([p[:2] for p in pairs], [p[2:] for p in pairs])
    else:
        n = float(len(pairs))
        text = str([[1.0, -0.0, sum(p[2] - p[0] for p in pairs) / n], [0.0, 1.0, sum(p[3] - p[1] for p in pairs) / n]])
    return {"affine": text, "affineAngle": base.affine_angle(text)}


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
        """Anchors the panel `key` for its parts by the marks found now (see the module's rule): by its
        own; with one mark, by it and the other marks found now (one mark says nothing of the board's
        turn), unless the board has no other; without marks, by every mark found now. `searched`: by
        the search just made, whose marks were not reported (the completion verb without its points),
        with the transformation that search answered. The transformation, "" for the search's own, or
        None when the marks found now do not anchor the panel."""
        if searched:
            self.run.put("Anchored", key)
            return ""
        found_now = self._found_now()
        others = _distinct([p for k, pairs in found_now.items() if k != key for p in pairs])
        if not self._taught_now(key):
            pairs = _distinct(others + found_now.get(key, []))
        else:
            pairs = _distinct(found_now.get(key, []))
            if pairs and len(pairs) < 2:
                pairs = _distinct(pairs + others)
                if len(pairs) < 2 and self._other_marks(key):
                    return None
        if not pairs:
            return None
        self.run.put("Anchored", key)
        return _transformation(pairs)

    def new_run(self):
        """A run begins ("sync"): nothing is found in it yet, no panel anchored. Before any part of the
        pass went down the board may have been laid in anew: its reference goes too."""
        self.run.put("Anchored", "")
        self.run.put("FoundNow", "")
        if not self.run.get("PartsDown"):
            self.run.put("Marks", "")

    def part_down(self):
        """A part goes down: every mark found before it is old from now on."""
        self.run.put("PartsDown", "1")
        self.run.put("FoundNow", "")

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
        return bool(taught) and kept is not None and [p[:2] for p in kept] == taught

    def _taught_now(self, key):
        kind = self.run.fiducial_type()
        return self.taught(self.marks(kind, key), key) if kind in _MARK_NAMES else []

    def _other_marks(self, key):
        return any(panel != key and x is not None for panel, _, x, _ in self._panel_marks())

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
        found y] each."""
        points = ((base.stored_number(x), base.stored_number(y)) for x, y in self.run.db.execute(
            "SELECT X, Y FROM PCB WHERE Name IN ('PcbFiducial', 'PanelFiducial')"))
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

    def _companion(self, look):
        """The mark a look at a panel of one mark takes along: (its panel, its number in the panel's
        list, where it was taught, its reference pair or None). Of the other panels' marks the nearest
        with a reference find; for a search anew without one, the nearest of all. None for a survey,
        a panel of more marks, or where no other panel has one."""
        own = self._taught_now(look.key)
        if look.why == "survey" or self.run.fiducial_type() != "Panel" or len(own) != 1:
            return None
        reference, candidates = self._reference(), []
        for panel, number, x, y in self._panel_marks():
            if panel == look.key or None in (x, y):
                continue
            pair = next((p for p in reference.get(panel, []) if p[:2] == [x, y]), None)
            if pair is not None or look.why != "check":
                candidates.append((pair is None, _apart(own[0], (x, y)), int(panel), number, [x, y], pair))
        if not candidates:
            return None
        best = min(candidates, key=lambda c: c[:4])
        return str(best[2]), best[3], best[4], best[5]

    def _asked(self, look):
        """The marks a search asks for, each (panel, its number in the panel's list, where it was
        taught, its reference pair or None): the panel's own, then the companion."""
        reference = self._reference().get(look.key, [])
        asked = [(look.key, n, p, next((r for r in reference if r[:2] == p), None))
                 for n, p in enumerate(self._taught_now(look.key), 1)]
        companion = self._companion(look)
        return asked + ([companion] if companion is not None else [])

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
        if look.why == "check":
            # Each mark where the survey found it; the strategy judges what the look finds.
            answer.update(aims=[pair[2:] for _, _, _, pair in asked],
                          aimsFrom=[_number(p) for p in _in_order({panel for panel, _, _, _ in asked})], judged=True)
        else:
            answer.update(self._aims(look.key, points))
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
    def completed(self, look, found):
        """The marks `found` by the search `look` (its points, in the order asked; None: not reported):
        the strategy's verdict: the transformation that anchors a panel, "" when the search's own does
        or when the marks anchor none yet (a survey under way), or why they are refused (_refusal)."""
        asked = self._asked(look)
        if found is None and look.why != "check":
            # Marks found and not reported: the panel as searched, nothing to set against the others.
            self._keep(look.key, [])
            return self._after_survey() if look.why == "survey" else self._anchor(look.anchors, searched=True)
        points = _points(found)
        if not points or len(points) != len(asked):
            return self._unpaired(look.key, len(asked), found)
        refused = self._judge(look, asked, points) if look.why == "check" else self._record(look, asked, points)
        if refused:
            return refused
        self._found(look.key, [point + p for (_, _, point, _), p in zip(asked, points)])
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

    def _record(self, look, asked, points):
        """Records the panel's own marks as the search found them as its reference; or, when they do
        not fit one transformation with the marks of the rest of the board, records nothing and
        answers why."""
        pairs = [point + p for (panel, _, point, _), p in zip(asked, points) if panel == look.key]
        others = {k: v for k, v in self._reference().items() if k != look.key}
        if others:
            every = [p for panel in others.values() for p in panel] + pairs
            fault = base.affine_fault([p[:2] for p in every], [p[2:] for p in every])
            if fault:
                return _refusal("panel %s does not fit panels %s: %s" % (look.key, ", ".join(_in_order(others)), fault),
                                "misfit", look.key, panels=[int(k) for k in _in_order(others) if k.isdigit()])
        self._keep(look.key, pairs)
        return ""

    def _keep(self, key, pairs):
        kept = self._json("Marks", dict)
        kept[key] = pairs
        self.run.put("Marks", json.dumps(kept, sort_keys=True))

    @staticmethod
    def _unpaired(key, count, found):
        return _refusal("the marks found on panel %s do not pair up with its %d marks: %r" % (key, count, found),
                        "unpaired", key)

    def _judge(self, look, asked, points):
        """Why the marks of a look again are not taken ("" when they are): they are not what a rigid move
        of the board since the survey leaves: a mark farther than MOVED_LIMIT from its survey find, or
        two marks whose distance changed by more than APART_LIMIT (one of them taken wrong: a look-alike
        beside it)."""
        surveyed = [pair[2:] for _, _, _, pair in asked]
        for (panel, number, _, _), point, before in zip(asked, points, surveyed):
            moved = _apart(point, before)
            if moved > MOVED_LIMIT:
                return _refusal("panel %s: %s moved %.3f mm since the survey found it, beyond %.3f mm (the board"
                                " moved since)" % (look.key, self._mark_name(look.key, panel, number), moved, MOVED_LIMIT),
                                "moved", look.key, mark=number, markPanel=_number(panel), distance=round(moved, 3),
                                limit=MOVED_LIMIT)
        for i, j in ((i, j) for i in range(len(asked)) for j in range(i + 1, len(asked))):
            now, then = _apart(points[i], points[j]), _apart(surveyed[i], surveyed[j])
            if abs(now - then) > APART_LIMIT:
                (first, m, _, _), (second, n, _, _) = asked[i], asked[j]
                return _refusal("panel %s: %s and %s lie %.3f mm %s apart than the survey found them, beyond %.3f mm"
                                " (a mark taken wrong)" % (look.key, self._mark_name(look.key, first, m),
                                                           self._mark_name(look.key, second, n), abs(now - then),
                                                           "farther" if now > then else "nearer", APART_LIMIT),
                                "apart", look.key, marks=[[_number(first), m], [_number(second), n]],
                                distance=round(abs(now - then), 3), limit=APART_LIMIT)
        return ""

    @staticmethod
    def _mark_name(key, panel, number):
        return "its mark %d" % number if panel == key else "panel %s's mark %d" % (panel, number)
