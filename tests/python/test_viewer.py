"""The viewer starts the desktop's opener detached, only with a display and a file; each refusal is
logged and answered False."""
import os
import stat
import sys
import time

import pytest

RECORDER = """#!%s
import json, os, sys
with open(os.environ["VIEWER_RECORD"], "a") as f:
    f.write(json.dumps({"argv": sys.argv[1:], "sid": os.getsid(0) == os.getpid()}) + "\\n")
"""


@pytest.fixture
def viewer(mods, tmp_path, monkeypatch):
    """The viewer with a recording stand-in as its opener and no display."""
    program = tmp_path / "recording-opener"
    program.write_text(RECORDER % sys.executable)
    program.chmod(program.stat().st_mode | stat.S_IXUSR)
    record = tmp_path / "record.jsonl"
    monkeypatch.setenv("DAVADI_VIEWER", str(program))
    monkeypatch.setenv("VIEWER_RECORD", str(record))
    monkeypatch.delenv("DISPLAY", raising=False)
    monkeypatch.delenv("WAYLAND_DISPLAY", raising=False)
    mods.viewer.record = record
    return mods.viewer


def recorded(record, count=1, seconds=5.0):
    import json
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if record.exists():
            lines = record.read_text().splitlines()
            if len(lines) >= count:
                return [json.loads(line) for line in lines]
        time.sleep(0.02)
    return []


def log_text(workdir):
    return "".join(p.read_text() for p in (workdir / "log").glob("*.log"))


@pytest.mark.parametrize("display", ["DISPLAY", "WAYLAND_DISPLAY"])
def test_with_a_display_the_opener_starts_with_the_file(viewer, tmp_path, monkeypatch, display):
    note = tmp_path / "更新 说明 #1.txt"
    note.write_text("notes")
    monkeypatch.setenv(display, ":99")
    assert viewer.show(str(note)) is True
    assert recorded(viewer.record) == [{"argv": [str(note)], "sid": True}]


def test_further_arguments_go_before_the_file(viewer, tmp_path, monkeypatch):
    video = tmp_path / "help.mp4"
    video.write_bytes(b"")
    monkeypatch.setenv("DISPLAY", ":99")
    assert viewer.show(str(video), "--fullscreen") is True
    assert recorded(viewer.record)[0]["argv"] == ["--fullscreen", str(video)]


def test_without_a_display_nothing_starts(viewer, tmp_path, workdir):
    note = tmp_path / "note.txt"
    note.write_text("notes")
    assert viewer.show(str(note)) is False
    assert "viewer: no display" in log_text(workdir)
    time.sleep(0.2)
    assert not viewer.record.exists()


@pytest.mark.parametrize("path", ["/nonexistent/note.txt", "", None, 5])
def test_a_missing_file_is_refused(viewer, monkeypatch, workdir, path):
    monkeypatch.setenv("DISPLAY", ":99")
    assert viewer.show(path) is False
    assert "viewer: no file to show" in log_text(workdir)


def test_a_missing_opener_is_refused(viewer, tmp_path, monkeypatch, workdir):
    note = tmp_path / "note.txt"
    note.write_text("notes")
    monkeypatch.setenv("DISPLAY", ":99")
    monkeypatch.setenv("DAVADI_VIEWER", str(tmp_path / "no-such-program"))
    assert viewer.show(str(note)) is False
    assert "viewer: no program" in log_text(workdir)


def test_the_desktop_opener_is_the_default(viewer, monkeypatch):
    monkeypatch.delenv("DAVADI_VIEWER")
    assert viewer.opener() == "xdg-open"
