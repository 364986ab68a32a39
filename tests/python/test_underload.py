"""scripts/test-under-load with ctest and cmake stood in by scripts: what it reports per run and in its
summary, and that the load it starts (busy processes, a build whose compilers are the build's own
children, and writers that sync files) ends with it, also when it is interrupted or runs out of time."""
import os
import re
import signal
import stat
import subprocess
import time
from pathlib import Path

import pytest

SCRIPT = Path(__file__).resolve().parents[2] / "scripts" / "test-under-load"

FAILING = """echo "90% tests passed, 1 tests failed out of 10"
echo "FAIL!  : TestNodeActions::needleWarningTime(reset) 'reads' returned FALSE."
echo "The following tests FAILED:"
echo "	  7 - test_nodeactions (Failed)"
exit 8"""
# The build beside the suite: configuring does nothing, building says so and starts a "compiler" that
# outlives it unless the build's whole process group is ended, cleaning does nothing.
CMAKE = """#!/bin/sh
echo "$* CCACHE_DISABLE=$CCACHE_DISABLE" >> "$RECORD/calls"
case "$*" in
  *"--target clean"*) ;;
  *--build*) echo "[1/9] Building CXX object a.o"; sleep 50 & echo $! >> "$RECORD/compilers"; wait ;;
esac
"""


def ctest_tree(tmp_path, body):
    build = tmp_path / "build"
    build.mkdir()
    (build / "CTestTestfile.cmake").write_text("")
    ctest = tmp_path / "bin" / "ctest"
    ctest.parent.mkdir()
    ctest.write_text(f"#!/bin/sh\n{body}\n")
    ctest.chmod(ctest.stat().st_mode | stat.S_IXUSR)
    cmake = ctest.parent / "cmake"
    cmake.write_text(CMAKE)
    cmake.chmod(cmake.stat().st_mode | stat.S_IXUSR)
    (tmp_path / "record").mkdir()
    (tmp_path / "scratch").mkdir()
    return dict(os.environ, PATH=f"{ctest.parent}:{os.environ['PATH']}", DAVADI_BUILD_DIR=str(build),
                RECORD=str(tmp_path / "record"), TMPDIR=str(tmp_path / "scratch"))


# Seconds for what a test waits on to happen: a margin over the few milliseconds each takes when quiet.
BOUND = 60


def compilers(tmp_path):
    """The process ids of the compilers the stand-in build started so far."""
    record = tmp_path / "record" / "compilers"
    return [int(p) for p in record.read_text().split()] if record.exists() else []


def suites(tmp_path):
    """The process ids of the stand-in suites started so far."""
    record = tmp_path / "record" / "suites"
    return [int(p) for p in record.read_text().split()] if record.exists() else []


def writer_files(tmp_path):
    return list((tmp_path / "build" / "under-load").glob("*/disk/writer-*"))


def assert_load_ended(tmp_path, out):
    """Every load process, every compiler of the build, the build's scratch directory and the writers'
    files are gone (a process the script ended may take a moment to go on a busy machine)."""
    started = compilers(tmp_path)
    assert started
    deadline = time.monotonic() + BOUND
    while any(alive(p) for p in load_pids(out) + started) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert not any(alive(p) for p in load_pids(out) + started)
    assert not any((tmp_path / "scratch").iterdir())
    assert not writer_files(tmp_path)


def load_pids(out):
    return [int(p) for p in re.search(r"load process ids ([0-9 ]+)", out).group(1).split()]


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    # A process that ended but was not yet reaped by its parent counts as gone.
    with open(f"/proc/{pid}/stat") as stat_file:
        return stat_file.read().split(")")[-1].split()[0] != "Z"


@pytest.mark.parametrize("body, code, expected", [
    ("exit 0", 0, ["== run 1: exit 0", "== run 2: exit 0", "2 of 2 runs green"]),
    (FAILING, 1, ["== run 1: exit 8", "failed: 7 - test_nodeactions (Failed)",
                  "row:    TestNodeActions::needleWarningTime(reset)", "0 of 2 runs green"]),
])
def test_reports_each_run_and_ends_its_load(tmp_path, body, code, expected):
    env = ctest_tree(tmp_path, body)
    done = subprocess.run([str(SCRIPT), "--ctest", "-n", "2", "-l", "2", "-b", "3", "-w", "2", "-t", "60"], env=env,
                          capture_output=True, text=True, timeout=2 * BOUND)
    assert done.returncode == code, done.stderr
    for line in expected:
        assert line in done.stdout, done.stdout
    # Each run's line tells the load average it saw beside the processors.
    assert re.search(r"== run 2: .*; load average (mean [0-9.]+, peak [0-9.]+|not read) over the run on [0-9]+ "
                     r"processors", done.stdout), done.stdout
    # Two busy processes (or stress-ng for both), two writers and the build.
    assert "2 disk writers" in done.stdout, done.stdout
    assert len(load_pids(done.stdout)) == (4 if "stress-ng" in done.stdout else 5)
    calls = (tmp_path / "record" / "calls").read_text()
    assert "--build" in calls and "-j 3" in calls and "CCACHE_DISABLE=1" in calls, calls
    assert_load_ended(tmp_path, done.stdout)


# Out of time, the limit is a margin over the stand-in build's start, so that its compiler runs when
# the limit ends the load; interrupted, the script is stopped once the compiler, a writer and the suite
# run; interrupted as the suite starts, the suite itself stops the script in its first moments, when
# the script may not yet hold its id.
@pytest.mark.parametrize("how", ["interrupted", "interrupted as the suite starts", "out of time"])
def test_load_ends_when_the_run_is_cut_short(tmp_path, how):
    # The stand-in suite outlasts the wait for its end unless the script ends it.
    stop = 'kill -TERM "$SCRIPT_PID"; ' if how == "interrupted as the suite starts" else ""
    env = ctest_tree(tmp_path, f'echo $$ >> "$RECORD/suites"; {stop}sleep {2 * BOUND}')
    limit = "10" if how == "out of time" else str(10 * BOUND)
    proc = subprocess.Popen(["bash", "-c", 'SCRIPT_PID=$$ exec "$@"', "script", str(SCRIPT), "--ctest", "-n", "1",
                             "-l", "2", "-b", "2", "-w", "1", "-t", limit],
                            env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    first = proc.stdout.readline() + proc.stdout.readline()
    if how == "interrupted":
        deadline = time.monotonic() + BOUND
        while not (compilers(tmp_path) and suites(tmp_path) and writer_files(tmp_path)) \
                and time.monotonic() < deadline:
            time.sleep(0.05)
        proc.send_signal(signal.SIGTERM)
    out, _ = proc.communicate(timeout=2 * BOUND)
    assert proc.returncode != 0
    assert_load_ended(tmp_path, first + out)
    # The suite goes with it, its tests too.
    started = suites(tmp_path)
    deadline = time.monotonic() + BOUND
    while any(alive(p) for p in started) and time.monotonic() < deadline:
        time.sleep(0.05)
    assert started and not any(alive(p) for p in started)
