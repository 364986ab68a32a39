"""scripts/run and scripts/test on a copy of the scripts folder, with cmake, ctest, the setup and the program
stood in by scripts that record their arguments: what gets built, with how many jobs, and the usage text;
and the README's page list and simulator stock against the sources they describe."""
import os
import re
import shutil
import stat
import subprocess
from pathlib import Path

import pytest

TOP = Path(__file__).resolve().parents[2]


def stub(path, body="exit 0"):
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(f"#!/bin/sh\n{body}\n")
    path.chmod(path.stat().st_mode | stat.S_IXUSR)


@pytest.fixture
def tree(tmp_path):
    (tmp_path / "scripts").mkdir()
    for name in ("run", "test"):
        shutil.copy(TOP / "scripts" / name, tmp_path / "scripts" / name)
    stub(tmp_path / "scripts" / "setup")
    (tmp_path / "src" / "qml").mkdir(parents=True)
    shutil.copy(TOP / "src" / "qml" / "main.qml", tmp_path / "src" / "qml")
    (tmp_path / "tests" / "startup" / "tryout").mkdir(parents=True)
    shutil.copy(TOP / "tests" / "startup" / "tryout" / "AllPages.qml", tmp_path / "tests" / "startup" / "tryout")
    (tmp_path / "install" / "language").mkdir(parents=True)
    for translation in (TOP / "install" / "language").glob("*.ts"):
        (tmp_path / "install" / "language" / translation.name).touch()
    log = tmp_path / "calls.log"
    for tool in ("cmake", "ctest"):
        stub(tmp_path / "bin" / tool, f'echo "{tool} $*" >> "{log}"')
    stub(tmp_path / "build" / "src" / "davadi", f'echo "davadi $*" >> "{log}"')
    for program in ("davadi_screenshot", "davadi_tryout"):
        stub(tmp_path / "build" / "tests" / "startup" / program, f'echo "{program} $*" >> "{log}"')
    stub(tmp_path / "tests" / "startup" / "tryout" / "demojob.py",
         f'echo "demojob $DAVADI_APP_DIR $DAVADI_WORK_DIR" >> "{log}"; exit ${{DEMO_STATUS:-0}}')
    env = dict(os.environ, PATH=f"{tmp_path / 'bin'}:{os.environ['PATH']}", DISPLAY=":0",
               DAVADI_BUILD_DIR=str(tmp_path / "build"), DAVADI_WORK_DIR=str(tmp_path / "work"))
    env.pop("DAVADI_JOBS", None)
    return tmp_path, env, log


def run(tree, *args, jobs=None):
    top, env, log = tree
    if jobs:
        env = dict(env, DAVADI_JOBS=jobs)
    done = subprocess.run([str(top / "scripts" / args[0]), *args[1:]], env=env, capture_output=True, text=True,
                          timeout=60)
    calls = log.read_text().splitlines() if log.exists() else []
    return done, calls


# The scripts default to `nproc`: the processors this process may run on, fewer than the machine has
# when it is held to some of them.
PROCESSORS = str(len(os.sched_getaffinity(0)))


@pytest.mark.parametrize("args, jobs, expected, targets", [
    (["--no-sim"], None, PROCESSORS, "davadi davadi-sim appdir"),
    (["--no-sim"], "2", "2", "davadi davadi-sim appdir"),
    (["--no-sim", "--screenshot", "shot.png"], "1", "1", "davadi davadi-sim appdir davadi_screenshot"),
    (["--no-sim", "--all-pages"], "1", "1", "davadi davadi-sim appdir davadi_tryout"),
])
def test_run_builds_only_what_a_run_needs(tree, args, jobs, expected, targets):
    done, calls = run(tree, "run", *args, jobs=jobs)
    assert done.returncode == 0, done.stderr
    build = [c for c in calls if c.startswith("cmake --build")]
    assert build == [f"cmake --build {tree[0] / 'build'} -j {expected} --target {targets}"]


# The job-file, library and log pages are pictured only in the try-out window.
@pytest.mark.parametrize("args, program", [
    (["--all-pages"], "davadi_tryout"),
    (["--screenshot", "s.png", "--page", "tools"], "davadi_screenshot s.png --page tools"),
    (["--all-pages", "--screenshot", "s.png", "--page", "library"], "davadi_screenshot s.png --page library --all-pages"),
    (["--all-pages", "--screenshot", "s.png", "--page", "file"], "davadi_screenshot s.png --page file --all-pages"),
    (["--screenshot", "s.png", "--page", "library"], None),
    (["--all-pages", "--screenshot", "s.png", "--page", "work"], None),
])
def test_run_pages_of_each_window(tree, args, program):
    done, calls = run(tree, "run", "--no-sim", *args)
    started = [c.strip() for c in calls if c.startswith("davadi_")]
    if program is None:
        assert done.returncode == 2 and "unknown page" in done.stderr
        assert started == []
    else:
        assert done.returncode == 0, done.stderr
        assert started == [program]


# The language is that run's, for every program; the demo job is made before the try-out window starts,
# in the directories the program gets, and held as its current job.
@pytest.mark.parametrize("args, expected", [
    (["--language", "english"], ["davadi --language english"]),
    (["--language", "chinese", "--", "-style", "fusion"], ["davadi --language chinese -style fusion"]),
    (["--all-pages", "--language", "chinese"], ["davadi_tryout --language chinese"]),
    (["--screenshot", "s.png", "--language", "english", "--page", "tools"],
     ["davadi_screenshot s.png --page tools --language english"]),
    (["--all-pages", "--demo-job"], ["demojob {app} {work}", "davadi_tryout --job demo.pcb"]),
    (["--all-pages", "--demo-job", "--screenshot", "s.png", "--page", "file"],
     ["demojob {app} {work}", "davadi_screenshot s.png --page file --all-pages --job demo.pcb"]),
    (["--all-pages", "--demo-job", "--language", "english"],
     ["demojob {app} {work}", "davadi_tryout --language english --job demo.pcb"]),
    (["--language", "klingon"], "no translation 'klingon'"),
    (["--language", "../language/english"], "no translation"),
    (["--demo-job"], "--demo-job goes with --all-pages"),
    (["--demo-job", "--screenshot", "s.png"], "--demo-job goes with --all-pages"),
])
def test_run_language_and_demo_job(tree, args, expected):
    done, calls = run(tree, "run", "--no-sim", *args)
    started = [c.strip() for c in calls if not c.startswith(("cmake", "ctest"))]
    if isinstance(expected, str):
        assert done.returncode == 2 and expected in done.stderr, done.stderr
        assert calls == []
    else:
        assert done.returncode == 0, done.stderr
        app, work = tree[0] / "build" / "appdir", tree[0] / "work"
        assert started == [e.format(app=f"{app}/", work=work) for e in expected]


def test_run_starts_no_program_when_the_demo_job_fails(tree):
    top, env, log = tree
    tree = (top, dict(env, DEMO_STATUS="1"), log)
    done, calls = run(tree, "run", "--no-sim", "--all-pages", "--demo-job")
    assert done.returncode != 0
    assert [c for c in calls if c.startswith("davadi")] == []


@pytest.mark.parametrize("jobs, expected", [(None, PROCESSORS), ("3", "3")])
def test_test_script_caps_jobs(tree, jobs, expected):
    done, calls = run(tree, "test", jobs=jobs)
    assert done.returncode == 0, done.stderr
    assert f"cmake --build {tree[0] / 'build'} -j {expected}" in calls
    assert any(c.startswith("ctest") and f"-j {expected}" in c for c in calls)


@pytest.mark.parametrize("flag", ["--help", "-h"])
def test_run_help_prints_usage_and_builds_nothing(tree, flag):
    done, calls = run(tree, "run", flag)
    assert done.returncode == 0
    assert done.stdout.startswith("usage: scripts/run")
    for word in ("--no-sim", "--screenshot", "DAVADI_JOBS", "DAVADI_BUILD_DIR"):
        assert word in done.stdout
    assert "set -euo" not in done.stdout
    assert calls == []


def read(*parts):
    return (TOP.joinpath(*parts)).read_text(encoding="utf-8")


def test_readme_matches_the_main_window_and_the_simulator_stock():
    readme = read("README.md")
    pages = re.findall(r'page: "([a-z]+)"', read("src", "qml", "main.qml"))
    assert pages == ["manual", "setting", "tools"]
    offered = re.search(r"The main window offers the ([a-z, ]+) pages", readme).group(1)
    assert [p.rstrip("s") for p in re.split(r", | and ", offered)] == [p.rstrip("s") for p in pages]
    sim = read("sim", "main.cpp")
    slots = re.search(r"seededSlots\(\{([^}]*)\}\)", sim).group(1)
    types = [t for t in re.findall(r'"([A-Z0-9]+)"', slots) if t != "Empty"]
    seed = read("install", "sql", "seed", "setting.sql")
    heads = re.findall(r"\('Head([12])Nozzle', '([A-Z0-9]+)'", seed)
    assert types and len(heads) == 2
    section = readme[readme.index("### What the simulator holds"):]
    section = section[:section.index("\n### ", 1)]
    for name in types + [t for _, t in heads]:
        assert name in section, name


def test_try_out_window_places_every_page_folder():
    window = read("tests", "startup", "tryout", "AllPages.qml")
    assert re.findall(r'label: "[^"]*", page: "([a-z]+)"', window) == ["manual", "setting", "tools", "file", "library", "log"]
    for form in ("PageManualForm", "PageSettingForm", "PageToolsForm", "PageEditForm", "PageLibrarysForm",
                 "PageLogInfoForm", "Dialogs"):
        assert form + " {" in window, form
    readme = read("README.md")
    assert "scripts/run --all-pages" in readme
    assert "not this configuration's main window" in readme


def test_readme_eval_example_names_sub_pages_that_exist():
    readme = read("README.md")
    examples = re.findall(r'(\w+)Event\.currentPage = "(\w+)"', readme)
    assert examples
    for event, page in examples:
        folder = {"setting": "setting", "tools": "tools", "manual": "manual", "library": "librarys", "log": "loginfo",
                  "edit": "edit"}[event]
        sources = "".join(p.read_text(encoding="utf-8") for p in (TOP / "src" / "qml" / folder).glob("*.qml"))
        assert f'"{page}"' in sources, (event, page)
