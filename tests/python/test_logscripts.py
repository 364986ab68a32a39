"""The log page's query scripts against a small log: which entries belong to a chosen job, what the
day and job totals count, and the job's start and stop times."""
import pathlib
import sqlite3

import pytest

SQL = pathlib.Path(__file__).resolve().parents[2] / "install" / "sql"

# Two runs of "a.pcb" on one day (the second with a part kept on the nozzle and placed again), a job
# named with an apostrophe, a run of "a.pcb" the next day that never completed, and a run whose dump
# could not free a nozzle (a Retention with no placement before it).
ENTRIES = [
    ("2026-03-01 08:00:00", "a.pcb", "Run", "Key", ""),
    ("2026-03-01 08:00:05", "a.pcb", "CompOK", "R1|0402|10k|1|0.5|0", "Head1"),
    ("2026-03-01 08:00:05", "a.pcb", "CompDone", "R1|0402|10k", ""),
    ("2026-03-01 08:00:09", "a.pcb", "Abort", "Complete", ""),
    ("2026-03-01 09:00:00", "a.pcb", "Run", "Key", ""),
    ("2026-03-01 09:00:03", "a.pcb", "CompErr", "C1|0603|1uF|1.6|0.8|0", "Head2"),
    ("2026-03-01 09:00:03", "a.pcb", "Dump", "C1|0603|1uF", "Head2"),
    ("2026-03-01 09:00:06", "a.pcb", "CompOK", "C1|0603|1uF|1.6|0.8|0", "Head1"),
    ("2026-03-01 09:00:06", "a.pcb", "CompDone", "C1|0603|1uF", ""),
    ("2026-03-01 09:00:07", "a.pcb", "Retention", "C1|0603|1uF", "Head1"),
    ("2026-03-01 09:00:10", "a.pcb", "CompOK", "C1|0603|1uF|1.6|0.8|0", "Head1"),
    ("2026-03-01 09:00:10", "a.pcb", "CompDone", "C1|0603|1uF", ""),
    ("2026-03-01 09:00:30", "a.pcb", "Abort", "Complete", ""),
    ("2026-03-01 10:00:00", "o'k.pcb", "Step", "Key", ""),
    ("2026-03-01 10:00:04", "o'k.pcb", "NoComp", "U1|SOT23|LDO|0|0|0", "Head1"),
    ("2026-03-01 10:00:09", "o'k.pcb", "Abort", "Complete", ""),
    ("2026-03-02 07:00:00", "a.pcb", "Run", "Key", ""),
    ("2026-03-02 07:00:02", "a.pcb", "CompDone", "R1|0402|10k", ""),
    ("2026-03-04 08:00:00", "d.pcb", "Run", "Key", ""),
    ("2026-03-04 08:00:03", "d.pcb", "CompErr", "U2|SOT23|LDO|0|0|0", "Head1"),
    ("2026-03-04 08:00:03", "d.pcb", "Dump", "U2|SOT23|LDO", "Head1"),
    ("2026-03-04 08:00:04", "d.pcb", "Retention", "U2|SOT23|LDO", "Head1"),
    ("2026-03-04 08:00:06", "d.pcb", "CompOK", "R2|0402|1k|1|0.5|0", "Head2"),
    ("2026-03-04 08:00:06", "d.pcb", "CompDone", "R2|0402|1k", ""),
    ("2026-03-04 08:00:20", "d.pcb", "CompOK", "U2|SOT23|LDO|2.9|1.6|0", "Head1"),
    ("2026-03-04 08:00:20", "d.pcb", "CompDone", "U2|SOT23|LDO", ""),
    ("2026-03-04 08:00:25", "d.pcb", "Abort", "Complete", ""),
]


@pytest.fixture
def log(tmp_path):
    db = sqlite3.connect(str(tmp_path / "log.db"))
    db.executescript((SQL / "seed" / "log.sql").read_text(encoding="utf-8"))
    db.executemany("INSERT INTO log (Time, Name, Type, Value, Extend, Image) VALUES (?, ?, ?, ?, ?, '')", ENTRIES)
    db.commit()
    yield db
    db.close()


def run(db, script):
    return db.execute((SQL / script).read_text(encoding="utf-8")).fetchall()


def choose(db, day=None, job=None, time=None):
    if day is not None:
        db.execute("UPDATE attch SET Value = ? WHERE Name = 'Date'", (day + "%",))
    if job is not None:
        db.execute("UPDATE attch SET Value = ?, Extend = ? WHERE Name = 'File'", (job, time))


@pytest.mark.parametrize("day, comps, dumps", [
    ("2026-03-01", 2, 1),   # three done, one of them kept on the nozzle
    ("2026-03-02", 1, 0),
    ("2026-03-03", 0, 0),
    ("2026-03-04", 2, 1),   # the failed dump's Retention follows no placement: both parts are on the board
])
def test_day_totals(log, day, comps, dumps):
    choose(log, day=day)
    assert run(log, "SumDateComp.sql") == [(comps,)]
    assert run(log, "SumDateJump.sql") == [(dumps,)]


@pytest.mark.parametrize("job, time, types, comps, dumps, start", [
    ("a.pcb", "2026-03-01 08:00:09", ["CompOK"], 1, 0, "2026-03-01 08:00:00"),
    # the second run starts after the first one's completion entry
    ("a.pcb", "2026-03-01 09:00:30", ["CompErr", "Dump", "CompOK", "Retention", "CompOK"], 1, 1,
     "2026-03-01 09:00:00"),
    ("o'k.pcb", "2026-03-01 10:00:09", ["NoComp"], 0, 0, "2026-03-01 10:00:00"),
    ("d.pcb", "2026-03-04 08:00:25", ["CompErr", "Dump", "Retention", "CompOK", "CompOK"], 2, 1,
     "2026-03-04 08:00:00"),
])
def test_chosen_job(log, job, time, types, comps, dumps, start):
    choose(log, job=job, time=time)
    rows = run(log, "SelectCurrentDayWork.sql")
    assert [r[1] for r in rows] == types
    assert run(log, "SumWorkFileComp.sql") == [(comps,)]
    assert run(log, "SumWorkFileJump.sql") == [(dumps,)]
    assert run(log, "WorkFileStartTime.sql") == [(start,)]
    assert run(log, "WorkFileStopTime.sql") == [(time,)]


def test_entry_columns_carry_the_head_of_a_dump(log):
    choose(log, job="a.pcb", time="2026-03-01 09:00:30")
    dump = [r for r in run(log, "SelectCurrentDayWork.sql") if r[1] == "Dump"]
    assert dump == [("C1|0603|1uF", "Dump", "Head2", "")]


@pytest.mark.parametrize("job, time", [
    ("a.pcb", "2026-03-02 07:00:02"),   # a run that never completed has no completion entry
    ("b.pcb", "2026-03-01 08:00:09"),
    ("", ""),
])
def test_unknown_job_answers_nothing(log, job, time):
    choose(log, job=job, time=time)
    assert run(log, "SelectCurrentDayWork.sql") == []
    assert run(log, "SumWorkFileComp.sql") == [(0,)]
    assert run(log, "WorkFileStartTime.sql") == []
    assert run(log, "WorkFileStopTime.sql") == []
