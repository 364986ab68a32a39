"""The list of job files, the log summary by type, and the help video's start."""
import os
import re
import time

import pytest

from conftest import make_db
from test_viewer import log_text, recorded, viewer  # noqa: F401 - the viewer fixture

STAMP = re.compile(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d")


@pytest.fixture
def listed(mods, workdir):
    """Job files with known change times (newest first: b, C, a) and files that are no job files."""
    now = time.time()
    for age, name in [(30, "a-board.pcb"), (10, "b-Panel.PCB"), (20, "C-odd.Pcb"), (5, "notes.txt"),
                      (5, "pcb"), (5, "x.pcb.bak")]:
        (workdir / name).write_bytes(b"")
        os.utime(workdir / name, (now - age, now - age))
    (workdir / "folder.pcb").mkdir()
    os.symlink("/etc/hostname", str(workdir / "link.pcb"))
    return mods.file


@pytest.mark.parametrize("sort, search, names", [
    ("time", "", ["b-Panel.PCB", "C-odd.Pcb", "a-board.pcb"]),
    ("name", "", ["a-board.pcb", "b-Panel.PCB", "C-odd.Pcb"]),
    ("time", "PANEL", ["b-Panel.PCB"]),
    ("name", "o", ["a-board.pcb", "C-odd.Pcb"]),
    ("name", "%", []),
    ("time", "zzz", []),
])
def test_the_list_holds_the_job_files(listed, sort, search, names):
    entries = listed.filelist(sort, search)
    assert [e["fileName"] for e in entries] == names
    for e in entries:
        assert STAMP.fullmatch(e["modifyTime"]) and STAMP.fullmatch(e["birthTime"])


def test_times_are_shown_in_local_time(listed, workdir):
    os.utime(workdir / "a-board.pcb", (1700000000, 1700000000))
    entry = [e for e in listed.filelist("name", "a-board") if e][0]
    assert entry["modifyTime"] == time.strftime("%Y-%m-%d %H:%M:%S", time.localtime(1700000000))
    assert entry["birthTime"] >= entry["modifyTime"]  # made now, changed "in 2023"


LOG_SQL = """
CREATE TABLE log (Time TEXT, Name TEXT, Type TEXT, Value TEXT, Extend TEXT, Image TEXT);
CREATE TABLE attch (Name TEXT NOT NULL PRIMARY KEY, Value TEXT, Extend TEXT);
INSERT INTO attch VALUES ('Date', '2026-12-1%', ''), ('File', 'it''s.pcb', '2026-12-12 10:00:00');
INSERT INTO log (Time, Name, Type, Value) VALUES
  ('2026-12-12 09:00:00', 'it''s.pcb', 'Run', 'Key'),
  ('2026-12-12 09:01:00', 'it''s.pcb', 'CompOK', 'R1'),
  ('2026-12-12 09:02:00', 'it''s.pcb', 'CompOK', 'R2'),
  ('2026-12-12 09:03:00', 'it''s.pcb', 'Dump', 'R3'),
  ('2026-12-12 10:00:00', 'it''s.pcb', 'Abort', 'Complete'),
  ('2026-12-12 11:00:00', 'it''s.pcb', 'CompOK', 'later run'),
  ('2026-12-12 09:30:00', 'other.pcb', 'CompOK', 'R1');
"""


def test_run_type_sums_up_the_chosen_job(mods, appdir, workdir):
    make_db(appdir / "log.db", LOG_SQL)
    assert mods.logshow.runType() == {"Abort": 1, "CompOK": 2, "Dump": 1, "Run": 1}
    mods.thread.stop()  # writes out the log
    assert "runType it's.pcb: Abort 1, CompOK 2, Dump 1, Run 1" in log_text(workdir)


def test_run_type_without_a_chosen_job_counts_nothing(mods, appdir):
    make_db(appdir / "log.db", LOG_SQL + "UPDATE attch SET Value = '', Extend = '' WHERE Name = 'File';")
    assert mods.logshow.runType() == {}


def test_the_help_video_starts_detached(viewer, mods, tmp_path, monkeypatch):  # noqa: F811
    video = tmp_path / "video" / "新建文件与坐标导入.mp4"
    video.parent.mkdir()
    video.write_bytes(b"\0")
    monkeypatch.setenv("DISPLAY", ":99")
    assert mods.videoinfo.start_file(str(video)) == "ok"
    assert recorded(viewer.record)[0]["argv"] == [str(video)]


def test_a_missing_video_is_a_logged_refusal(viewer, mods, tmp_path, workdir, monkeypatch):  # noqa: F811
    monkeypatch.setenv("DISPLAY", ":99")
    assert mods.videoinfo.start_file(str(tmp_path / "none.mp4")) == "not shown"
    mods.thread.stop()
    assert "viewer: no file to show" in log_text(workdir)
