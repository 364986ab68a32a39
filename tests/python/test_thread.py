import os
import subprocess
import sys
import threading
import time

import pytest


def log_lines(workdir):
    files = sorted((workdir / "log").glob("*.log"))
    return [line for f in files for line in f.read_text(encoding="utf-8").splitlines()]


def message(thread, text):
    return thread.message({"opt": "log", "context": text})


def housekeepers():
    return [t for t in threading.enumerate() if t.name == "log-housekeeping"]


def test_every_line_is_on_disk_when_message_returns(mods, workdir):
    thread = mods.thread
    message(thread, "before start")
    assert thread.start() == "ok"
    for i in range(200):
        message(thread, "line %d 贴片" % i)
        if i % 50 == 0:
            assert log_lines(workdir)[-1].endswith("line %d 贴片" % i)  # read while still open
    lines = log_lines(workdir)
    assert len(lines) == 201
    assert lines[0].endswith(" before start") and lines[-1].endswith(" line 199 贴片")
    assert lines[1][:4].isdigit() and lines[1][10] == " "  # date and time first


def test_stop_is_safe_twice_and_logging_goes_on_after_it(mods, workdir):
    thread = mods.thread
    thread.start()
    thread.start()
    assert len(housekeepers()) == 1
    assert thread.stop() == "ok"
    assert thread.stop() == "ok"
    assert not housekeepers()
    message(thread, "after stop")
    assert log_lines(workdir)[-1].endswith(" after stop")


def test_other_messages_write_nothing(mods, workdir):
    assert mods.thread.message({"opt": "other", "context": "x"}) != "ok"
    assert mods.thread.message("just text") != "ok"
    assert mods.thread.message({"opt": "log", "context": 12}) == "ok"
    lines = log_lines(workdir)
    assert len(lines) == 1 and lines[0].endswith(" 12")


def test_no_line_is_lost_when_the_process_ends_abruptly(appdir, workdir):
    script = ("import os, thread\n"
              "thread.start()\n"
              "for i in range(50): thread.message({'opt': 'log', 'context': 'n%d' % i})\n"
              "os._exit(0)\n")
    env = dict(os.environ, PYTHONPATH=str(appdir / "python"))
    subprocess.run([sys.executable, "-c", script], env=env, timeout=60, check=True)
    lines = log_lines(workdir)
    assert [line.split(" ")[-1] for line in lines] == ["n%d" % i for i in range(50)]


def test_old_day_files_are_removed(mods, workdir):
    thread = mods.thread
    (workdir / "log").mkdir()
    now = time.time()
    for name, age_days in [("old.log", 40), ("recent.log", 3), ("keep.txt", 90)]:
        path = workdir / "log" / name
        path.write_text("x\n")
        os.utime(path, (now - age_days * 86400, now - age_days * 86400))
    assert thread.remove_old_logs(now) == ["old.log"]
    assert sorted(p.name for p in (workdir / "log").iterdir()) == ["keep.txt", "recent.log"]
