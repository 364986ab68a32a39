"""What a power cut leaves of a production run. A short run (the demo job's two panels, four parts,
their run-log lines, the work page's writes after each panel, a journal that another connection made
anew after the first, the modules imported again after the second, the board's end and two lines of
the next board) runs in a process of its own with every write and sync recorded
(tests/crashstate/iorecord.cpp, preloaded); every disk state the record allows at each crash point
(crashstates.py) is then opened as the next start would: the job name file holds the job's name or
is absent, the strategy's "sync" and "next-action" answer, the job file and the run log are whole,
every "Placing" and "Done" whose call returned is there, and the run log lost only lines of its last
LOG_SYNC_SECONDS since the board's end.

The crash_states suite runs it with the recorder built (DAVADI_IORECORD). By hand:
DAVADI_CRASH_JOB_PRAGMAS=PERSIST,NORMAL (or DELETE,NORMAL) runs the job file at other settings, and
DAVADI_CRASH_SOURCE=<a tree's install/python> runs another tree's modules, to see what the suite
finds there."""
import collections
import json
import os
import shutil
import subprocess
import sys
import time

import pytest

import crashstates
from test_strategy import job  # noqa: F401 - the fixture of the small job

pytestmark = pytest.mark.skipif(not os.environ.get("DAVADI_IORECORD"),
                                reason="run by the crash_states suite, which builds the recorder")

JOB = "demo.pcb"
# The run: each returned call marks the trace. The log's clock runs 7 s a line, so that its syncs
# by time fall within the run.
RUN = """
import ctypes, importlib, json, os, sqlite3, sys
import inodes
mark = ctypes.CDLL(None).iorecord_mark
clock = [0.0]
pages = [0]


def load():
    # As the program does after a failing call: the modules imported again.
    for name in ("base", "database"):
        sys.modules.pop(name, None)
    database = importlib.import_module("database")
    setting = os.environ.get("DAVADI_CRASH_JOB_PRAGMAS")
    if setting:
        mode, level = setting.split(",")
        database._JOB_PRAGMAS = (("journal_mode", mode), ("synchronous", level))
    database._clock = lambda: clock[0]
    return database


database = load()


def returned(*what):
    mark(json.dumps(what).encode())


def log(kind, value):
    clock[0] += 7.0
    database.loginput_opt(True, "demo.pcb", kind, value, "Head1", "")
    returned("log", value, clock[0])


def page_writes():
    # The work page's own connection (its journal deleted at each commit) writes the job. After its
    # first write another program's connection (its journal kept empty, unsynced) makes a journal
    # anew, under the deleted one's inode number where the file system gives it: the strategy's
    # next record finds that journal. After the second the strategy makes its journal again.
    global database
    journal = os.environ["DAVADI_WORK_DIR"] + "demo.pcb-journal"
    inode = os.stat(journal).st_ino if os.path.exists(journal) else 0  # 0: none kept between commits
    page = sqlite3.connect(os.environ["DAVADI_WORK_DIR"] + "demo.pcb")
    with page:
        page.execute("UPDATE PCB SET X = COALESCE(X, 0) + 1 WHERE Name = 'Thickness'")
    page.close()
    returned("page wrote")
    pages[0] += 1
    if pages[0] == 1:
        returned("journal made anew", inodes.make_under(journal, inode, lambda path: open(path, "w").close()))
    else:
        database = load()


database.work_strategy("sync", "demo.pcb")
for _ in range(20):
    answer = database.work_strategy("next-action")
    if answer["action"] == "affine-panel":
        database.work_strategy("affine-panel-ok")
    elif answer["action"] == "assemble":
        rows = [answer[k] for k in ("1", "2") if k in answer]
        for row in rows:
            database.work_strategy("set-comp-placing", "", row)
            returned("row", row, "Placing")
        for row in rows:
            log("CompOK", "row %d placed" % row)
            database.work_strategy("set-comp-done", "", row)
            returned("row", row, "Done")
            log("CompDone", "row %d done" % row)
        page_writes()
    elif answer["action"] == "abort":
        log("Abort", "Complete")
        database.loginput_attch(True, "2026-1-5")
        os.sync()  # the protection step after every run flushes the file systems
        returned("board end")
        break
for n in range(2):
    log("CompOK", "next board line %d" % n)
"""


def snapshot(folders):
    """The files directly in each folder (SQLite's shared-memory index left out)."""
    files = {}
    for folder in folders:
        files[folder] = {}
        for entry in os.scandir(folder):
            if entry.is_file(follow_symlinks=False) and not entry.name.endswith("-shm"):
                with open(entry.path, "rb") as source:
                    files[folder][entry.name] = source.read()
    return files


def record_run(appdir, workdir, tmp_path):
    folders = [os.path.realpath(workdir), os.path.realpath(appdir)]
    trace = tmp_path / "trace"
    env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(appdir / "python"), os.path.dirname(__file__)]),
               LD_PRELOAD=os.environ["DAVADI_IORECORD"],
               DAVADI_IORECORD_TRACE=str(trace), DAVADI_IORECORD_ROOTS=":".join(folders))
    before = snapshot(folders)
    subprocess.run([sys.executable, "-c", RUN], env=env, timeout=120, check=True)
    return folders, before, crashstates.read_trace(trace)


def expected(marks, log_sync_seconds):
    """What a state at a point with these marks must hold: the rows' returned states, the run-log
    lines that must survive (all before the board's end, and all written the sync period or more
    before the last returned line) and all returned lines."""
    rows, lines, ended = {}, [], 0
    for mark in marks:
        if mark[0] == "row":
            rows[str(mark[1])] = mark[2]
        elif mark[0] == "log":
            lines.append(mark[1:3])
        elif mark[0] == "board end":
            ended = len(lines)
    latest = lines[-1][1] if lines else 0.0
    required = [value for n, (value, at) in enumerate(lines) if n < ended or at <= latest - log_sync_seconds]
    return {"job": JOB, "rows": rows, "log_required": required, "log_returned": [value for value, _ in lines]}


class Checkers:
    """Checker processes, each opening the states sent to it in turn while the next are built."""

    def __init__(self, appdir, count):
        env = dict(os.environ, PYTHONPATH=os.pathsep.join([str(appdir / "python"), os.path.dirname(__file__)]),
                   LD_PRELOAD=os.environ["DAVADI_IORECORD"], DAVADI_IORECORD_NOSYNC="1")
        self.processes = [subprocess.Popen([sys.executable, crashstates.__file__], env=env, stdin=subprocess.PIPE,
                                           stdout=subprocess.PIPE, text=True) for _ in range(count)]

    def send(self, requests):
        """Hands the requests out in turn; returns who has each."""
        takers = [self.processes[n % len(self.processes)] for n in range(len(requests))]
        for process, request in zip(takers, requests):
            process.stdin.write(json.dumps(request) + "\n")
        for process in self.processes:
            process.stdin.flush()
        return takers

    @staticmethod
    def verdicts(takers):
        return [json.loads(process.stdout.readline()) for process in takers]

    def close(self):
        for process in self.processes:
            process.stdin.close()
            process.wait(timeout=60)


def write_state(place, folders, files):
    """The state's files under place/<k> for the k-th watched folder: the folders to open."""
    places = [os.path.join(place, str(k)) for k in range(len(folders))]
    for folder in places:
        os.makedirs(folder)
    for (folder, name), content in files.items():
        with open(os.path.join(places[folders.index(folder)], name), "wb") as out:
            out.write(content)
    return {"work": places[0] + "/", "app": places[1] + "/"}


def old_sources(appdir):
    source = os.environ.get("DAVADI_CRASH_SOURCE")
    if source:
        for name in os.listdir(source):
            if name.endswith(".py"):
                shutil.copy(os.path.join(source, name), appdir / "python" / name)


def test_every_returned_record_outlives_a_power_cut(mods, job, appdir, workdir, tmp_path):
    old_sources(appdir)
    folders, before, records = record_run(appdir, workdir, tmp_path)
    disk = crashstates.Disk(before)
    points = list(disk.points(records))
    assert disk.unsupported == []
    assert disk.final() == {(f, n): c for f, files in snapshot(folders).items() for n, c in files.items()}
    assert sum(1 for m in points[-1].marks if m[0] == "row") == 8  # four parts, two records each

    started = time.monotonic()
    figures = open_states(points, folders, appdir, tmp_path / "states",
                          getattr(mods.database, "LOG_SYNC_SECONDS", 30.0))
    reused = [m[1] for m in points[-1].marks if m[0] == "journal made anew"]
    print("\ncrash states of %d crash points (%.0f s), a journal made anew %s:" % (
        len(points), time.monotonic() - started,
        "under the deleted one's inode number" if reused == [True] else "under another inode number"))
    for grain, (tried, failed, lost, faults) in figures.items():
        print("  %-6s grain: %5d states opened, %4d failed, at most %d returned run-log lines lost"
              % (grain, tried, failed, lost))
        kinds = collections.Counter(kind for fault in faults for kind in {kind_of(f) for f in fault})
        for kind, count in sorted(kinds.items()):
            print("    %5d with %s" % (count, kind))
        for fault in faults[:3]:
            print("    for one: " + "; ".join(fault).replace("\n", " "))
    assert [failed for _, failed, _, _ in figures.values()] == [0, 0]
    # The job's folder is synced when the strategy writes through a journal it did not make before:
    # at its first record and after each of the page's writes (whose own connection syncs it too),
    # the journal then deleted or made anew by another connection, also after the modules were
    # imported again; not at every commit.
    pages = points[-1].marks.count(["page wrote"])
    assert pages == 2
    assert len([r for r in records if r[0] == "D" and r[5] == folders[0]]) == 1 + 2 * pages


def kind_of(fault):
    part, _, what = fault.partition(": ")
    if part == "job file" and what.endswith("returned"):
        return "a returned record undone"
    if part == "run log" and what.startswith("lines lost"):
        return "run-log lines lost beyond the bound"
    return {"job name file": "the job name file torn", "strategy": "the strategy's next call failing",
            "job file": "the job file malformed", "run log": "the run log malformed"}[part]


def open_states(points, folders, appdir, root, sync_seconds):
    """For each grain: the states opened, those that failed, the most returned run-log lines a state
    lost, and what failed in each failed state."""
    checkers = Checkers(appdir, 2)
    figures = {}
    try:
        for grain, sectors in (("write", False), ("sector", True)):
            seen, batches, verdicts = set(), [[]], []
            for point, files, digest in crashstates.states(points, sectors):
                if digest in seen:
                    continue
                seen.add(digest)
                place = os.path.join(root, str(len(batches)), str(len(batches[-1])))
                batches[-1].append(dict(expected(point.marks, sync_seconds), **write_state(place, folders, files)))
                if len(batches[-1]) == 32:
                    # The next batch is built while the checkers open this one.
                    batches[-1] = checkers.send(batches[-1])
                    verdicts += collect(batches, root, 1)
                    batches.append([])
            batches[-1] = checkers.send(batches[-1])
            verdicts += collect(batches, root, 0)
            faults = [v["faults"] for v in verdicts if v["faults"]]
            lost = max([v["lost"] for v in verdicts if v["lost"] is not None], default=0)
            figures[grain] = (len(verdicts), len(faults), lost, faults)
    finally:
        checkers.close()
        shutil.rmtree(root, ignore_errors=True)
    return figures


def collect(batches, root, keep):
    """The verdicts of the batches sent but the last `keep`, whose states are then removed."""
    verdicts = []
    for number, takers in enumerate(batches[:len(batches) - keep]):
        if takers is not None:
            verdicts += Checkers.verdicts(takers)
            shutil.rmtree(os.path.join(root, str(number + 1)), ignore_errors=True)
            batches[number] = None
    return verdicts
