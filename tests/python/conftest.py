"""Each test gets a temporary install directory holding copies of the installed modules and its own
small databases, and a temporary work directory; the modules are imported afresh from there."""
import importlib
import pathlib
import shutil
import sqlite3
import sys
import types

import pytest

SOURCE = pathlib.Path(__file__).resolve().parents[2] / "install" / "python"
MODULES = ["anchoring", "base", "board", "database", "file", "thread", "image", "videoinfo", "compsort", "tsp", "logshow", "viewer"]

sys.dont_write_bytecode = True


def make_db(path, sql):
    """Creates a database file from a few SQL statements."""
    db = sqlite3.connect(str(path))
    try:
        db.executescript(sql)
        db.commit()
    finally:
        db.close()


def _forget_modules():
    for name in MODULES:
        sys.modules.pop(name, None)


@pytest.fixture
def appdir(tmp_path, monkeypatch):
    app = tmp_path / "app"
    (app / "python").mkdir(parents=True)
    for source in SOURCE.glob("*.py"):
        shutil.copy(source, app / "python" / source.name)
    work = tmp_path / "work"
    work.mkdir()
    monkeypatch.setenv("DAVADI_APP_DIR", str(app) + "/")
    monkeypatch.setenv("DAVADI_WORK_DIR", str(work) + "/")
    monkeypatch.syspath_prepend(str(app / "python"))
    _forget_modules()
    yield app
    if "thread" in sys.modules:
        sys.modules["thread"].stop()
    _forget_modules()


@pytest.fixture
def workdir(appdir, tmp_path):
    return tmp_path / "work"


@pytest.fixture
def mods(appdir):
    """The installed modules, imported from the temporary install directory."""
    return types.SimpleNamespace(**{name: importlib.import_module(name) for name in MODULES})


def reimport(name):
    """The module loaded again from its file, as after a restart of the program."""
    sys.modules.pop(name, None)
    return importlib.import_module(name)
