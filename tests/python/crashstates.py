"""The disk states a power cut can leave of a recorded run (tests/crashstate/iorecord.cpp), and the
checker that opens each as the program's next start would.

What reaches the disk: the bytes of a file up to its last sync, then any subset of its writes since
(a later write over the same bytes wins when both are kept); a folder's entries up to its last sync,
then any subset of its creations, removals and renames since; a sync of the whole file system
makes everything reach it. A crash point lies just before each sync and at the end of the run: the
states of a point between two syncs are among those of the next point. A point's pending changes,
its units, are taken whole (write grain) or cut at 512-byte sector boundaries (sector grain); a unit
that leaves the bytes as they are is dropped. Up to FULL_UNITS units every subset is built; beyond,
the subsets that keep the first k units (for every k), those that keep all but one, and SAMPLED
subsets drawn with a fixed seed. Equal states are checked once.

Run as a script it is the checker: one JSON request a line on its input (a state's folders and what
must be found there), one JSON verdict a line on its output."""
import hashlib
import json
import os
import random
import struct
import sys

SECTOR = 512
FULL_UNITS = 8
SAMPLED = 32
_HEAD = struct.Struct("=IiQQQII")
CREATED, TRUNCATED, DIRECTORY = 1, 2, 4


def read_trace(path):
    """The records of a trace: (kind, fd, inode, offset, length, text, data) each."""
    with open(path, "rb") as source:
        data = source.read()
    records, at = [], 0
    while at < len(data):
        kind, fd, ino, offset, length, text_length, data_length = _HEAD.unpack_from(data, at)
        at += _HEAD.size
        text = data[at:at + text_length].decode()
        at += text_length
        records.append((chr(kind), fd, ino, offset, length, text, data[at:at + data_length]))
        at += data_length
    return records


class Point:
    """A crash point: what the disk holds for sure, the changes that may or may not be there, and the
    marks the process had made (the calls that had returned)."""

    def __init__(self, durable, entries, pending, marks):
        self.durable, self.entries, self.pending, self.marks = durable, entries, pending, marks


class Disk:
    """The watched folders replayed record by record; `points()` yields each crash point."""

    def __init__(self, snapshot):
        """`snapshot`: {folder: {name: bytes}}, the files as the run found them, all on the disk."""
        self.durable, self.entries, self.live = {}, {}, {}
        for folder, files in snapshot.items():
            self.entries[folder], self.live[folder] = {}, {}
            for name, content in files.items():
                self.durable[len(self.durable)] = content
                self.entries[folder][name] = self.live[folder][name] = len(self.durable) - 1
        self.fds, self.pending, self.marks, self.unsupported = {}, [], [], []

    def _new_file(self):
        self.durable[len(self.durable)] = b""
        return len(self.durable) - 1

    def points(self, records):
        for kind, fd, _ino, offset, length, text, data in records:
            if kind in "SDA":
                yield self.point()
            self.record(kind, fd, offset, length, text, data)
        yield self.point()

    def point(self):
        return Point(dict(self.durable), {f: dict(e) for f, e in self.entries.items()}, list(self.pending),
                     list(self.marks))

    def record(self, kind, fd, offset, length, text, data):
        if kind == "O" and not offset & DIRECTORY:
            folder, name = os.path.split(text)
            if offset & CREATED:
                self.live[folder][name] = self._new_file()
                self.pending.append(("link", folder, name, self.live[folder][name]))
            elif name not in self.live[folder]:
                self.unsupported.append("opened a file the run did not find or make: " + text)
                return
            self.fds[fd] = self.live[folder][name]
            if offset & TRUNCATED:
                self.pending.append(("t", self.fds[fd], 0))
        elif kind == "O":
            self.fds[fd] = text
        elif kind == "C":
            self.fds.pop(fd, None)
        elif kind == "W":
            self.pending.append(("w", self.fds[fd], offset, data))
        elif kind == "T":
            self.pending.append(("t", self.fds[fd], length))
        elif kind == "S":
            self._sync(self.fds[fd])
        elif kind == "D":
            mine = [u for u in self.pending if u[0] not in "wt" and u[1] == text]
            apply_entries(self.entries, mine)
            self.pending = [u for u in self.pending if u[0] in "wt" or u[1] != text]
        elif kind == "A":
            for file in {u[1] for u in self.pending if u[0] in "wt"}:
                self._sync(file)
            apply_entries(self.entries, [u for u in self.pending if u[0] not in "wt"])
            self.pending = []
        elif kind == "U":
            folder, name = os.path.split(text)
            self.live[folder].pop(name, None)
            self.pending.append(("unlink", folder, name))
        elif kind == "R":
            source, target = text.split("\0")
            folder, old = os.path.split(source)
            if os.path.dirname(target) != folder:
                self.unsupported.append("rename across folders: " + text)
                return
            new = os.path.basename(target)
            self.live[folder][new] = self.live[folder].pop(old)
            self.pending.append(("rename", folder, old, new))
        elif kind == "M":
            self.marks.append(json.loads(text))
        elif kind == "X":
            self.unsupported.append(text)

    def _sync(self, file):
        mine = [u for u in self.pending if u[0] in "wt" and u[1] == file]
        self.durable[file] = apply_data(self.durable[file], mine)
        self.pending = [u for u in self.pending if not (u[0] in "wt" and u[1] == file)]

    def final(self):
        """The files as the process left them: every change applied."""
        point = self.point()
        return build(point, point.pending)


def apply_data(content, units):
    content = bytearray(content)
    for unit in units:
        if unit[0] == "t":
            del content[unit[2]:]
            content.extend(b"\0" * (unit[2] - len(content)))
        else:
            _, _, offset, data = unit
            content.extend(b"\0" * (offset - len(content)))
            content[offset:offset + len(data)] = data
    return bytes(content)


def apply_entries(entries, units):
    for unit in units:
        names = entries[unit[1]]
        if unit[0] == "link":
            names[unit[2]] = unit[3]
        elif unit[0] == "unlink":
            names.pop(unit[2], None)
        elif unit[2] in names:  # a rename whose file's entry is not on the disk moves nothing
            names[unit[3]] = names.pop(unit[2])


def build(point, chosen):
    """{(folder, name): bytes} of the state that keeps `chosen` of the point's units."""
    entries = {f: dict(e) for f, e in point.entries.items()}
    apply_entries(entries, [u for u in chosen if u[0] not in "wt"])
    data = {}
    for unit in chosen:
        if unit[0] in "wt":
            data.setdefault(unit[1], []).append(unit)
    return {(folder, name): apply_data(point.durable[file], data[file]) if file in data else point.durable[file]
            for folder, names in entries.items() for name, file in names.items()}


def units(point, sectors):
    """The point's pending changes that can change a state, whole or cut into sectors."""
    reachable = {f for names in point.entries.values() for f in names.values()}
    reachable |= {u[3] for u in point.pending if u[0] == "link"}
    cut = []
    for unit in point.pending:
        if unit[0] in "wt" and unit[1] not in reachable:
            continue
        if unit[0] == "w" and sectors:
            _, file, offset, data = unit
            at = offset
            while at < offset + len(data):
                end = min(offset + len(data), (at // SECTOR + 1) * SECTOR)
                cut.append(("w", file, at, data[at - offset:end - offset]))
                at = end
        else:
            cut.append(unit)
    # A write that leaves its bytes as they are on the disk, in sectors no other unit touches,
    # changes no state.
    touched = {}
    for unit in cut:
        for sector in _sectors(unit, point.durable):
            touched[sector] = touched.get(sector, 0) + 1
    return [u for u in cut if not (u[0] == "w" and point.durable[u[1]][u[2]:u[2] + len(u[3])] == u[3]
                                   and all(touched[s] == 1 for s in _sectors(u, point.durable)))]


def _sectors(unit, durable):
    """The sectors a data unit may change: a truncation all from its end on, or from the file's end."""
    if unit[0] == "w":
        return [(unit[1], s) for s in range(unit[2] // SECTOR, (unit[2] + len(unit[3]) - 1) // SECTOR + 1)]
    if unit[0] == "t":
        last = max(unit[2], len(durable[unit[1]])) // SECTOR + 1
        return [(unit[1], s) for s in range(min(unit[2], len(durable[unit[1]])) // SECTOR, last + 1)]
    return []


def subsets(count, seed):
    """Which units each state keeps (tuples of booleans), as the module's text says."""
    if count <= FULL_UNITS:
        for mask in range(1 << count):
            yield tuple(bool(mask >> k & 1) for k in range(count))
        return
    seen = set()
    drawn = random.Random(seed)
    families = [tuple(k < first for k in range(count)) for first in range(count + 1)]
    families += [tuple(k != one for k in range(count)) for one in range(count)]
    families += [tuple(drawn.random() < 0.5 for _ in range(count)) for _ in range(SAMPLED)]
    for mask in families:
        if mask not in seen:
            seen.add(mask)
            yield mask


def states(points, sectors):
    """(point, files, digest) of every state, point by point."""
    for number, point in enumerate(points):
        pending = units(point, sectors)
        for mask in subsets(len(pending), number):
            files = build(point, [u for u, kept in zip(pending, mask) if kept])
            digest = hashlib.sha1()
            for (folder, name), content in sorted(files.items()):
                digest.update(b"%s/%s %d\0" % (folder.encode(), name.encode(), len(content)))
                digest.update(content)
            yield point, files, digest.digest()


# ---- the checker: a process of its own, as the next start of the program -----------------------

def check(request):
    """Opens one state as the program's next start would: what is wrong with it, part by part (the
    job name file, the job file, the strategy's next calls, the run log), and how many of the run-log
    lines whose call returned it lost."""
    import base
    import database
    os.environ["DAVADI_WORK_DIR"], os.environ["DAVADI_APP_DIR"] = request["work"], request["app"]
    database._run_job_read[:] = [None, None, None]
    faults, lost = [], [None]
    for part, look in (("job name file", _job_name), ("job file", _job_file), ("strategy", _strategy),
                       ("run log", lambda request: _run_log(request, lost))):
        try:
            faults += ["%s: %s" % (part, fault) for fault in look(request)]
        except Exception as error:  # noqa: BLE001 - any failure of the next start is the state's fault
            faults.append("%s: %s: %s" % (part, type(error).__name__, error))
    for key in list(base._kept()):
        base._drop(key)
    # Short, so that a checker's answers never fill the pipe while the suite writes to it.
    return {"faults": [fault[:300] for fault in faults], "lost": lost[0]}


def _job_name(request):
    import database
    path = os.path.join(request["work"], database.RUN_JOB_FILE)
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8", errors="replace") as source:
        written = source.read()
    return [] if written == request["job"] else ["holds %r" % written]


def _job_file(request):
    """The program's own connection opens the job first (and plays a journal left hot back)."""
    import sqlite3
    job = sqlite3.connect(os.path.join(request["work"], request["job"]))
    try:
        integrity = job.execute("PRAGMA integrity_check").fetchall()
        found = {str(row): state for row, (_, state) in enumerate(job.execute(
            "SELECT c.rowid, r.State FROM Component c LEFT JOIN RunComp r ON r.CompRowid = c.rowid"
            " ORDER BY c.rowid"))}
    finally:
        job.close()
    faults = [] if integrity == [("ok",)] else [integrity[0][0]]
    for row, state in request["rows"].items():
        if found.get(row) not in ((state, "Done") if state == "Placing" else (state,)):
            faults.append("row %s is %r, its %r returned" % (row, found.get(row), state))
    return faults


def _strategy(request):
    import database
    faults = []
    answer = database.work_strategy("sync", request["job"])
    if answer != "ok" and not isinstance(answer, list):
        faults.append("sync answered %r" % (answer,))
    action = database.work_strategy("next-action")
    if "action" not in action:
        faults.append("next-action answered %r" % (action,))
    return faults


def _run_log(request, lost):
    import base
    import database
    with base.kept_app_db(database.LOG_DB, pragmas=database.LOG_PRAGMAS) as log:
        integrity = [tuple(row) for row in log.execute("PRAGMA integrity_check")]
        lines = {row[0] for row in log.execute("SELECT Value FROM log")}
    faults = [] if integrity == [("ok",)] else [integrity[0][0]]
    missing = [line for line in request["log_required"] if line not in lines]
    if missing:
        faults.append("lines lost: %s" % ", ".join(missing))
    lost[0] = len([line for line in request["log_returned"] if line not in lines])
    return faults


def main():
    for line in sys.stdin:
        print(json.dumps(check(json.loads(line))), flush=True)


if __name__ == "__main__":
    main()
