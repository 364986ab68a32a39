"""file_opt "system-update": an update archive is checked whole and its files renamed into the install
directory; a refused archive changes nothing."""
import io
import os
import sqlite3
import tarfile

import pytest


def snapshot(root):
    out = {}
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d != "__pycache__"]
        for name in dirs + files:
            path = os.path.join(folder, name)
            rel = os.path.relpath(path, root)
            if os.path.islink(path):
                out[rel] = ("link", os.readlink(path))
            elif os.path.isdir(path):
                out[rel] = ("dir",)
            else:
                with open(path, "rb") as f:
                    out[rel] = ("file", f.read())
    return out


def add_file(tar, name, data):
    info = tarfile.TarInfo(name)
    info.size = len(data)
    info.mode = 0o644
    tar.addfile(info, io.BytesIO(data))


def add_special(tar, name, kind, target=""):
    info = tarfile.TarInfo(name)
    info.type = kind
    info.linkname = target
    tar.addfile(info)


def archive(path, build):
    with tarfile.open(path, "w") as tar:
        build(tar)
    return str(path)


def test_good_archive_puts_files_in_place_and_replaces_existing(mods, appdir, tmp_path):
    (appdir / "setting.db").write_bytes(b"old settings")
    (appdir / "keep.txt").write_bytes(b"untouched")
    def build(tar):
        add_file(tar, "setting.db", b"new settings")
        add_file(tar, "./python/newmod.py", b"x = 1\n")
        add_file(tar, "temp/deep/more/pic.png", b"png")
        add_special(tar, "emptydir", tarfile.DIRTYPE)
    path = archive(tmp_path / "update 升级.tar", build)
    held = open(appdir / "setting.db", "rb")  # an open database keeps what it had open
    try:
        assert mods.file.file_opt("system-update", path) == "ok"
        assert held.read() == b"old settings"
    finally:
        held.close()
    assert (appdir / "setting.db").read_bytes() == b"new settings"
    assert (appdir / "python" / "newmod.py").read_bytes() == b"x = 1\n"
    assert (appdir / "temp" / "deep" / "more" / "pic.png").read_bytes() == b"png"
    assert (appdir / "emptydir").is_dir()
    assert (appdir / "keep.txt").read_bytes() == b"untouched"
    assert not [n for n in os.listdir(appdir) if n.startswith(".update-")]


@pytest.mark.parametrize("mode", ["wal", "hot journal"])
def test_a_replaced_database_takes_nothing_of_the_old_files_journal(mods, appdir, tmp_path, mode):
    """The log database is written in WAL mode while the program runs, and a killed writer leaves a
    journal: either, left beside the new file, would be played back into it at its first open."""
    new = tmp_path / "new.db"
    with sqlite3.connect(new) as db:
        db.execute("CREATE TABLE T (v TEXT)")
        db.executemany("INSERT INTO T VALUES (?)", [("new %d" % i,) for i in range(50)])
    db.close()
    old = str(appdir / "log.db")
    writer = sqlite3.connect(old, isolation_level=None)
    writer.execute("CREATE TABLE T (v TEXT)")
    if mode == "wal":
        writer.execute("PRAGMA journal_mode=WAL")
        writer.execute("PRAGMA wal_autocheckpoint=0")
        writer.executemany("INSERT INTO T VALUES (?)", [("old %d" % i * 40,) for i in range(200)])
        assert os.path.getsize(old + "-wal") > 0
    else:
        writer.executemany("INSERT INTO T VALUES (?)", [("old %d" % i * 40,) for i in range(200)])
        writer.execute("PRAGMA cache_size=1")
        writer.execute("BEGIN")
        writer.execute("UPDATE T SET v = 'changed ' || v")
        with open(old + "-journal", "rb") as journal:  # what a writer killed here leaves
            hot = journal.read()
    path = archive(tmp_path / "u.tar", lambda tar: add_file(tar, "log.db", new.read_bytes()))
    assert mods.file.file_opt("system-update", path) == "ok"
    if mode == "hot journal":
        writer.execute("ROLLBACK")
        writer.close()
        assert not os.path.exists(old + "-journal")
        with open(old + "-journal", "wb") as journal:  # the killed writer's journal, had it been left
            journal.write(hot)
        assert mods.file.file_opt("system-update", path) == "ok"
    after = sqlite3.connect(old)
    try:
        assert after.execute("PRAGMA integrity_check").fetchone()[0] == "ok"
        assert [r[0] for r in after.execute("SELECT v FROM T")] == ["new %d" % i for i in range(50)]
    finally:
        after.close()
        if mode == "wal":
            writer.close()


def test_compressed_archive_is_read(mods, appdir, tmp_path):
    path = str(tmp_path / "u.tar")
    with tarfile.open(path, "w:gz") as tar:
        add_file(tar, "a.txt", b"A")
    assert mods.file.file_opt("system-update", path) == "ok"
    assert (appdir / "a.txt").read_bytes() == b"A"


REFUSED = {
    "parent": lambda tar: add_file(tar, "../x", b"out"),
    "parent inside": lambda tar: add_file(tar, "python/../../x", b"out"),
    "absolute": lambda tar: add_file(tar, "/tmp/davadi-update-abs", b"out"),
    "symbolic link": lambda tar: add_special(tar, "python/evil", tarfile.SYMTYPE, "/etc/passwd"),
    "hard link": lambda tar: add_special(tar, "python/evil", tarfile.LNKTYPE, "setting.db"),
    "character device": lambda tar: add_special(tar, "dev0", tarfile.CHRTYPE),
    "block device": lambda tar: add_special(tar, "dev1", tarfile.BLKTYPE),
    "fifo": lambda tar: add_special(tar, "fifo", tarfile.FIFOTYPE),
    "file then inside it": lambda tar: (add_file(tar, "a", b"1"), add_file(tar, "a/b", b"2")),
}


@pytest.mark.parametrize("kind", sorted(REFUSED))
def test_refused_archive_changes_nothing(mods, appdir, tmp_path, kind):
    (appdir / "setting.db").write_bytes(b"old settings")
    def build(tar):
        add_file(tar, "setting.db", b"new settings")  # a good member before the bad one
        REFUSED[kind](tar)
    path = archive(tmp_path / "bad.tar", build)
    before = snapshot(appdir)
    answer = mods.file.file_opt("system-update", path)
    assert answer != "ok" and answer.startswith("error")
    assert snapshot(appdir) == before
    assert not os.path.exists("/tmp/davadi-update-abs")


def test_link_in_install_dir_cannot_carry_a_member_outside(mods, appdir, tmp_path):
    outside = tmp_path / "outside"
    outside.mkdir()
    os.symlink(outside, appdir / "escape")
    path = archive(tmp_path / "u.tar", lambda tar: add_file(tar, "escape/x", b"out"))
    assert mods.file.file_opt("system-update", path) != "ok"
    assert not (outside / "x").exists()


@pytest.mark.parametrize("name", ["missing.tar", "notatar.tar"])
def test_missing_or_broken_archive_answers_failure(mods, appdir, tmp_path, name):
    (tmp_path / "notatar.tar").write_bytes(b"this is no tar archive")
    before = snapshot(appdir)
    assert mods.file.file_opt("system-update", str(tmp_path / name)).startswith("error")
    assert snapshot(appdir) == before


def test_relative_path_is_refused(mods):
    with pytest.raises(ValueError):
        mods.file.file_opt("system-update", "update.tar")


@pytest.mark.parametrize("cap, limit", [
    ("one member over its cap", "UPDATE_MEMBER_MAX"),
    ("all members together over their cap", "UPDATE_TOTAL_MAX"),
    ("the archive file over its cap", "UPDATE_ARCHIVE_MAX"),
])
def test_an_archive_beyond_a_cap_is_refused(mods, appdir, tmp_path, monkeypatch, cap, limit):
    path = archive(tmp_path / "big.tar", lambda tar: (add_file(tar, "a.bin", b"a" * 3000),
                                                      add_file(tar, "b.bin", b"b" * 3000)))
    monkeypatch.setattr(mods.file, limit, 5000 if limit == "UPDATE_TOTAL_MAX" else 2999)
    before = snapshot(appdir)
    assert mods.file.file_opt("system-update", path).startswith("error")
    assert snapshot(appdir) == before


def test_an_interrupted_update_leaves_nothing_behind(mods, appdir, tmp_path):
    stale = appdir / ".update-abcd1234"
    (stale / "python").mkdir(parents=True)
    (stale / "python" / "half.py").write_bytes(b"x")
    path = archive(tmp_path / "u.tar", lambda tar: add_file(tar, "new.txt", b"new"))
    assert mods.file.file_opt("system-update", path) == "ok"
    assert sorted(n for n in os.listdir(appdir) if n.startswith(".")) == []
