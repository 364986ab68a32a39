import inspect
import pathlib

from conftest import MODULES, SOURCE


def test_every_installed_module_is_present_and_imports(mods):
    assert sorted(p.stem for p in SOURCE.glob("*.py")) == sorted(MODULES)
    for name in MODULES:
        module = getattr(mods, name)
        assert pathlib.Path(module.__file__).parent.parent.name == "app"  # the copy, not the source


def test_functions_take_the_arguments_callers_pass(mods):
    def positional(func):
        params = inspect.signature(func).parameters.values()
        required = sum(1 for p in params if p.default is p.empty)
        return required, len(inspect.signature(func).parameters)

    assert positional(mods.thread.start) == (0, 0)
    assert positional(mods.thread.stop) == (0, 0)
    assert positional(mods.thread.message) == (1, 1)
    assert positional(mods.file.edit_backup) == (1, 2)       # ("save",) and ("backup", name)
    assert positional(mods.file.dcam_algo_list) == (0, 1)    # () and (name,)
    assert positional(mods.database.tray_chip)[0] <= 3 <= positional(mods.database.tray_chip)[1]
    assert positional(mods.database.nozzle_type) == (2, 2)


def test_paths_follow_the_environment_and_names_are_checked(mods, appdir, monkeypatch):
    assert mods.base.app_dir() == str(appdir) + "/"
    monkeypatch.delenv("DAVADI_APP_DIR")
    assert mods.base.app_dir() == str(appdir) + "/"  # the folder that holds the modules' folder
    for bad in ["", ".", "..", "../x.pcb", "a/b.pcb", "a\\b", "x\x01.pcb", 7]:
        try:
            mods.base.check_name(bad)
        except ValueError:
            continue
        raise AssertionError("accepted %r" % (bad,))
    assert mods.base.check_name("板1.pcb") == "板1.pcb"
