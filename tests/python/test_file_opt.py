"""The pages' file operations: one dispatcher, modes added by registration, names kept in their folder;
and the working copy that the job-editing functions edit."""
import os

import pytest

from conftest import make_db, reimport

JOB_SQL = "CREATE TABLE [PCB] ([Name] TEXT, [Value] TEXT); INSERT INTO [PCB] VALUES ('Thickness', '1.6');"


@pytest.fixture
def file(mods, workdir):
    make_db(workdir / "board.pcb", JOB_SQL)
    make_db(workdir / "other.pcb", JOB_SQL)
    return mods.file


@pytest.fixture
def touch(file):
    """A mode added the way a later module adds one: it records the resolved arguments."""
    seen = []

    @file.file_mode("touch", file.job_file, file.local_path)
    def _touch(job, path):
        seen.append((job, path))
        return "ok"

    return seen


def test_unknown_mode_raises(file):
    with pytest.raises(ValueError, match="unknown file_opt mode 'explode'"):
        file.file_opt("explode", "board.pcb")


def test_an_added_mode_gets_its_arguments_checked_and_resolved(file, touch, workdir):
    assert file.file_opt("touch", "板 1#.pcb", "/media/pi/u盘/../x.csv") == "ok"
    assert touch == [(os.path.realpath(str(workdir)) + "/板 1#.pcb", "/media/pi/x.csv")]


@pytest.mark.parametrize("args, error", [
    (("../board.pcb", "/tmp/x"), ValueError),
    (("sub/board.pcb", "/tmp/x"), ValueError),
    (("..", "/tmp/x"), ValueError),
    (("", "/tmp/x"), ValueError),
    (("board.pcb", "relative/x"), ValueError),
    (("board.pcb", "/tmp/a\nb"), ValueError),
    (("board.pcb",), TypeError),
    (("board.pcb", "/tmp/x", "extra"), TypeError),
])
def test_bad_arguments_raise_before_the_mode_runs(file, touch, args, error):
    with pytest.raises(error):
        file.file_opt("touch", *args)
    assert touch == []


def test_a_link_out_of_the_work_directory_is_refused(file, touch, workdir, tmp_path):
    os.symlink(str(tmp_path), str(workdir / "escape.pcb"))
    (tmp_path / "inside").mkdir()
    os.symlink(str(tmp_path / "inside" / "x"), str(workdir / "dangling.pcb"))
    for name in ["escape.pcb", "dangling.pcb"]:
        with pytest.raises(ValueError, match="leaves its folder"):
            file.file_opt("touch", name, "/tmp/x")
    assert touch == []


def test_the_working_copy_of_the_job_being_edited(file, workdir):
    copy = file.edit_backup("backup", "board.pcb")
    assert file.edit_copy("board.pcb") == copy == str(workdir) + "/.edit/board.pcb"
    with file.edit_db("board.pcb") as db:
        db.execute("UPDATE [PCB] SET [Value] = ? WHERE [Name] = 'Thickness'", ("2.0",))
    assert file.edit_backup("chk-modify") == "true"
    # still found after the module is loaded again, as after a restart of the program
    assert reimport("file").edit_copy("board.pcb") == copy


@pytest.mark.parametrize("backed_up, asked", [
    (None, "board.pcb"),            # nothing is being edited
    ("other.pcb", "board.pcb"),     # another job is being edited
    ("board.pcb", "Board.pcb"),
])
def test_a_job_not_being_edited_has_no_working_copy(file, backed_up, asked):
    if backed_up:
        file.edit_backup("backup", backed_up)
    with pytest.raises(LookupError, match="not being edited"):
        file.edit_copy(asked)
    with pytest.raises(LookupError):
        file.edit_db(asked)


def test_a_working_copy_that_vanished_is_not_edited(file):
    os.remove(file.edit_backup("backup", "board.pcb"))
    with pytest.raises(LookupError):
        file.edit_copy("board.pcb")


def test_a_bad_name_is_refused_by_the_working_copy_helper(file):
    file.edit_backup("backup", "board.pcb")
    with pytest.raises(ValueError):
        file.edit_copy("../board.pcb")
