"""The README's screenshot recipes of the job pages, each run as scripts/run runs it: the demo job made
afresh, the picture taken under Xvfb against the simulator, with a private install and work directory.
Each picture must show the job (its rows, its materials, its board), never the empty page of a job-file
frame without a job or the "File error!" tip. The programs come from CTest's environment; CTest runs each
recipe as a test of its own (tryout_recipes.<picture>), each with its own display and simulator. The
demo job's parts lie on the stacks the simulator fills with them (tryout_recipes.demo_stacks). The README's
warning recipe pictures its warning (tryout_recipes.dialog_<row>)."""
import contextlib
import json
import os
import re
import shlex
import shutil
import socket
import sqlite3
import subprocess
import tempfile
import time
from pathlib import Path

import pytest

TOP = Path(__file__).resolve().parents[3]
RECIPE = "scripts/run --all-pages --demo-job --screenshot "
# What only the demo job's page shows, by the page a recipe pictures.
SHOWS = {
    "files": ["demo.pcb"],
    "coordinateList": ["U1", "NE555", "SOIC8"],
    "pcb": ["PcbFiducial", "128", "102"],
    "materiel": ["NE555", "LeftStack01"],
    "component": ["U1", "NE555"],
    "work": ["U1", "NE555"],
}
EMPTY_PAGE = ("File error!", "文件错误!")
# What davadi-sim fills each stack with at its start (its seeded feeders), as the part's length and
# width in millimetres.
SIMULATOR_STOCK = {
    **{"LeftStack%02d" % n: (1.6, 0.8) if n % 2 else (1.0, 0.5) for n in range(1, 6)},
    **{"RightStack%02d" % n: (1.6, 0.8) for n in range(1, 6)},
    "VibrationFeeder01": (2.9, 1.3), "Tray01": (7.0, 7.0), "Tray02": (4.9, 3.9),
}
DEMO_JOB = TOP / "tests" / "startup" / "tryout" / "demojob.py"
# Seconds for one program of a recipe: a margin over a picture's own bounds (its start, the delay, and
# each expression's wait for a busy machine, at most 30 s; about 12 s in all on a quiet machine).
LIMIT = 300
# Seconds for the display and the simulator to say they listen (well under one on a quiet machine).
START_LIMIT = 60


def recipes():
    lines = [line.strip() for line in (TOP / "README.md").read_text(encoding="utf-8").splitlines()]
    return [shlex.split(line)[1:] for line in lines if line.startswith(RECIPE)]


def picture_name(arguments):
    """A recipe's name: its picture's file name without the extension."""
    return Path(arguments[arguments.index("--screenshot") + 1]).stem


def pictured(arguments):
    """The page a recipe pictures: the file list, an edit sub-page or the work page."""
    expression = "; ".join(value for option, value in zip(arguments, arguments[1:]) if option == "--eval")
    mode = re.search(r'pageEvent\.filePage = "(\w+)"', expression)
    sub = re.search(r'editEvent\.currentPage = "(\w+)"', expression)
    mode = mode.group(1) if mode else "files"
    return sub.group(1) if mode == "edit" and sub else mode


def program_arguments(arguments, texts):
    """The screenshot program's arguments for scripts/run's, as scripts/run hands them on, with the
    texts the test looks for: the picture waits for the page to show them (at most 120 s more, within
    LIMIT), which a busy machine may hold back past any settling time."""
    out, rest = [], list(arguments)
    while rest:
        word = rest.pop(0)
        if word == "--screenshot":
            out.insert(0, rest.pop(0))
        elif word == "--demo-job":
            out += ["--job", "demo.pcb"]
        else:
            out.append(word)
    shows = [word for text in SHOWS[pictured(arguments)] for word in ("--shows", text)]
    # A longer settling time than scripts/run's: the suite shares the machine with the others.
    return out + ["--texts", str(texts), "--delay", "6000"] + shows


def started(command, pattern):
    """A process in a session of its own, and the groups of the first match of `pattern` (a line by
    line pattern) in its output."""
    output = tempfile.TemporaryFile()
    process = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL,
                               start_new_session=True)
    deadline = time.monotonic() + START_LIMIT
    while time.monotonic() < deadline and process.poll() is None:
        output.seek(0)
        found = re.search(pattern, output.read().decode(errors="replace"), re.M)
        if found:
            return process, found.groups()
        time.sleep(0.05)
    process.kill()
    process.wait()
    raise RuntimeError("%s did not start" % command[0])


def copy_present(source, target):
    """Copies a file of the install directory as it stands: other suites run from it while it is
    copied, and a file gone since the folder was listed (a temporary file renamed) is left out. The
    interpreter's byte-code caches, which they write there, are left for the copy to rebuild."""
    try:
        shutil.copy2(source, target)
    except FileNotFoundError:
        if os.path.exists(source):
            raise


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=5)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()


@pytest.fixture(scope="module")
def machine(tmp_path_factory):
    root = tmp_path_factory.mktemp("recipes")
    app, work = root / "app", root / "work"
    shutil.copytree(os.environ["DAVADI_RECIPE_APPDIR"], app, ignore=shutil.ignore_patterns("__pycache__"),
                    copy_function=copy_present)
    work.mkdir()
    xvfb, (display,) = started(["Xvfb", "-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                               r"^(\d+)$")
    simulator = None
    try:
        simulator, (port, cameras) = started(
            [os.environ["DAVADI_RECIPE_SIMULATOR"], "--port", "0", "--time-scale", "1"],
            # Both lines come out in one write; the cameras' only when their port was free.
            r"^listening on 127\.0\.0\.1:(\d+)$(?:\ncameras on 127\.0\.0\.1:(\d+)$)?")
        env = {k: v for k, v in os.environ.items() if not k.startswith("QT_")}
        env.update(DISPLAY=":" + display, DAVADI_APP_DIR=str(app) + "/", DAVADI_WORK_DIR=str(work) + "/",
                   DAVADI_BRIDGE_HOST="127.0.0.1", DAVADI_BRIDGE_PORT=port, DAVADI_LOCAL_IP="127.0.0.1")
        if cameras:
            env.update(DAVADI_CAMERA_PORT=cameras)
        yield env, root
    finally:
        if simulator:
            stop(simulator)
        stop(xvfb)


def readme_warning():
    """The dialog request of the README's warning example."""
    found = re.search(r"""--dialog '(\{"dialog":"warning"[^']*\})'""", (TOP / "README.md").read_text(encoding="utf-8"))
    assert found, "the README has no --dialog example of a warning"
    return json.loads(found.group(1))


def test_readme_lists_a_recipe_for_every_job_page():
    assert sorted(pictured(r) for r in recipes()) == sorted(SHOWS)


@pytest.mark.parametrize("arguments", recipes(), ids=picture_name)
def test_recipe_pictures_the_demo_job(machine, arguments):
    env, root = machine
    demo = subprocess.run([str(DEMO_JOB)], env=env,
                          capture_output=True, text=True, timeout=LIMIT)
    assert demo.returncode == 0, demo.stderr
    picture = root / (picture_name(arguments) + ".png")
    texts = picture.with_suffix(".txt")
    command = program_arguments(arguments, texts)
    command[0] = str(picture)
    shot = subprocess.run([os.environ["DAVADI_RECIPE_SCREENSHOT"], *command], env=env, capture_output=True,
                          text=True, timeout=LIMIT)
    assert shot.returncode == 0, shot.stderr
    assert picture.stat().st_size > 0
    shown = texts.read_text(encoding="utf-8").splitlines()
    # Every text in full on a failure, with what the program said.
    listing = "\n".join(shown) + "\n--- stderr ---\n" + shot.stderr
    for word in SHOWS[pictured(arguments)]:
        assert word in shown, f"{word!r} not shown:\n{listing}"
    for tip in EMPTY_PAGE:
        assert not any(tip in line for line in shown), listing


# The README's recipe as it stands (no text to wait for) on a job whose materials were all deleted:
# the program waits for the table to fill, then says the picture shows an empty table and fails.
def test_a_recipe_that_pictures_an_empty_table_fails(machine):
    env, root = machine
    demo = subprocess.run([str(DEMO_JOB)], env=env, capture_output=True, text=True, timeout=LIMIT)
    assert demo.returncode == 0, demo.stderr
    work = Path(env["DAVADI_WORK_DIR"])
    shutil.copy(work / "demo.pcb", work / "empty.pcb")
    with contextlib.closing(sqlite3.connect(str(work / "empty.pcb"))) as db, db:
        db.execute("DELETE FROM [Materiel]")
    arguments = next(r for r in recipes() if pictured(r) == "materiel")
    command = [word if word != "demo.pcb" else "empty.pcb"
               for word in program_arguments(arguments, root / "empty.txt")
               if word not in SHOWS["materiel"] and word != "--shows"]
    command[0] = str(root / "empty.png")
    shot = subprocess.run([os.environ["DAVADI_RECIPE_SCREENSHOT"], *command, "--show-limit", "5000"], env=env,
                          capture_output=True, text=True, timeout=LIMIT)
    assert shot.returncode != 0
    assert "the picture shows an empty table" in shot.stderr, shot.stderr


# A run of the demo job on the simulator picks each part where the simulator keeps it: every component's
# stack holds parts of its footprint's size.
def test_each_part_of_the_demo_job_lies_on_a_stack_the_simulator_fills_with_it(tmp_path):
    app, work = tmp_path / "app", tmp_path / "work"
    shutil.copytree(os.environ["DAVADI_RECIPE_APPDIR"], app, ignore=shutil.ignore_patterns("__pycache__"),
                    copy_function=copy_present)
    work.mkdir()
    env = dict(os.environ, DAVADI_APP_DIR=str(app) + "/", DAVADI_WORK_DIR=str(work) + "/")
    demo = subprocess.run([str(DEMO_JOB)], env=env, capture_output=True, text=True, timeout=LIMIT)
    assert demo.returncode == 0, demo.stderr
    with contextlib.closing(sqlite3.connect(str(work / "demo.pcb"))) as db:
        db.execute("ATTACH DATABASE ? AS library", (str(app / "library.db"),))
        placed = db.execute("SELECT c.[Designator], m.[Stack], f.[Length], f.[Width] FROM [Component] c"
                            " JOIN [Materiel] m ON m.[Name] = c.[Materiel] AND m.[Footprint] = c.[Footprint]"
                            " JOIN library.[FootprintLib] f ON f.[Name] = c.[Footprint] ORDER BY c.rowid").fetchall()
    assert len(placed) == 7
    assert [(d, s, (l, w), SIMULATOR_STOCK.get(s)) for d, s, l, w in placed if SIMULATOR_STOCK.get(s) != (l, w)] == []


# Rows of the README's warning recipe: the screenshot program's further arguments, whether a bridge answers,
# and whether the request opens a warning.
WARNING_ROWS = {
    "main": ([], True, True),
    "all_pages_1280x720": (["--all-pages", "--size", "1280x720"], True, True),
    # The program's own warning (no connection, 3 s after the start) replaces the one asked for early on;
    # the picture, held past it for a text never shown, must show the one asked for again.
    "no_bridge": (["--delay", "1000", "--shows", "a text never shown", "--show-limit", "8000"], False, True),
    "without_open": ([], True, False),
}


def unused_port():
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        return str(listener.getsockname()[1])


# The README's warning recipe, as scripts/run hands it on, shows the warning with its text whatever the
# program's start-up does to its warnings. The same request without "opt":"open" opens none, and the
# program fails, saying so.
@pytest.mark.parametrize("window, bridge, opened", WARNING_ROWS.values(), ids=WARNING_ROWS.keys())
def test_readme_warning_recipe_pictures_the_warning(machine, window, bridge, opened):
    env, root = machine
    if not bridge:
        env = dict(env, DAVADI_BRIDGE_PORT=unused_port())
    request = readme_warning()
    if not opened:
        del request["opt"]
    picture, texts = root / "warning.png", root / "warning.txt"
    shot = subprocess.run([os.environ["DAVADI_RECIPE_SCREENSHOT"], str(picture), "--dialog", json.dumps(request),
                           "--texts", str(texts), *window], env=env, capture_output=True, text=True, timeout=LIMIT)
    if not opened:
        assert shot.returncode != 0
        assert "is not on the picture: no warning dialog is open" in shot.stderr, shot.stderr
        return
    assert shot.returncode == 0, shot.stderr
    shown = texts.read_text(encoding="utf-8").splitlines()
    assert request["content"] in shown, "\n".join(shown) + "\n--- stderr ---\n" + shot.stderr
